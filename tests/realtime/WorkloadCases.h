#pragma once

#include "ProcessorWorkload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace rt
{
struct WorkloadCase
{
    const char* name;
    WorkloadOptions options;
};

// Block sizes 1, 17 and 8192 and a host that changes its block size every call,
// in stereo and mono, at two sample rates.
inline const WorkloadCase workloadCases[] = {
    { "Block1", { 48000.0, 1, false, false, 9 } },
    { "Block17", { 48000.0, 17, false, false, 9 } },
    { "Block512", { 48000.0, 512, false, false, 9 } },
    { "Block8192", { 48000.0, 8192, false, false, 9 } },
    { "VaryingUpTo8192", { 48000.0, 8192, true, false, 9 } },
    { "MonoBlock17", { 48000.0, 17, false, true, 9 } },
    { "MonoVaryingUpTo8192", { 44100.0, 8192, true, true, 9 } },
    { "Block64At44k", { 44100.0, 64, false, false, 9 } },
};

// Names the row in test listings instead of dumping its bytes.
inline void PrintTo(const WorkloadCase& row, std::ostream* os)
{
    *os << row.name;
}

inline std::string workloadCaseName(const testing::TestParamInfo<WorkloadCase>& info)
{
    return info.param.name;
}

// Checks that the workload really exercised the engine, so that a quiet
// processBlock cannot pass for a safe one.
inline void expectBusyWorkload(const WorkloadReport& report)
{
    EXPECT_EQ(report.missingParameters, 0);
    EXPECT_GT(report.samples, 48000 * 10);
    for (int j = 0; j < 4; ++j)
        EXPECT_GT(report.hits[j], 25) << "shape " << j + 1 << " hardly chopped";
    EXPECT_TRUE(report.sawRepeatNote);
    EXPECT_TRUE(report.sawKick);
    EXPECT_TRUE(report.outputFinite);
}

inline std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::unique_ptr<juce::AudioProcessor>(createPluginFilter());
}
} // namespace rt
