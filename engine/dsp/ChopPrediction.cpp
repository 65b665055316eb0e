/*
 * Predicts, for the editor's strip and wheel displays, where each shape's chops fall and what
 * becomes of them, calling the same ChopMath functions as the scheduler. predictStrip floors the
 * turn position, builds one display context and fills a strip row per enabled shape, tagging each
 * chop as played, dropped by chaos, blocked by its condition or kick guarded. predictWheelShape
 * places a shape's next corners as fractions of a turn and sorts them into angular order.
 * Positions that are not finite or lie beyond turnLimit give empty results.
 */
#include "ChopPrediction.h"

#include <cmath>

namespace prediction
{
namespace
{
int clampedSides (int sides) noexcept
{
    return sides < 1 ? 1 : (sides > 16 ? 16 : sides);
}

bool placeable (double chopCoordinate) noexcept
{
    // Chop coordinates are turn positions times at most 16 × 1.125.
    return std::isfinite (chopCoordinate) && std::fabs (chopCoordinate) <= turnLimit * 18.0;
}

// The learned-row part of kick guard, at a position in sixteenths.
bool kickRowGuards (const float* kickRow, double sixteenths) noexcept
{
    // Rounds to the nearest sixteenth and wraps it into the 16-slot row, negative positions
    // included (-1 becomes slot 15). It guards only when that slot's learned level exceeds 0.45
    // and the position lies within 0.3 of it: 6.2 hits slot 6.
    const double r = std::round (sixteenths);
    const int64_t q = chop::floorMod (static_cast<int64_t> (r), 16);
    return kickRow[q] > 0.45f && std::fabs (sixteenths - r) < 0.3;
}
} // namespace

ChopContext displayContext (const EngineSettings& settings, bool fill) noexcept
{
    ChopContext context;
    context.svang = settings.svang;
    // For example makro 0.8, kaos 0.1 and no fill give 0.2 × 1.5 + 0.1 = 0.4, clamped to 0..1.
    context.chaos = effectiveChaos (settings.makro, settings.kaos, fill);
    context.loopTurns = settings.loopTurns;
    context.dejavu = settings.dejavu;
    return context;
}

bool turnPositionPlaceable (double turnPosition) noexcept
{
    return std::isfinite (turnPosition) && std::fabs (turnPosition) <= turnLimit;
}

StripRow predictStripRow (const EngineSettings& settings, int j, const ChopContext& context, bool fill, double turn,
                          const float* kickRow) noexcept
{
    StripRow row;
    const ShapeSettings& shape = settings.shapes[j];
    const int s = clampedSides (shape.sides);
    const double rot = static_cast<double> (shape.rot);
    const double spin = static_cast<double> (shape.spin);
    const double next = turn + 1.0;

    // The same mapping from turns to chop units as the scheduler's block start and end.
    const double a = ((turn - rot) - spin * turn * 0.125) * s;
    const double b = ((next - rot) - spin * next * 0.125) * s;
    if (! placeable (a) || ! placeable (b))
        return row;

    const bool guard = settings.kspar && kickRow != nullptr;
    // Jitter (at most ±0.35 of a chop) and the odd-index swing shift can move chop k across a
    // whole-number edge, so the scan starts one index early and ends one late.
    const int64_t first = static_cast<int64_t> (std::floor (a)) - 1;
    const int64_t last = static_cast<int64_t> (std::floor (b)) + 1;

    for (int64_t k = first; k <= last && k - first < maxTurnCandidates; ++k)
    {
        const double t = chopPosition (j, k, shape.sides, context);
        // The half-open range puts a chop on a turn boundary in exactly one turn.
        if (! (a <= t && t < b))
            continue;

        const double frac = (t - a) / (b - a);
        // The clamp keeps a frac that rounds to the top edge inside the last cell.
        int cell = static_cast<int> (frac * stripCells);
        cell = cell < 0 ? 0 : (cell > stripCells - 1 ? stripCells - 1 : cell);

        // Drop is checked before condition, and condition before kick guard, so each chop reports
        // only the first reason it is silenced.
        Fate fate = Fate::plays;
        if (chopDropped (j, k, shape.sides, context))
            fate = Fate::dropped;
        else if (! conditionHolds (shape.cond, k, shape.sides, fill))
            fate = Fate::conditionBlocked;
        else if (guard && kickRowGuards (kickRow, (frac + turn) * settings.beatsPerTurn * 4.0))
            fate = Fate::kickGuarded;

        if (fate == Fate::plays)
            row.filled[cell] = true;
        else
            row.outlined[cell] = true;

        row.chops[row.numChops++] = {k, t, frac, cell, fate};
    }
    return row;
}

StripPrediction predictStrip (const EngineSettings& settings, bool fill, double turnPosition,
                              const float* kickRow) noexcept
{
    StripPrediction prediction;
    if (! turnPositionPlaceable (turnPosition))
        return prediction;

    prediction.placeable = true;
    prediction.turn = std::floor (turnPosition);
    const ChopContext context = displayContext (settings, fill);
    for (int j = 0; j < numShapes; ++j)
        if (settings.shapes[j].on)
            prediction.rows[j] = predictStripRow (settings, j, context, fill, prediction.turn, kickRow);
    return prediction;
}

double cornerFraction (int j, int64_t k, const ShapeSettings& shape, const ChopContext& context,
                       double turnPosition) noexcept
{
    const int d = shape.sides > 1 ? shape.sides : 1;
    const double spinTerm = static_cast<double> (shape.spin) * turnPosition * 0.125;
    const double t = chopPosition (j, k, shape.sides, context);
    // Inverts the strip mapping: chop units back to turns, plus rotation and the spin term at the
    // current position; the fractional part is the corner's angle.
    const double x = t / d + static_cast<double> (shape.rot) + spinTerm;
    return x - std::floor (x);
}

bool predictWheelShape (int j, const ShapeSettings& shape, const ChopContext& context, bool fill, double turnPosition,
                        WheelShape& out) noexcept
{
    out.numCorners = 0;
    if (! turnPositionPlaceable (turnPosition))
        return false;

    const int n = clampedSides (shape.sides);
    const double spinTerm = static_cast<double> (shape.spin) * turnPosition * 0.125;
    const double a = ((turnPosition - static_cast<double> (shape.rot)) - spinTerm) * n;
    if (! placeable (a))
        return false;

    // k0 is the chop just passed; the corners are the next n indices k0 + 1 .. k0 + n.
    const int64_t k0 = static_cast<int64_t> (std::floor (a));
    out.passedChop = k0;
    out.passedFraction = cornerFraction (j, k0, shape, context, turnPosition);

    for (int i = 1; i <= n; ++i)
    {
        const int64_t k = k0 + i;
        WheelCorner& corner = out.corners[i - 1];
        corner.chopIndex = k;
        corner.fraction = cornerFraction (j, k, shape, context, turnPosition);
        // Kick guard is left out here, unlike the strip.
        corner.silenced =
            chopDropped (j, k, shape.sides, context) || ! conditionHolds (shape.cond, k, shape.sides, fill);
    }
    out.numCorners = n;

    // Insertion sort into angular order; at most 16 corners.
    for (int i = 0; i < n; ++i)
    {
        int x = i;
        // The strict comparison keeps corners with equal fractions in index order.
        while (x > 0 && out.corners[i].fraction < out.corners[out.angularOrder[x - 1]].fraction)
        {
            out.angularOrder[x] = out.angularOrder[x - 1];
            --x;
        }
        out.angularOrder[x] = i;
    }
    return true;
}
} // namespace prediction
