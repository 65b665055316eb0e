/*
 * Runs each shape's voice over a stretch of at most maxStretchChunk samples. makeEffectParams
 * turns a shape's settings into one block's effect constants, and startVoice arms the envelope at
 * a chop and records where its effect starts reading the engine's input ring. runVoiceSpan then
 * advances the envelope and passes the sounding prefix to the one effect routine that fx selects.
 * Each routine moves left and right in place towards its own signal by a share made from level,
 * depth and accent, while per-voice effect state is loaded into locals and stored back at the
 * stretch's end. forceRelease sends a sounding voice into a quick release.
 */
#include "ChopEngine.h"
#include "ExactMathSimd.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    // A trapezoidal state-variable step: bp and lp are this sample's band and low outputs, and
    // each state becomes twice its output minus its old value, the trapezoidal integrator's
    // update.
    const float u = x - low;
    const float bp = a1 * band + a2 * u;
    const float lp = low + a2 * band + a3 * u;
    band = 2.0f * bp - band;
    low = 2.0f * lp - low;
    keepFinite(band, low);
    return {bp, lp};
}
} // namespace

// The depth passed in is clamped to 0..1 whatever depthScale is. For example, POP at tone 0.5, amt
// 0.8, depthScale 1 and macroExtra 0 gives a cutoff of 200 * 60^0.5 ≈ 1549 Hz and a resonance of
// 0.8 * 9 + 1.2 = 8.4.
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

    // The number of crush steps per unit falls with tone, scaled by depth: 2^14 = 16384 at tone 0,
    // and 2^(14 - 11) = 8 at tone 1 with full depth.
    p.crushLevels = std::exp2(14.0f - (d * 0.6f + 0.4f) * (shape.tone * 11.0f));
    // The hold is in samples: 1 at tone 0, so every sample is taken anew, and up to 41 at tone 1
    // with full depth.
    p.crushHold = std::pow(shape.tone, 1.5f) * 40.0f * d + 1.0f;

    // Tone maps to MIDI notes 33..81, that is 55..880 Hz. At 48 kHz, tone 0 gives a delay of 48000
    // / 55 ≈ 872.7 samples.
    const float note = shape.tone * 48.0f + 33.0f;
    const double frequency = 440.0 * std::pow(2.0, (static_cast<double>(note) - 69.0) / 12.0);
    const float delay = static_cast<float>(sampleRate / frequency);
    // Kept at 2 or more and at most grainLength - 4, the wrap length combStretch uses for the comb
    // buffer.
    p.combDelay = delay < 2.0f ? 2.0f : std::min(delay, static_cast<float>(grainLength - 4));

    // Capped at 0.97 so the saturating feedback loop always decays. With d = 0.8 and macroExtra 0
    // it is 0.304 + 0.55 = 0.854.
    p.combFeedback = std::clamp(d * 0.38f + 0.55f + macroExtra * 0.04f, 0.0f, 0.97f);
    return p;
}

