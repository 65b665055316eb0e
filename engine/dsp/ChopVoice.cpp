#include "ChopEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979f;

// The states of both filters and of the comb are cleared when they turn non-finite,
// so a NaN in the input costs the sample it arrived on, not the voice's future.
inline void keepFinite(float& band, float& low) noexcept
{
    if (! std::isfinite(band) || ! std::isfinite(low))
        band = low = 0.0f;
}

// One step of the state-variable filter shared by "POP" and "SKÄR".
struct FilterStep
{
    float bp;
    float lp;
};

inline FilterStep stepFilter(float x, float& band, float& low, float a1, float a2, float a3) noexcept
{
    const float u = x - low;
    const float bp = a1 * band + a2 * u;
    const float lp = low + a2 * band + a3 * u;
    band = 2.0f * bp - band;
    low = 2.0f * lp - low;
    keepFinite(band, low);
    return {bp, lp};
}
} // namespace

EffectParams makeEffectParams(const ShapeSettings& shape, float depthScale, float macroExtra, double sampleRate,
                              int grainLength) noexcept
{
    EffectParams p;
    p.fx = shape.fx;
    p.tone = shape.tone;
    const float d = std::clamp(shape.amt * depthScale, 0.0f, 1.0f);
    p.depth = d;

    if (shape.fx == effect::pop)
    {
        p.cutoff = 200.0f * std::pow(60.0f, shape.tone);
        p.resonance = d * 9.0f + 1.2f + macroExtra * 6.0f;
    }
    else if (shape.fx == effect::cut)
    {
        p.cutoff = 120.0f * std::pow(60.0f, shape.tone);
        p.resonance = d * 3.0f + 1.0f + macroExtra * 3.0f;
    }
    else
    {
        p.cutoff = 1000.0f;
        p.resonance = 1.0f;
    }

    p.crushLevels = std::exp2(14.0f - (d * 0.6f + 0.4f) * (shape.tone * 11.0f));
    p.crushHold = std::pow(shape.tone, 1.5f) * 40.0f * d + 1.0f;

    const float note = shape.tone * 48.0f + 33.0f;
    const double frequency = 440.0 * std::pow(2.0, (static_cast<double>(note) - 69.0) / 12.0);
    const float delay = static_cast<float>(sampleRate / frequency);
    p.combDelay = delay < 2.0f ? 2.0f : std::min(delay, static_cast<float>(grainLength - 4));

    p.combFeedback = std::clamp(d * 0.38f + 0.55f + macroExtra * 0.04f, 0.0f, 0.97f);
    return p;
}

float softClip(float y) noexcept
{
    const float magnitude = std::abs(y);
    if (magnitude > 0.8f)
    {
        const float shaped = 0.8f + 0.4f * std::tanh((magnitude - 0.8f) * 2.5f);
        return y < 0.0f ? -shaped : shaped;
    }
    return y;
}

void ChopEngine::startVoice(int shape, const ShapeSettings& settings, float accent)
{
    ChopVoice& v = voices[shape];
    const float holdLength = v.spacing * settings.len;

    v.accent = accent;
    v.stage = VoiceStage::Attack;

    double releaseTime;
    if (effectHolds(settings.fx))
    {
        v.holdSamples = static_cast<int>(std::max(holdLength, 8.0f));
        releaseTime = sampleRate * 0.004;
    }
    else
    {
        v.holdSamples = 0;
        releaseTime = std::max(static_cast<double>(holdLength) * 0.45, sampleRate * 0.004);
    }
    v.releaseCoef = static_cast<float>(std::exp(-1.0 / releaseTime));

    int sliceLength = -1;
    if (settings.fx == effect::stutter || settings.fx == effect::reverse)
    {
        // A sixty-fourth note at tone 0, a sixteenth at 0.5, a quarter at 1.
        const int steps = std::clamp(static_cast<int>(std::round(settings.tone * 4.0f)), 0, 4);
        const int length = static_cast<int>(static_cast<double>(1 << steps) * 0.0625 * samplesPerBeat);
        sliceLength = length < 16 ? 16 : std::min(length, ringLength / 2);
    }
    else if (settings.fx == effect::freeze)
    {
        const int length = static_cast<int>((settings.tone * 0.11 + 0.01) * sampleRate);
        sliceLength = length < 32 ? 32 : std::min(length, ringLength / 2);
    }
    if (sliceLength > 0)
    {
        // The slice ends with the sample before the chop.
        v.sliceLength = sliceLength;
        v.sliceStart = writePos - sliceLength;
        if (v.sliceStart < 0)
            v.sliceStart += ringLength;
        v.slicePos = 0;
    }

    if (settings.fx == effect::tapeStop)
    {
        v.tapeReadPos = static_cast<double>(writePos);
        v.tapeCounter = 0;
        v.tapeLength = v.holdSamples;
    }
}

