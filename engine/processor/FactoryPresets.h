#pragma once

#include <array>

// The 34 factory presets. Each sets the four shapes and the machine's global character;
// fill, mix and output gain are the user's and no preset touches them.

struct PresetShape
{
    bool on;
    int fx;           // effect number 0..8
    int sides;        // corners 1..16
    float rotDegrees; // fixed turn in degrees, 0..360
    float spin;
    float amt;
    float tone;
    float len;
    int cond; // condition number 0..9
};

struct FactoryPreset
{
    const char* category; // UTF-8
    const char* name;     // UTF-8
    PresetShape shapes[4];
    int takt; // choice index of "takt"
    float svang;
    float kaos;
    float makro;
    bool linjar;
    int loop; // choice index of "loop"
    float dejavu;
    int zorvfyll; // choice index of "zorvfyll"
    bool kspar;
    float pump;
};

inline constexpr int numFactoryPresets = 34;

// The table, in chooser order; a preset's index is its position. Built once, never changed.
const std::array<FactoryPreset, numFactoryPresets>& getFactoryPresets();