void ChopEngine::startVoice(int shape, const ShapeSettings& settings, float accent)
{
    ChopVoice& v = voices[shape];
    // The chop's length in samples: len times the voice's spacing.
    const float holdLength = v.spacing * settings.len;

    v.accent = accent;
    // Level is not reset, so a retriggered voice climbs from wherever its previous envelope stood.
    v.stage = VoiceStage::Attack;

    double releaseTime;
    // Holding effects stay at full level for the hold (at least 8 samples) and then fall over 4
    // ms. POP, SKÄR and KAM have no hold, so attack goes straight to a release whose time constant
    // is 45% of the hold, never under 4 ms.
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
    // A per-sample decay factor with time constant releaseTime. At 48 kHz, 4 ms is 192 samples and
    // the factor is about 0.9948.
    v.releaseCoef = static_cast<float>(std::exp(-1.0 / releaseTime));

    int sliceLength = -1;
    if (settings.fx == effect::stutter || settings.fx == effect::reverse)
    {
        // A sixty-fourth note at tone 0, a sixteenth at 0.5, a quarter at 1.
        const int steps = std::clamp(static_cast<int>(std::round(settings.tone * 4.0f)), 0, 4);
        // At 120 bpm and 48 kHz, samplesPerBeat is 24000, so a sixteenth note (steps 2) is 4 *
        // 0.0625 * 24000 = 6000 samples. Lengths are then kept between 16 and half the ring.
        const int length = static_cast<int>(static_cast<double>(1 << steps) * 0.0625 * samplesPerBeat);
        sliceLength = length < 16 ? 16 : std::min(length, ringLength / 2);
    }
    else if (settings.fx == effect::freeze)
    {
        // From 10 ms at tone 0 to 120 ms at tone 1, which is 480 to 5760 samples at 48 kHz.
        const int length = static_cast<int>((settings.tone * 0.11 + 0.01) * sampleRate);
        sliceLength = length < 32 ? 32 : std::min(length, ringLength / 2);
    }
    if (sliceLength > 0)
    {
        // The slice ends with the sample before the chop.
        v.sliceLength = sliceLength;
        // One wrap is enough because sliceLength never exceeds half the ring. The readers likewise
        // need only one subtraction, since sliceStart + pos stays below twice ringLength.
        v.sliceStart = writePos - sliceLength;
        if (v.sliceStart < 0)
            v.sliceStart += ringLength;
        v.slicePos = 0;
    }

    if (settings.fx == effect::tapeStop)
    {
        // The tape head starts at the ring position of the chop. It brakes over tapeLength, the
        // hold, which for TEJPSTOPP is at least 8 samples.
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
    // The release gets no slower than 0.993 per sample, a time constant of about 143 samples. A
    // voice still in attack or hold falls from its current level.
    voice.releaseCoef = std::min(voice.releaseCoef, 0.993f);
}

namespace
{
// What the effects of a stretch read besides their voice.
struct StretchContext
{
    const float* inL;
    const float* inR;
    int ringLength;
    int grainLength;
    float sampleRate;
    // Set to 0.45 of the sample rate by runVoiceSpan. That keeps pi * fc / rate below 0.45 pi, so
    // the tan prewarp stays finite and positive.
    float highestCutoff;
};

// The envelope over a stretch. The voice sounds on a prefix of it: from the sample on
// which it falls idle (left unchanged) to the stretch's end nothing can restart it.
int advanceEnvelope(ChopVoice& v, float attackStep, float* level, int count) noexcept
{
    // The state lives in locals for the stretch: the level array could otherwise alias it.
    float current = v.level;
    // Attack adds attackStep per sample up to 1, and Hold counts holdSamples down from the sample
    // after the peak. Release multiplies by releaseCoef until the level drops below 0.0001 (-80
    // dB), where the voice turns Idle. A voice that starts Idle returns 0 at once.
    VoiceStage stage = v.stage;
    int hold = v.holdSamples;
    const float releaseCoef = v.releaseCoef;
    int k = 0;
    for (; k < count; ++k)
    {
        switch (stage)
        {
            case VoiceStage::Attack:
                current += attackStep;
                if (current >= 1.0f)
                {
                    current = 1.0f;
                    stage = hold > 0 ? VoiceStage::Hold : VoiceStage::Release;
                }
                break;
            case VoiceStage::Hold:
                hold -= 1;
                if (hold <= 0)
                    stage = VoiceStage::Release;
                break;
            case VoiceStage::Release:
                current = current * releaseCoef;
                if (current < 0.0001f)
                {
                    current = 0.0f;
                    stage = VoiceStage::Idle;
                }
                break;
            case VoiceStage::Idle: break;
        }
        if (stage == VoiceStage::Idle)
            break;
        level[k] = current;
    }
    v.level = current;
    v.stage = stage;
    v.holdSamples = hold;
    return k;
}

// "POP" (a resonant lowpass opening with the envelope) and "SKÄR" (a highpass sweeping up).
// The coefficients follow the level only, so they are found for the whole stretch first.
template <bool lowpass>
void filterStretch(ChopVoice& v, const EffectParams& p, const StretchContext& c, const float* level, int count,
                   float* left, float* right) noexcept
{
    // fc per sample, then g = tan(pi fc / rate), several samples at a time.
    float g[maxStretchChunk];
    const float lowest = lowpass ? 30.0f : 20.0f;
    if (lowpass)
    {
        // POP's cutoff follows cutoff * 0.125^(1 - level), within the 0..1 range pow0125Span
        // covers. At a 1549 Hz cutoff that opens from about 194 Hz at level 0 to 1549 Hz at level
        // 1.
        for (int i = 0; i < count; ++i)
            g[i] = 1.0f - level[i];
        exact::pow0125Span(g, count);
        for (int i = 0; i < count; ++i)
            g[i] = p.cutoff * g[i];
    }
    else
    {
        // SKÄR's cutoff sweeps linearly from 20 Hz at level 0 up to cutoff at level 1.
        for (int i = 0; i < count; ++i)
            g[i] = 20.0f + (p.cutoff - 20.0f) * level[i];
    }
    for (int i = 0; i < count; ++i)
    {
        // Clamped below at 30 Hz for the lowpass or 20 Hz for the highpass, and above at
        // highestCutoff, before the prewarp argument is formed.
        const float fc = g[i] < lowest ? lowest : std::min(g[i], c.highestCutoff);
        g[i] = pi * fc / c.sampleRate;
    }
    exact::tanSpan(g, count);

    // The coefficients and the wet share, which follow the level only; then the two
    // filters sample by sample; then the mix of each channel.
    const float k = 1.0f / p.resonance;
    // The lowpass output is divided by this to offset the resonant gain: 1 + 0.06 * 8.4 = 1.504.
    const float norm = 1.0f + 0.06f * p.resonance;
    const float wetScale = lowpass ? 2.5f : 2.0f;
    float a1[maxStretchChunk];
    float wet[maxStretchChunk];
    for (int i = 0; i < count; ++i)
    {
        a1[i] = 1.0f / (1.0f + g[i] * (g[i] + k));
        // The wet share is scaled and capped at 1. For POP it reaches full wet once level * depth
        // * accent is 0.4.
        wet[i] = std::min(wetScale * (level[i] * p.depth * v.accent), 1.0f);
    }

    float shapedL[maxStretchChunk];
    float shapedR[maxStretchChunk];
    float bandL = v.bandL, lowL = v.lowL, bandR = v.bandR, lowR = v.lowR;
    for (int i = 0; i < count; ++i)
    {
        const float a2 = g[i] * a1[i];
        const float a3 = g[i] * a2;
        const FilterStep l = stepFilter(left[i], bandL, lowL, a1[i], a2, a3);
        const FilterStep r = stepFilter(right[i], bandR, lowR, a1[i], a2, a3);
        // The highpass output is the state-variable filter's high output, the input minus k times
        // band minus low.
        shapedL[i] = lowpass ? l.lp : (left[i] - k * l.bp - l.lp);
        shapedR[i] = lowpass ? r.lp : (right[i] - k * r.bp - r.lp);
    }
    v.bandL = bandL;
    v.lowL = lowL;
    v.bandR = bandR;
    v.lowR = lowR;

    for (int i = 0; i < count; ++i)
    {
        const float yL = lowpass ? shapedL[i] / norm : shapedL[i];
        const float yR = lowpass ? shapedR[i] / norm : shapedR[i];
        left[i] = left[i] + (yL - left[i]) * wet[i];
        right[i] = right[i] + (yR - right[i]) * wet[i];
    }
}

// "STUTT" and "BAKLÄNGES": the slice before the chop, looped forwards or backwards.
template <bool forwards>
void sliceStretch(ChopVoice& v, const EffectParams& p, const StretchContext& c, const float* level, int count,
                  float* left, float* right) noexcept
{
    const int length = v.sliceLength;
    // Slices shorter than 16 samples, including a voice started without a slice (length 0), leave
    // the audio untouched.
    if (length < 16)
        return;
    const float edgeLength = static_cast<float>(std::min(length / 4, 48));
    const float accent = v.accent;
    int pos = v.slicePos;
    for (int i = 0; i < count; ++i)
    {
        // BAKLÄNGES walks the same slice from its last sample down to its first.
        int index = forwards ? v.sliceStart + pos : v.sliceStart + length - 1 - pos;
        if (index >= c.ringLength)
            index -= c.ringLength;
        // A linear fade over edgeLength samples at both ends of the loop. For length 6000,
        // edgeLength is min(1500, 48) = 48, so pos 0 plays at 1/48 and pos 47 at full.
        const float edge = std::min(static_cast<float>(std::min(length - pos, pos + 1)) / edgeLength, 1.0f);
        const float amount = level[i] * p.depth * accent;
        const size_t r = static_cast<size_t>(index);
        left[i] = left[i] + (edge * c.inL[r] - left[i]) * amount;
        right[i] = right[i] + (edge * c.inR[r] - right[i]) * amount;
        pos = pos + 1 == length ? 0 : pos + 1;
    }
    v.slicePos = pos;
}

// "KRASCH": sample-and-hold with quantisation.
void crushStretch(ChopVoice& v, const EffectParams& p, const float* level, int count, float* left,
                  float* right) noexcept
{
    float phase = v.crushPhase;
    float heldL = v.crushHeldL;
    float heldR = v.crushHeldR;
    const float accent = v.accent;
    for (int i = 0; i < count; ++i)
    {
        // The phase carries its fraction over. A hold of 2.5 therefore takes a new sample
        // alternately every 2 and every 3 samples.
        phase += 1.0f;
        if (phase >= p.crushHold)
        {
            heldL = left[i];
            heldR = right[i];
            phase -= p.crushHold;
        }
        // The held value is driven by 1.3, limited to ±1.5, and rounded to steps of 1 /
        // crushLevels. With 8 levels the step is 0.125.
        const float qL = exact::round(p.crushLevels * std::clamp(1.3f * heldL, -1.5f, 1.5f)) / p.crushLevels;
        const float qR = exact::round(p.crushLevels * std::clamp(1.3f * heldR, -1.5f, 1.5f)) / p.crushLevels;
        const float amount = level[i] * p.depth * accent;
        left[i] = left[i] + (qL - left[i]) * amount;
        right[i] = right[i] + (qR - right[i]) * amount;
    }
    v.crushPhase = phase;
    v.crushHeldL = heldL;
    v.crushHeldR = heldR;
}

// "KAM": a pitched comb with saturation, fed by the envelope level.
void combStretch(ChopVoice& v, const EffectParams& p, const StretchContext& c, const float* level, int count,
                 float* left, float* right) noexcept
{
    // The delay is split into whole samples di and a fraction fr. Interpolating between w - di and
    // the older w - di - 1 gives a delay of exactly combDelay.
    const int di = static_cast<int>(p.combDelay);
    const float fr = p.combDelay - static_cast<float>(di);
    // The output is turned down as feedback rises: at 0.854 it is scaled by 0.488.
    const float outScale = 1.0f - 0.6f * p.combFeedback;
    float* bufL = v.combBuffer[0].data();
    float* bufR = v.combBuffer[1].data();

    int i = 0;
    int w = v.combWritePos;
#if ZORV_EXACT_SSE2
    // With a delay of four samples or more, four samples in a row read only what was
    // written before them: they run together, both channels' saturations at once,
    // where neither the read nor the write position wraps within them.
    const __m128 frV = _mm_set1_ps(fr);
    const __m128 feedback = _mm_set1_ps(p.combFeedback);
    const __m128 scale = _mm_set1_ps(outScale);
    const __m128 depth = _mm_set1_ps(p.depth);
    const __m128 accent = _mm_set1_ps(v.accent);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 wetScale = _mm_set1_ps(1.4f);
    const __m128 finiteLimit = _mm_set1_ps(std::numeric_limits<float>::max());
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    auto argument4 = [&](const float* buf, const float* io, int i0, __m128 lv) {
        const __m128 b0 = _mm_loadu_ps(buf + i0);
        const __m128 b1 = _mm_loadu_ps(buf + i0 - 1);
        const __m128 d = _mm_add_ps(b0, _mm_mul_ps(_mm_sub_ps(b1, b0), frV));
        return _mm_add_ps(_mm_mul_ps(d, feedback), _mm_mul_ps(lv, _mm_loadu_ps(io)));
    };
    auto finish4 = [&](float* buf, float* io, int at, __m128 u, __m128 wet) {
        // NaN and infinities fail the comparison with the largest float, so their lanes are stored
        // as 0, as in the one-sample path below.
        const __m128 finite = _mm_cmple_ps(_mm_and_ps(u, absMask), finiteLimit);
        _mm_storeu_ps(buf + at, _mm_and_ps(finite, u));
        const __m128 x = _mm_loadu_ps(io);
        _mm_storeu_ps(io, _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(u, scale), x), wet)));
    };
