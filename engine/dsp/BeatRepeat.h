#pragma once

#include "ChopEngine.h"

#include <algorithm>
#include <cmath>

// The beat repeat's per-sample render and blend, inline so that the engine's output
// loop takes them in (startRepeat is in BeatRepeat.cpp).

namespace repeat
{
inline int wrapIndex(int index, int length) noexcept
{
    if (index >= length)
        return index - length;
    if (index < 0)
        return index + length;
    return index;
}
} // namespace repeat

inline void ChopEngine::renderRepeat(float& left, float& right)
{
    const int c = repeatCounter;
    const int length = repeatLength;
    const std::vector<float>& oL = outputRing[0];
    const std::vector<float>& oR = outputRing[1];

    if (repeatPlayingNote == 36)
    {
        const float p = std::clamp(static_cast<float>(c) / static_cast<float>(length), 0.0f, 1.0f);
        // Once the brake has stopped, both powers are of 0 and exactly 0.
        const float rest = 1.0f - p;
        const float brakeSpeed = rest == 0.0f ? 0.0f : std::pow(rest, 1.3f);
        const float gain = rest == 0.0f ? 0.0f : std::pow(rest, 0.3f);
        const int i0 = static_cast<int>(repeatReadPos);
        const int i1 = repeat::wrapIndex(i0 + 1, ringLength);
        const float fr = static_cast<float>(repeatReadPos - i0);
        const size_t a = static_cast<size_t>(i0);
        const size_t b = static_cast<size_t>(i1);
        left = (oL[a] + (oL[b] - oL[a]) * fr) * gain;
        right = (oR[a] + (oR[b] - oR[a]) * fr) * gain;
        repeatReadPos += brakeSpeed;
        if (repeatReadPos >= ringLength)
            repeatReadPos -= ringLength;
        // Once stopped the brake stays silent; a counter held at the length keeps it bounded.
        if (repeatCounter < length)
            repeatCounter += 1;
        return;
    }

    // Both loops only need the counter modulo the loop length, so it wraps there.
    const int m = c % length;
    if (repeatPlayingNote == 38)
    {
        // Two heads half a loop apart with triangular weights make the loop seamless.
        const size_t a = static_cast<size_t>(repeat::wrapIndex(repeatStart + m, ringLength));
        const size_t b = static_cast<size_t>(repeat::wrapIndex(repeatStart + (m + length / 2) % length, ringLength));
        const float w = 1.0f - std::abs(2.0f * static_cast<float>(m) / static_cast<float>(length) - 1.0f);
        left = (1.0f - w) * oL[b] + w * oL[a];
        right = (1.0f - w) * oR[b] + w * oR[a];
    }
    else
    {
        const size_t index = static_cast<size_t>(repeat::wrapIndex(repeatStart + length - m - 1, ringLength));
        const float edge = std::min(
            static_cast<float>(std::min(length - m, m + 1)) / static_cast<float>(std::min(length / 4, 96)), 1.0f);
        left = edge * oL[index];
        right = edge * oR[index];
    }
    repeatCounter = m + 1 == length ? 0 : m + 1;
}

inline void ChopEngine::blendRepeat(float& left, float& right)
{
    const float target = repeatNote >= 0 ? 1.0f : 0.0f;
    repeatGate += (target - repeatGate) * repeatGateCoef;

    if (repeatGate > 0.0001f && repeatPlayingNote >= 0)
    {
        float repL;
        float repR;
        renderRepeat(repL, repR);
        left = left + (repL - left) * repeatGate;
        right = right + (repR - right) * repeatGate;
    }
    else if (repeatNote < 0)
    {
        repeatPlayingNote = -1;
    }
}
