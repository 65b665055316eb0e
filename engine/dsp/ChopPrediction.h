#pragma once

#include "ChopMath.h"
#include "EngineSettings.h"

#include <cstdint>

// What the wheel and the strip show of the chops the engine will play. Everything
// here is computed through the scheduler's own chop functions (chopKey,
// chopPosition, chopDropped, conditionHolds, effectiveChaos) with the same seeds,
// thresholds and fill flag, so a chop drawn as sounding is a chop the engine fires.
// Pure functions: no state, no allocation, callable from a test without painting.

namespace prediction
{
constexpr int numShapes = 4;
constexpr int stripCells = 32;
constexpr int maxCorners = 16;

// One turn spans at most 18 chop units (16 corners, spin -1); with the extra index
// at each end and the floors that is 21 candidates. The bound keeps a loop over
// chop indices finite whatever the settings hold.
constexpr int maxTurnCandidates = 24;

// Turn positions beyond 2^40 turns from beat 0 (or NaN, or infinite) cannot be
// turned into chop indices with sub-chop resolution: nothing is predicted there.
constexpr double turnLimit = 1099511627776.0;

// Why a chop of the turn does or does not sound.
enum class Fate : uint8_t
{
    plays,
    dropped,
    conditionBlocked,
    kickGuarded
};

struct StripChop
{
    int64_t chopIndex = 0;
    double position = 0; // t, in chop units
    double fraction = 0; // place in the turn, 0 <= fraction < 1
    int cell = 0;        // 0..31
    Fate fate = Fate::plays;
};

// One shape row of the strip for one turn.
struct StripRow
{
    bool filled[stripCells]{};
    bool outlined[stripCells]{};
    int numChops = 0; // chops whose position lies in the turn, in chop order
    StripChop chops[maxTurnCandidates]{};
};

struct StripPrediction
{
    bool placeable = false; // false when the turn position cannot be placed
    double turn = 0;        // floor of the turn position
    StripRow rows[numShapes];
};

struct WheelCorner
{
    int64_t chopIndex = 0;
    double fraction = 0; // where the hand meets it, 0..1 from the top, clockwise
    bool silenced = false;
};

// The corners of one shape for the coming turn.
struct WheelShape
{
    int numCorners = 0;
    WheelCorner corners[maxCorners]{}; // in chop order
    int angularOrder[maxCorners]{};    // indexes into corners with rising fractions
    int64_t passedChop = 0;            // floor of the hand's chop position
    double passedFraction = 0;         // where that chop lies
};

// The chop context a display builds from one settings snapshot and the published fill flag.
ChopContext displayContext (const EngineSettings& settings, bool fill) noexcept;

bool turnPositionPlaceable (double turnPosition) noexcept;

// Shape j's chops of turn `turn` (a whole number). kickRow (16 values) is read only
// when settings.kspar is on; it may be null, which guards nothing.
StripRow predictStripRow (const EngineSettings& settings, int j, const ChopContext& context, bool fill, double turn,
                          const float* kickRow) noexcept;

// All four rows for the turn that holds turnPosition; rows of shapes that are off stay empty.
StripPrediction predictStrip (const EngineSettings& settings, bool fill, double turnPosition,
                              const float* kickRow) noexcept;

// The turn fraction at which the hand at turnPosition meets chop k of the shape.
double cornerFraction (int j, int64_t k, const ShapeSettings& shape, const ChopContext& context,
                       double turnPosition) noexcept;

// The corners of one shape one turn ahead of the hand (whether the shape is on is
// the caller's test). Returns false, with no corners, when the position cannot be placed.
bool predictWheelShape (int j, const ShapeSettings& shape, const ChopContext& context, bool fill, double turnPosition,
                        WheelShape& out) noexcept;
} // namespace prediction
