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

void ChopEngine::trackStretch(const EngineSettings& settings, const BlockValues& block, int first, int count,
                              const float* left, const float* right, float* wetShare, float* gain)
{
    // The detector, pump, gate and smoothers run in locals over the stretch and are
    // stored back at its end, where the chops of the next discrete moment read them.
    float low1 = kickLow1;
    float low2 = kickLow2;
    float fast = kickFast;
    float slow = kickSlow;
    float pump = pumpEnv;
    float dry = kickDry;
    float mix = mixSmoothed;
    float outGain = gainSmoothed;
    int64_t since = samplesSinceKick;

    for (int k = 0; k < count; ++k)
    {
        // The bar grid follows the host even while a speed note warps the wheel.
        const double beat = (first + k) * block.beatsPerSample + block.ppq;

        // Most samples stay in the bar of the one before; only a sample outside it needs the floor.
        const double quarterBeat = beat * 0.25;
        if (! (lastBar == rangeBar && quarterBeat >= barStart && quarterBeat < barEnd))
            enterBar(chop::toInt64(std::floor(quarterBeat)));

        // Two one-pole lowpasses at 120 Hz, then a fast and a slow envelope follower.
        const float m = (right[k] + left[k]) * 0.5f;
        low1 += (m - low1) * kickLowpassCoef;
        low2 += (low1 - low2) * kickLowpassCoef;
        const float a = std::abs(low2);
        fast += (a - fast) * (a > fast ? kickFastAttack : kickFastRelease);
        slow += (a - slow) * (a > slow ? kickSlowAttack : kickSlowRelease);

        // A non-finite input would otherwise leave the detector deaf for good.
        if (! std::isfinite(low1) || ! std::isfinite(low2) || ! std::isfinite(fast) || ! std::isfinite(slow))
            low1 = low2 = fast = slow = 0.0f;

        since += 1;
        if (fast > 0.04f && fast > slow * 1.8f && since > block.kickRefractory)
        {
            since = 0;
            pump = 1.0f;
            // The kick began a little before the detector noticed it.
            const double x = (beat - sampleRate * 0.004 * block.beatsPerSample) * 4.0;
            const int q = nearestSixteenth(std::round(x));
            kickSeen[q] = true;
            kickRow[q] += (1.0f - kickRow[q]) * 0.5f;
        }
        pump *= block.pumpDecay;

        // Mix and output gain smoothing, and the kick guard's gate of the wet path.
        mix += (settings.mix - mix) * block.smoothingCoef;
        outGain += (settings.outGain - outGain) * block.smoothingCoef;
        const float target = settings.kspar ? dryTargetAfter(beat, since, block) : 1.0f;
        dry += (target - dry) * block.kickDryCoef;

        wetShare[k] = (1.0f - pump * settings.pump) * mix * dry;
        gain[k] = outGain;
    }

    kickLow1 = low1;
    kickLow2 = low2;
    kickFast = fast;
    kickSlow = slow;
    pumpEnv = pump;
    kickDry = dry;
    mixSmoothed = mix;
    gainSmoothed = outGain;
    samplesSinceKick = since;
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
    return kickGuardOn ? dryTargetAfter(beat, samplesSinceKick, block) : 1.0f;
}

float ChopEngine::dryTargetAfter(double beat, int64_t sinceKick, const BlockValues& block) const
{
    if (sinceKick < block.recentKickWindow)
        return 0.0f;
    // The wet path closes from just before a learned kick sixteenth to a little after it.
    const double x = beat * 4.0;
    const double r = std::round(x);
    return kickRow[nearestSixteenth(r)] > learnedKick && r - 0.05 < x && x < r + 0.22 ? 0.0f : 1.0f;
}
