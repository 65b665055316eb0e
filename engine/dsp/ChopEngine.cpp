#include "BeatRepeat.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace
{
// A non-finite sample must not enter a history ring: a slice, tape or beat repeat
// could replay it long after the input is clean again.
inline float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

// Offset ascending, shape ascending within an offset; stable, in place, at most 32 events.
void sortEvents(ChopEvent* events, int count) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        const ChopEvent e = events[i];
        int x = i;
        while (x > 0 &&
               (events[x - 1].offset > e.offset || (events[x - 1].offset == e.offset && events[x - 1].shape > e.shape)))
        {
            events[x] = events[x - 1];
            --x;
        }
        events[x] = e;
    }
}
} // namespace

bool ChopEngine::prepare(double newSampleRate, int) noexcept
{
    if (! isUsableSampleRate(newSampleRate))
    {
        release();
        return false;
    }

    // A failed allocation would leave some buffers at the old length and some at the new
    // one, so it releases them all.
    try
    {
        ringLength = 8 + static_cast<int>(std::trunc(4.0 * newSampleRate));
        for (auto& ring : inputRing)
            ring.assign(static_cast<size_t>(ringLength), 0.0f);
        for (auto& ring : outputRing)
            ring.assign(static_cast<size_t>(ringLength), 0.0f);

        grainLength = 8 + static_cast<int>(std::trunc(0.06 * newSampleRate));
        for (auto& voice : voices)
            for (auto& comb : voice.combBuffer)
                comb.assign(static_cast<size_t>(grainLength), 0.0f);
    }
    catch (const std::exception&) // std::bad_alloc or std::length_error: all a vector throws
    {
        release();
        return false;
    }
    sampleRate = newSampleRate;

    attackStep = 1.0f / static_cast<float>(newSampleRate * 0.0012);

    const float srf = static_cast<float>(newSampleRate);
    kickLowpassCoef = 1.0f - std::exp(-753.98224f / srf);
    kickFastAttack = 1.0f - std::exp(-1.0f / (srf * 0.0005f));
    kickFastRelease = 1.0f - std::exp(-1.0f / (srf * 0.03f));
    kickSlowAttack = kickFastRelease;
    kickSlowRelease = 1.0f - std::exp(-1.0f / (srf * 0.25f));

    reset();
    return true;
}

void ChopEngine::release() noexcept
{
    for (auto& ring : inputRing)
        std::vector<float>().swap(ring);
    for (auto& ring : outputRing)
        std::vector<float>().swap(ring);
    for (auto& voice : voices)
        for (auto& comb : voice.combBuffer)
            std::vector<float>().swap(comb);
    ringLength = 1;
    grainLength = 1;
    writePos = 0;
}

void ChopEngine::reset()
{
    for (auto& ring : inputRing)
        std::fill(ring.begin(), ring.end(), 0.0f);
    for (auto& ring : outputRing)
        std::fill(ring.begin(), ring.end(), 0.0f);

    for (auto& voice : voices)
    {
        // Back to the constructed voice, keeping its release and spacing and its comb storage.
        ChopVoice rested;
        rested.releaseCoef = voice.releaseCoef;
        rested.spacing = voice.spacing;
        for (int c = 0; c < 2; ++c)
        {
            rested.combBuffer[c].swap(voice.combBuffer[c]);
            std::fill(rested.combBuffer[c].begin(), rested.combBuffer[c].end(), 0.0f);
        }
        voice = std::move(rested);
    }

    std::fill(std::begin(heldNotes), std::end(heldNotes), false);
    repeatNote = -1;
    repeatGate = 0;
    speed = 1.0;
    writePos = 0;
    started = false;
    mixSmoothed = 1.0f;
    gainSmoothed = 1.0f;

    kickLow1 = kickLow2 = kickFast = kickSlow = 0;
    pumpEnv = 0;
    kickDry = 1.0f;
    samplesSinceKick = 1073741824;
    std::fill(std::begin(kickRow), std::end(kickRow), 0.0f);
    std::fill(std::begin(kickSeen), std::end(kickSeen), false);
    lastBar = std::numeric_limits<int64_t>::min();
    rangeBar = lastBar;
    barStart = 1.0;
    barEnd = 0.0;

    sampleCounter = 0;
    // Far enough back that no neighbour counts as recent until it has chopped.
    std::fill(std::begin(lastChop), std::end(lastChop), -4611686018427387904LL);
}

