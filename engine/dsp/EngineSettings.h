#pragma once

// The settings of one audio block, in the form the engine computes with.
// A plain value record: copied freely, it refers to nothing.

struct ShapeSettings
{
    bool on = false;
    int fx = 0;      // effect number 0..8
    int cond = 0;    // condition number 0..9
    int sides = 4;   // corners 1..16: chops per turn
    float rot = 0;   // fixed turn, 0..1 of a full turn
    float spin = 0;  // self-spin -1..1
    float amt = 0.8f;
    float tone = 0.5f;
    float len = 0.35f;
};

struct EngineSettings
{
    ShapeSettings shapes[4];
    double beatsPerTurn = 4.0; // 2, 4, 8 or 16
    float svang = 0;
    float kaos = 0;
    float makro = 0.5f;
    bool linjar = false;
    int loopTurns = 0;         // 0 (no loop), 1, 2, 4, 8 or 16
    float dejavu = 0;
    bool fyll = false;
    int phraseBars = 0;        // 0 (off), 2, 4, 8 or 16
    bool kspar = false;
    float pump = 0;
    float mix = 1.0f;
    float outGain = 1.0f;      // linear factor
};