#endif
    while (i < count)
    {
#if ZORV_EXACT_SSE2
        if (di >= 4 && i + 4 <= count)
        {
            int i0 = w - di;
            if (i0 < 0)
                i0 += c.grainLength;
            // i0 >= 1 keeps the load at i0 - 1 inside the buffer, and neither four-sample run may
            // cross the wrap. Otherwise the block is taken one sample at a time.
            if (i0 >= 1 && i0 + 4 <= c.grainLength && w + 4 <= c.grainLength)
            {
                const __m128 lv = _mm_loadu_ps(level + i);
                const __m128 amount = _mm_mul_ps(_mm_mul_ps(lv, depth), accent);
                const __m128 wet = _mm_min_ps(_mm_mul_ps(wetScale, amount), one);
                __m128 uL = argument4(bufL, left + i, i0, lv);
                __m128 uR = argument4(bufR, right + i, i0, lv);
                exact::tanhPair(uL, uR);
                finish4(bufL, left + i, w, uL, wet);
                finish4(bufR, right + i, w, uR, wet);
                w = w + 4 == c.grainLength ? 0 : w + 4;
                i += 4;
                continue;
            }
        }
#endif
        int i0 = w - di;
        if (i0 < 0)
            i0 += c.grainLength;
        int i1 = i0 - 1;
        if (i1 < 0)
            i1 += c.grainLength;
        const float amount = level[i] * p.depth * v.accent;
        const float wet = std::min(1.4f * amount, 1.0f);
        const float dL = bufL[i0] + (bufL[i1] - bufL[i0]) * fr;
        const float dR = bufR[i0] + (bufR[i1] - bufR[i0]) * fr;
        // The dry input, scaled by the envelope, is added to the fed-back delay, and tanh bounds
        // the loop's values to ±1.
        const float uL = exact::tanh(dL * p.combFeedback + level[i] * left[i]);
        const float uR = exact::tanh(dR * p.combFeedback + level[i] * right[i]);
        bufL[w] = std::isfinite(uL) ? uL : 0.0f;
        bufR[w] = std::isfinite(uR) ? uR : 0.0f;
        left[i] = left[i] + (uL * outScale - left[i]) * wet;
        right[i] = right[i] + (uR * outScale - right[i]) * wet;
        if (++w == c.grainLength)
            w = 0;
        ++i;
    }
    v.combWritePos = w;
}