void ChopEngine::process(const EngineSettings& settings, double blockBpm, double ppq, float* left, float* right, int n,
                         const NoteEvent* notes, int numNotes)
{
    if (n <= 0 || inputRing[0].empty())
        return;

    BlockValues block = beginBlock(settings, blockBpm, ppq, n);
    ChopEvent events[maxEventsPerBlock];
    const int numEvents = scheduleChops(settings, block, events);
    setBlockCoefficients(settings, block);

    // Samples are taken in stretches that begin at a discrete moment (a MIDI note or a
    // scheduled chop) and run up to the next one. At the stretch's first sample the
    // order of a sample holds as written below; inside a stretch nothing starts or
    // stops a voice, so each voice runs over the whole stretch before the next voice
    // (in shape order, each on the previous one's output), which keeps every sample's
    // value what the sample-by-sample order gives.
    const int64_t firstCounter = sampleCounter;
    int nextNote = 0;
    int nextEvent = 0;
    for (int i = 0; i < n;)
    {
        sampleCounter = firstCounter + i;

        // 1. MIDI notes due at this sample, before its kick analysis.
        while (nextNote < numNotes && notes[nextNote].samplePos <= i)
            handleNote(notes[nextNote++], settings);

        // 2. Bar bookkeeping, kick detector, pump, smoothers and gate of this sample;
        //    the chops see them.
        StretchSample first;
        first.beat = i * block.beatsPerSample + block.ppq;
        trackStretch(settings, block, i, 1, left + i, right + i, &first.wetShare, &first.gain);

        // 3. The chops scheduled on this sample.
        for (; nextEvent < numEvents && events[nextEvent].offset == i; ++nextEvent)
            triggerChop(settings, block, events, nextEvent, first.beat);

        int end = n;
        if (nextEvent < numEvents)
            end = std::min(end, events[nextEvent].offset);
        if (nextNote < numNotes)
            end = std::min(end, std::max(notes[nextNote].samplePos, i + 1));

        runStretch(settings, block, left, right, i, end, first);
        i = end;
    }
    sampleCounter = firstCounter + n;

    publishBlockEnd();
}

void ChopEngine::runStretch(const EngineSettings& settings, const BlockValues& block, float* left, float* right,
                            int begin, int end, const StretchSample& first)
{
    constexpr int chunk = maxStretchChunk;
    float wetL[chunk];
    float wetR[chunk];
    float wetShare[chunk];
    float gain[chunk];

    for (int c0 = begin; c0 < end; c0 += chunk)
    {
        const int count = std::min(chunk, end - c0);

        // The kick detector, pump, kick guard gate and smoothers (the stretch's first
        // sample has had them before its chops).
        int k = 0;
        if (c0 == begin)
        {
            wetShare[0] = first.wetShare;
            gain[0] = first.gain;
            k = 1;
        }
        trackStretch(settings, block, c0 + k, count - k, left + c0 + k, right + c0 + k, wetShare + k, gain + k);

        // The input history, then the four voices in series on the wet pair.
        int w = writePos;
        for (k = 0; k < count; ++k)
        {
            inputRing[0][static_cast<size_t>(w)] = finiteOrZero(left[c0 + k]);
            inputRing[1][static_cast<size_t>(w)] = finiteOrZero(right[c0 + k]);
            wetL[k] = left[c0 + k];
            wetR[k] = right[c0 + k];
            if (++w == ringLength)
                w = 0;
        }
        for (int j = 0; j < 4; ++j)
            if (voices[j].stage != VoiceStage::Idle)
                runVoiceSpan(voices[j], block.effects[j], wetL, wetR, count);

        // Soft clip, mix with pump and kick guard, output history, beat repeat, gain.
        for (k = 0; k < count; ++k)
        {
            const float dryL = left[c0 + k];
            const float dryR = right[c0 + k];
            const float g = wetShare[k];
            float outL = dryL + (softClip(wetL[k]) - dryL) * g;
            float outR = dryR + (softClip(wetR[k]) - dryR) * g;

            outputRing[0][static_cast<size_t>(writePos)] = finiteOrZero(outL);
            outputRing[1][static_cast<size_t>(writePos)] = finiteOrZero(outR);

            // With no repeat held, playing or fading, the gate stays at exactly 0.
            if (repeatNote >= 0 || repeatPlayingNote >= 0 || repeatGate != 0.0f)
                blendRepeat(outL, outR);

            left[c0 + k] = outL * gain[k];
            right[c0 + k] = outR * gain[k];

            if (++writePos == ringLength)
                writePos = 0;
        }
    }
}