void ChopEngine::forceRelease(ChopVoice& voice)
{
    if (voice.stage == VoiceStage::Idle)
        return;
    voice.stage = VoiceStage::Release;
    voice.releaseCoef = std::min(voice.releaseCoef, 0.993f);
}

void ChopEngine::runVoice(ChopVoice& v, const EffectParams& p, float& left, float& right)
{
    switch (v.stage)
    {
        case VoiceStage::Attack:
            v.level += attackStep;
            if (v.level >= 1.0f)
            {
                v.level = 1.0f;
                v.stage = v.holdSamples > 0 ? VoiceStage::Hold : VoiceStage::Release;
            }
            break;
        case VoiceStage::Hold:
            v.holdSamples -= 1;
            if (v.holdSamples <= 0)
                v.stage = VoiceStage::Release;
            break;
        case VoiceStage::Release:
            v.level = v.level * v.releaseCoef;
            if (v.level < 0.0001f)
            {
                v.level = 0.0f;
                v.stage = VoiceStage::Idle;
            }
            break;
        case VoiceStage::Idle: break;
    }
    if (v.stage == VoiceStage::Idle)
        return;

    const float amount = v.level * p.depth * v.accent;
    const std::vector<float>& inL = inputRing[0];
    const std::vector<float>& inR = inputRing[1];

    switch (p.fx)
    {
        case effect::pop:
        case effect::cut:
        {
            float fc;
            if (p.fx == effect::pop)
                fc = p.cutoff * std::pow(0.125f, 1.0f - v.level);
            else
                fc = 20.0f + (p.cutoff - 20.0f) * v.level;
            const float lowest = p.fx == effect::pop ? 30.0f : 20.0f;
            fc = fc < lowest ? lowest : std::min(fc, static_cast<float>(0.45 * sampleRate));

            const float g = std::tan(pi * fc / static_cast<float>(sampleRate));
            const float k = 1.0f / p.resonance;
            const float a1 = 1.0f / (1.0f + g * (g + k));
            const float a2 = g * a1;
            const float a3 = g * a2;
            const FilterStep l = stepFilter(left, v.bandL, v.lowL, a1, a2, a3);
            const FilterStep r = stepFilter(right, v.bandR, v.lowR, a1, a2, a3);

            if (p.fx == effect::pop)
            {
                const float wet = std::min(2.5f * amount, 1.0f);
                const float norm = 1.0f + 0.06f * p.resonance;
                left = left + (l.lp / norm - left) * wet;
                right = right + (r.lp / norm - right) * wet;
            }
            else
            {
                const float wet = std::min(2.0f * amount, 1.0f);
                left = left + ((left - k * l.bp - l.lp) - left) * wet;
                right = right + ((right - k * r.bp - r.lp) - right) * wet;
            }
            break;
        }

        case effect::stutter:
        case effect::reverse:
        {
            const int length = v.sliceLength;
            if (length < 16)
                break;
            const int c = v.slicePos;
            int index = p.fx == effect::stutter ? v.sliceStart + c : v.sliceStart + length - 1 - c;
            if (index >= ringLength)
                index -= ringLength;
            const float edge = std::min(
                static_cast<float>(std::min(length - c, c + 1)) / static_cast<float>(std::min(length / 4, 48)), 1.0f);
            const size_t r = static_cast<size_t>(index);
            left = left + (edge * inL[r] - left) * amount;
            right = right + (edge * inR[r] - right) * amount;
            v.slicePos = c + 1 == length ? 0 : c + 1;
            break;
        }

        case effect::crush:
        {
            v.crushPhase += 1.0f;
            if (v.crushPhase >= p.crushHold)
            {
                v.crushHeldL = left;
                v.crushHeldR = right;
                v.crushPhase -= p.crushHold;
            }
            const float qL = std::round(p.crushLevels * std::clamp(1.3f * v.crushHeldL, -1.5f, 1.5f)) / p.crushLevels;
            const float qR = std::round(p.crushLevels * std::clamp(1.3f * v.crushHeldR, -1.5f, 1.5f)) / p.crushLevels;
            left = left + (qL - left) * amount;
            right = right + (qR - right) * amount;
            break;
        }

        case effect::comb:
        {
            const int di = static_cast<int>(p.combDelay);
            const float fr = p.combDelay - static_cast<float>(di);
            int i0 = v.combWritePos - di;
            if (i0 < 0)
                i0 += grainLength;
            int i1 = i0 - 1;
            if (i1 < 0)
                i1 += grainLength;
            const float wet = std::min(1.4f * amount, 1.0f);
            const float outScale = 1.0f - 0.6f * p.combFeedback;
            float* channels[2] = {&left, &right};
            for (int ch = 0; ch < 2; ++ch)
            {
                std::vector<float>& buffer = v.combBuffer[ch];
                const float x = *channels[ch];
                const float d = buffer[static_cast<size_t>(i0)] +
                                (buffer[static_cast<size_t>(i1)] - buffer[static_cast<size_t>(i0)]) * fr;
                const float u = std::tanh(d * p.combFeedback + v.level * x);
                buffer[static_cast<size_t>(v.combWritePos)] = std::isfinite(u) ? u : 0.0f;
                *channels[ch] = x + (u * outScale - x) * wet;
            }
            if (++v.combWritePos == grainLength)
                v.combWritePos = 0;
            break;
        }

        case effect::tapeStop:
        {
            const float p01 = std::clamp(
                static_cast<float>(v.tapeCounter) / static_cast<float>(std::max(v.tapeLength, 1)), 0.0f, 1.0f);
            const float tapeSpeed = std::pow(1.0f - p01, p.tone * 2.5f + 0.35f);
            const int i0 = static_cast<int>(v.tapeReadPos);
            const int i1 = i0 + 1 == ringLength ? 0 : i0 + 1;
            const float fr = static_cast<float>(v.tapeReadPos - i0);
            const size_t a = static_cast<size_t>(i0);
            const size_t b = static_cast<size_t>(i1);
            const float sL = inL[a] + (inL[b] - inL[a]) * fr;
            const float sR = inR[a] + (inR[b] - inR[a]) * fr;
            left = left + (sL - left) * amount;
            right = right + (sR - right) * amount;
            v.tapeReadPos += tapeSpeed;
            if (v.tapeReadPos >= ringLength)
                v.tapeReadPos -= ringLength;
            // Past the slow-down the tape stands still; holding the counter there keeps it bounded.
            if (v.tapeCounter < std::max(v.tapeLength, 1))
                v.tapeCounter += 1;
            break;
        }

        case effect::freeze:
        {
            const int length = v.sliceLength;
            if (length < 32)
                break;
            const int c = v.slicePos;
            int a = v.sliceStart + c;
            if (a >= ringLength)
                a -= ringLength;
            int b = v.sliceStart + (length / 2 + c) % length;
            if (b >= ringLength)
                b -= ringLength;
            const float w = 1.0f - std::abs(2.0f * static_cast<float>(c) / static_cast<float>(length) - 1.0f);
            const size_t ia = static_cast<size_t>(a);
            const size_t ib = static_cast<size_t>(b);
            const float sL = (1.0f - w) * inL[ib] + w * inL[ia];
            const float sR = (1.0f - w) * inR[ib] + w * inR[ia];
            left = left + (sL - left) * amount;
            right = right + (sR - right) * amount;
            v.slicePos = c + 1 == length ? 0 : c + 1;
            break;
        }

        default: // "TYST", and any effect number above the nine
            left = left * (1.0f - amount);
            right = right * (1.0f - amount);
            break;
    }
}
