#include "ChopEngine.h"

#include <cmath>

// The kick detector listens to the engine's own input, restarts the pump at every
// kick and learns on which sixteenths of the bar the kick falls. Kick guard keeps
// chops off those sixteenths and lets the kick pass dry.

namespace
{
constexpr float learnedKick = 0.45f;

// The sixteenth nearest to x (in sixteenths), folded into the bar.
inline int nearestSixteenth(double r) noexcept
{
    return static_cast<int>(chop::floorMod(chop::toInt64(r), 16));
}
} // namespace

void ChopEngine::enterBar(int64_t bar)
{
    // A bar without a kick on a sixteenth weakens it; a relocation only forgets the bar.
    if (bar != lastBar)
    {
        if (lastBar != std::numeric_limits<int64_t>::min() && bar == lastBar + 1)
            for (int q = 0; q < 16; ++q)
                if (! kickSeen[q])
                    kickRow[q] *= 0.6f;
        for (bool& seen : kickSeen)
            seen = false;
        lastBar = bar;
    }
    // Bars that doubles hold exactly get a fast test of whether a beat lies in them.
    constexpr int64_t exactLimit = int64_t{1} << 52;
    rangeBar = bar;
    barStart = bar > -exactLimit && bar < exactLimit ? static_cast<double>(bar) : 1.0;
    barEnd = bar > -exactLimit && bar < exactLimit ? static_cast<double>(bar + 1) : 0.0;
}

void ChopEngine::trackKick(double beat, float left, float right, const BlockValues& block)
{
    // Most samples stay in the bar of the one before; only a sample outside it needs the floor.
    const double quarterBeat = beat * 0.25;
    if (! (lastBar == rangeBar && quarterBeat >= barStart && quarterBeat < barEnd))
        enterBar(chop::toInt64(std::floor(quarterBeat)));

    // Two one-pole lowpasses at 120 Hz, then a fast and a slow envelope follower.
    const float m = (right + left) * 0.5f;
    kickLow1 += (m - kickLow1) * kickLowpassCoef;
    kickLow2 += (kickLow1 - kickLow2) * kickLowpassCoef;
    const float a = std::abs(kickLow2);
    kickFast += (a - kickFast) * (a > kickFast ? kickFastAttack : kickFastRelease);
    kickSlow += (a - kickSlow) * (a > kickSlow ? kickSlowAttack : kickSlowRelease);

    // A non-finite input would otherwise leave the detector deaf for good.
    if (! std::isfinite(kickLow1) || ! std::isfinite(kickLow2) || ! std::isfinite(kickFast) ||
        ! std::isfinite(kickSlow))
        kickLow1 = kickLow2 = kickFast = kickSlow = 0.0f;

    samplesSinceKick += 1;
    if (kickFast > 0.04f && kickFast > kickSlow * 1.8f && samplesSinceKick > block.kickRefractory)
    {
        samplesSinceKick = 0;
        pumpEnv = 1.0f;
        // The kick began a little before the detector noticed it.
        const double x = (beat - sampleRate * 0.004 * block.beatsPerSample) * 4.0;
        const int q = nearestSixteenth(std::round(x));
        kickSeen[q] = true;
        kickRow[q] += (1.0f - kickRow[q]) * 0.5f;
    }

    pumpEnv *= block.pumpDecay;
}

bool ChopEngine::kickGuardSkipsChop(double beat, const BlockValues& block) const
{
    if (samplesSinceKick < block.recentKickWindow)
        return true;
    const double x = beat * 4.0;
    const double r = std::round(x);
    return kickRow[nearestSixteenth(r)] > learnedKick && std::abs(x - r) < 0.3;
}

float ChopEngine::kickDryTarget(double beat, bool kickGuardOn, const BlockValues& block) const
{
    if (! kickGuardOn)
        return 1.0f;
    if (samplesSinceKick < block.recentKickWindow)
        return 0.0f;
    // The wet path closes from just before a learned kick sixteenth to a little after it.
    const double x = beat * 4.0;
    const double r = std::round(x);
    return kickRow[nearestSixteenth(r)] > learnedKick && r - 0.05 < x && x < r + 0.22 ? 0.0f : 1.0f;
}