BlockValues ChopEngine::beginBlock(const EngineSettings& settings, double blockBpm, double ppq, int n)
{
    BlockValues block;
    block.numSamples = n;
    block.ppq = ppq;

    samplesPerBeat = sampleRate * 60.0 / std::max(blockBpm, 20.0);
    block.beatsPerSample = blockBpm / 60.0 / sampleRate;

    // Speed notes are read as they stand at the block's start.
    block.turnSpeed = heldNotes[37] ? 2.0 : (heldNotes[41] ? 0.5 : 1.0);

    double r = ppq / settings.beatsPerTurn;
    double s = (n * block.beatsPerSample + ppq) / settings.beatsPerTurn;

    // While a speed note is held the wheel runs on from where the last warped block ended.
    if (block.turnSpeed != 1.0)
    {
        const double v = speed != 1.0 ? warpedTurnEnd : r;
        s = (s - r) * block.turnSpeed + v;
        r = v;
        warpedTurnEnd = s;
    }
    speed = block.turnSpeed;
    block.turnStart = r;
    block.turnEnd = s;

    turnPosition.store(r, std::memory_order_relaxed);
    bpm.store(blockBpm, std::memory_order_relaxed);

    // The last bar of every phrase fills, counted from beat 0.
    bool fill = settings.fyll || heldNotes[39];
    if (! fill && settings.phraseBars > 0)
    {
        const int64_t bar = chop::toInt64(std::floor(ppq * 0.25));
        fill = chop::floorMod(bar, settings.phraseBars) == settings.phraseBars - 1;
    }
    block.fill = fill;
    fillActive.store(fill, std::memory_order_relaxed);

    block.depthScale = settings.makro * 1.25f + 0.25f;
    block.context.svang = settings.svang;
    block.context.chaos = effectiveChaos(settings.makro, settings.kaos, fill);
    block.context.loopTurns = settings.loopTurns;
    block.context.dejavu = settings.dejavu;
    block.macroExtra = std::max(settings.makro - 0.5f, 0.0f) * 2.0f;

    block.jump = ! started || std::abs(r - previousTurnEnd) > 0.02 || r > s;
    started = true;
    previousTurnEnd = s;

    block.samplesPerTurn = settings.beatsPerTurn / block.beatsPerSample;
    return block;
}