// "TEJPSTOPP": a tape head that brakes to a stop.
void tapeStretch(ChopVoice& v, const EffectParams& p, const StretchContext& c, const float* level, int count,
                 float* left, float* right) noexcept
{
    // The head slows as speed = (1 - progress)^exponent. At tone 0.5 the exponent is 1.6, so
    // halfway through the hold the speed is 0.5^1.6 ≈ 0.33.
    const float exponent = p.tone * 2.5f + 0.35f;
    const int length = std::max(v.tapeLength, 1);
    const float accent = v.accent;
    double readPos = v.tapeReadPos;
    int counter = v.tapeCounter;
    for (int i = 0; i < count; ++i)
    {
        const float progress =
            std::clamp(static_cast<float>(counter) / static_cast<float>(length), 0.0f, 1.0f);
        const float tapeSpeed = std::pow(1.0f - progress, exponent);
        const int i0 = static_cast<int>(readPos);
        // The head interpolates linearly between neighbouring ring samples, and the index past the
        // last sample wraps to 0.
        const int i1 = i0 + 1 == c.ringLength ? 0 : i0 + 1;
        const float fr = static_cast<float>(readPos - i0);
        const size_t a = static_cast<size_t>(i0);
        const size_t b = static_cast<size_t>(i1);
        const float sL = c.inL[a] + (c.inL[b] - c.inL[a]) * fr;
        const float sR = c.inR[a] + (c.inR[b] - c.inR[a]) * fr;
        const float amount = level[i] * p.depth * accent;
        left[i] = left[i] + (sL - left[i]) * amount;
        right[i] = right[i] + (sR - right[i]) * amount;
        readPos += tapeSpeed;
        if (readPos >= c.ringLength)
            readPos -= c.ringLength;
        // Past the slow-down the tape stands still; holding the counter there keeps it bounded.
        if (counter < length)
            counter += 1;
    }
    v.tapeReadPos = readPos;
    v.tapeCounter = counter;
}

