#pragma once

// What a host must see of the plug-in's 49 parameters, in host order: the name, the text of the
// default value and the text of the value a fresh instance starts on (factory preset 0,
// "Femkantig funk"). Written out here, not taken from the product, so the check stands on its own.

namespace vst3check
{
struct ExpectedParameter
{
    const char* name;
    const char* defaultText; // UTF-8
    const char* preset0Text; // UTF-8
    bool continuous;         // a float parameter; switches, choices and corner counts are stepped
};

inline constexpr ExpectedParameter expectedParameters[49] = {
    {"Form 1 Pa", "On", "On", false},
    {"Form 1 Effekt", "POP", "POP", false},
    {"Form 1 Horn", "4", "5", false},
    {"Form 1 Vrid", u8"0°", u8"0°", true},
    {"Form 1 Snurr", "0", "0", true},
    {"Form 1 Djup", "80%", "80%", true},
    {"Form 1 Ton", "50%", "62%", true},
    {"Form 1 Villkor", "ALLTID", "ALLTID", false},
    {"Form 1 Langd", "35%", "45%", true},
    {"Form 2 Pa", "On", "On", false},
    {"Form 2 Effekt", "STUTT", "TYST", false},
    {"Form 2 Horn", "3", "8", false},
    {"Form 2 Vrid", u8"0°", u8"22°", true},
    {"Form 2 Snurr", "0", "0", true},
    {"Form 2 Djup", "80%", "55%", true},
    {"Form 2 Ton", "50%", "50%", true},
    {"Form 2 Villkor", "ALLTID", "ALLTID", false},
    {"Form 2 Langd", "35%", "25%", true},
    {"Form 3 Pa", "Off", "Off", false},
    {"Form 3 Effekt", "KRASCH", "POP", false},
    {"Form 3 Horn", "5", "4", false},
    {"Form 3 Vrid", u8"0°", u8"0°", true},
    {"Form 3 Snurr", "0", "0", true},
    {"Form 3 Djup", "80%", "50%", true},
    {"Form 3 Ton", "50%", "50%", true},
    {"Form 3 Villkor", "ALLTID", "ALLTID", false},
    {"Form 3 Langd", "35%", "30%", true},
    {"Form 4 Pa", "Off", "Off", false},
    {"Form 4 Effekt", "KAM", "POP", false},
    {"Form 4 Horn", "7", "4", false},
    {"Form 4 Vrid", u8"0°", u8"0°", true},
    {"Form 4 Snurr", "0", "0", true},
    {"Form 4 Djup", "80%", "50%", true},
    {"Form 4 Ton", "50%", "50%", true},
    {"Form 4 Villkor", "ALLTID", "ALLTID", false},
    {"Form 4 Langd", "35%", "30%", true},
    {"Takt", "1 takt", "1 takt", false},
    {"Svang", "0%", "45%", true},
    {"Kaos", "0%", "0%", true},
    {"Makro", "50%", "50%", true},
    {"Linjar", "Off", "Off", false},
    {"Loop", "2 varv", "LOOP AV", false},
    {"Deja vu", "0%", "0%", true},
    {"Fyll", "Off", "Off", false},
    {"Zorvfyll", "ZORVFYLL AV", "ZORVFYLL AV", false},
    {"Kickspar", "Off", "Off", false},
    {"Pump", "0%", "0%", true},
    {"Mix", "100%", "100%", true},
    {"Ut", "0.0 dB", "0.0 dB", true},
};
} // namespace vst3check