int ChopEngine::scheduleChops(const EngineSettings& settings, const BlockValues& block, ChopEvent* events)
{
    const double r = block.turnStart;
    const double s = block.turnEnd;
    const ChopContext& ctx = block.context;
    const int n = block.numSamples;
    int count = 0;

    for (int j = 0; j < 4; ++j)
    {
        const ShapeSettings& shape = settings.shapes[j];
        const int corners = std::clamp(shape.sides, 1, 16);
        voices[j].spacing = static_cast<float>(block.samplesPerTurn / corners);

        if (! shape.on || block.jump || count == maxEventsPerBlock)
            continue;

        // The block's start and end in the shape's chop units: the turn offset delays
        // every chop, and spin runs the shape through (1 - spin / 8) of its cycle per turn.
        const double a = ((r - static_cast<double>(shape.rot)) - static_cast<double>(shape.spin) * r * 0.125) * corners;
        const double b = ((s - static_cast<double>(shape.rot)) - static_cast<double>(shape.spin) * s * 0.125) * corners;
        if (! (a < b))
            continue;

        const int64_t last = chop::toInt64(std::floor(b)) + 1;
        for (int64_t k = chop::toInt64(std::floor(a)) - 1; k <= last; ++k)
        {
            if (count == maxEventsPerBlock)
                break;

            const double t = chopPosition(j, k, shape.sides, ctx);
            if (! (a <= t && t < b))
                continue;
            if (chopDropped(j, k, shape.sides, ctx))
                continue;
            if (! conditionHolds(shape.cond, k, shape.sides, block.fill))
                continue;

            const int offset = std::clamp(static_cast<int>((t - a) / (b - a) * n), 0, n - 1);

            const float base = chop::floorMod(k, shape.sides > 1 ? shape.sides : 1) == 0 ? 1.0f : 0.78f;
            float accent =
                (unitHash(chop::shapeSeed(chop::accentSeedBase, j), chopKey(j, k, shape.sides, ctx)) - 0.5f) *
                    (ctx.chaos * 0.3f + 0.15f) +
                base;
            accent = accent > 1.0f ? 1.0f : std::max(accent, 0.55f);

            events[count++] = {j, offset, k, accent};
        }
    }

    sortEvents(events, count);
    return count;
}

void ChopEngine::setBlockCoefficients(const EngineSettings& settings, BlockValues& block)
{
    for (int j = 0; j < 4; ++j)
        block.effects[j] =
            makeEffectParams(settings.shapes[j], block.depthScale, block.macroExtra, sampleRate, grainLength);

    const float srf = static_cast<float>(sampleRate);
    block.smoothingCoef = 1.0f - std::exp(-1.0f / (srf * 0.02f));
    block.pumpDecay = static_cast<float>(std::exp(-1.0 / (samplesPerBeat * 0.16)));
    block.recentKickWindow = static_cast<int64_t>(sampleRate * 0.035);
    block.kickRefractory = static_cast<int64_t>(sampleRate * 0.09);
    block.kickDryCoef = 1.0f - std::exp(-1.0f / (srf * 0.0015f));
    repeatGateCoef = 1.0f - std::exp(-1.0f / (srf * 0.004f));
    block.neighbourWindow = static_cast<int64_t>(samplesPerBeat * 0.5);
}

void ChopEngine::triggerChop(const EngineSettings& settings, const BlockValues& block, const ChopEvent* events,
                             int index, double beat)
{
    const ChopEvent& event = events[index];
    const int s = event.shape;

    // "GRANNE": only right after the neighbour (shape 1 listens to shape 4) has chopped.
    if (settings.shapes[s].cond == 9)
    {
        const int neighbour = (s + 3) % 4;
        if (! settings.shapes[neighbour].on || sampleCounter - lastChop[neighbour] > block.neighbourWindow)
            return;
    }

    if (settings.kspar && kickGuardSkipsChop(beat, block))
        return;

    // Linear mode: the first chop of a sample that fires wins, and silences the others.
    if (settings.linjar)
    {
        for (int e = index - 1; e >= 0 && events[e].offset == event.offset; --e)
            if (voices[events[e].shape].lastChopSample == sampleCounter)
                return;
        for (int v = 0; v < 4; ++v)
            if (v != s)
                forceRelease(voices[v]);
    }

    startVoice(s, settings.shapes[s], event.accent);
    voices[s].lastChopSample = sampleCounter;
    lastChop[s] = sampleCounter;
    hitCount[s].fetch_add(1, std::memory_order_relaxed);

    if (chopObserver != nullptr)
        chopObserver(chopObserverContext, s, event.chopIndex, sampleCounter);
}

void ChopEngine::publishBlockEnd()
{
    for (int q = 0; q < 16; ++q)
        publishedKickRow[q].store(kickRow[q], std::memory_order_relaxed);
    kickFlash.store(pumpEnv, std::memory_order_relaxed);
    currentRepeatNote.store(repeatNote, std::memory_order_relaxed);
}