// "FRYS": a frozen grain read by two heads half a grain apart.
void freezeStretch(ChopVoice& v, const EffectParams& p, const StretchContext& c, const float* level, int count,
                   float* left, float* right) noexcept
{
    const int length = v.sliceLength;
    if (length < 32)
        return;
    const float accent = v.accent;
    int pos = v.slicePos;
    for (int i = 0; i < count; ++i)
    {
        // Head a is at pos and head b half a slice further along, wrapping within the slice.
        int a = v.sliceStart + pos;
        if (a >= c.ringLength)
            a -= c.ringLength;
        int b = v.sliceStart + (length / 2 + pos) % length;
        if (b >= c.ringLength)
            b -= c.ringLength;
        // A triangular weight: 0 at the slice's ends and 1 in its middle, so each head is heard
        // most when it is farthest from the loop seam. For length 480, pos 0 reads only head b and
        // pos 240 only head a.
        const float w = 1.0f - std::abs(2.0f * static_cast<float>(pos) / static_cast<float>(length) - 1.0f);
        const size_t ia = static_cast<size_t>(a);
        const size_t ib = static_cast<size_t>(b);
        const float sL = (1.0f - w) * c.inL[ib] + w * c.inL[ia];
        const float sR = (1.0f - w) * c.inR[ib] + w * c.inR[ia];
        const float amount = level[i] * p.depth * accent;
        left[i] = left[i] + (sL - left[i]) * amount;
        right[i] = right[i] + (sR - right[i]) * amount;
        pos = pos + 1 == length ? 0 : pos + 1;
    }
    v.slicePos = pos;
}

