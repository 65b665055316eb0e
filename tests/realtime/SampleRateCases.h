#pragma once

#include <limits>
#include <ostream>

// What a host's processing set-up can carry: garbage and nonsense, rates no buffer can
// serve, the edges of the usable range and the rates real devices run at. Shared by the
// engine's own table and the processor's.
namespace rt
{
struct SampleRateCase
{
    const char* name;
    double rate;
    bool usable; // inside 1 kHz .. 2 MHz
};

inline void PrintTo(const SampleRateCase& row, std::ostream* os)
{
    *os << row.name;
}

inline constexpr SampleRateCase sampleRateCases[] = {
    { "Zero", 0.0, false },
    { "Half", 0.5, false },
    { "One", 1.0, false },
    { "OneAndAHalf", 1.5, false },
    { "Two", 2.0, false },
    { "Hundred", 100.0, false },
    { "JustBelowTheRange", 999.0, false },
    { "LowestUsable", 1000.0, true },
    { "Rate8000", 8000.0, true },
    { "Rate22050", 22050.0, true },
    { "Rate48000", 48000.0, true },
    { "Rate384000", 384000.0, true },
    { "Rate768000", 768000.0, true },
    { "HighestUsable", 2.0e6, true },
    { "JustAboveTheRange", 2.0e6 + 1.0, false },
    { "Rate1e12", 1.0e12, false },
    { "NaN", std::numeric_limits<double>::quiet_NaN(), false },
    { "PlusInf", std::numeric_limits<double>::infinity(), false },
    { "MinusInf", -std::numeric_limits<double>::infinity(), false },
    { "Minus48000", -48000.0, false },
    { "Denormal", 4.9e-324, false },
};
} // namespace rt