// "TYST", and any effect number above the nine.
void muteStretch(const ChopVoice& v, const EffectParams& p, const float* level, int count, float* left,
                 float* right) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        // The signal is turned down by the amount, reaching silence only when level, depth and
        // accent together make it 1.
        const float amount = level[i] * p.depth * v.accent;
        left[i] = left[i] * (1.0f - amount);
        right[i] = right[i] * (1.0f - amount);
    }
}
} // namespace

void ChopEngine::runVoiceSpan(ChopVoice& v, const EffectParams& p, float* left, float* right, int count)
{
    // count must not exceed maxStretchChunk, the size of this array and of the effects' work
    // arrays.
    float level[maxStretchChunk];
    const int sounding = advanceEnvelope(v, attackStep, level, count);
    if (sounding == 0)
        return;

    const StretchContext c{inputRing[0].data(), inputRing[1].data(), ringLength, grainLength,
                           static_cast<float>(sampleRate), static_cast<float>(0.45 * sampleRate)};
    // Effects see only the sounding prefix, so samples after the voice falls idle pass through
    // unchanged. TYST and every effect number beyond FRYS take the default branch.
    switch (p.fx)
    {
        case effect::pop: filterStretch<true>(v, p, c, level, sounding, left, right); break;
        case effect::cut: filterStretch<false>(v, p, c, level, sounding, left, right); break;
        case effect::stutter: sliceStretch<true>(v, p, c, level, sounding, left, right); break;
        case effect::reverse: sliceStretch<false>(v, p, c, level, sounding, left, right); break;
        case effect::crush: crushStretch(v, p, level, sounding, left, right); break;
        case effect::comb: combStretch(v, p, c, level, sounding, left, right); break;
        case effect::tapeStop: tapeStretch(v, p, c, level, sounding, left, right); break;
        case effect::freeze: freezeStretch(v, p, c, level, sounding, left, right); break;
        default: muteStretch(v, p, level, sounding, left, right); break;
    }
}
