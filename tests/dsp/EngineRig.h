#pragma once

#include "ChopEngine.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr double twoPi = 6.283185307179586;

// A test input whose every sample differs from its neighbours, so a moved or repeated
// stretch shows.
inline float distinctSignal(int64_t t)
{
    return (float)(0.4 * std::sin((double)t * 0.0123) + 0.2 * std::sin((double)t * 0.0411));
}

// A prepared engine with a host clock that runs on exactly as the engine's own block
// end does, so consecutive blocks meet without a seam. Input comes from a function of
// the absolute sample index; every output sample is kept.
struct EngineRig
{
    std::unique_ptr<ChopEngine> engine = std::make_unique<ChopEngine>();
    double sampleRate;
    double tempo;
    double ppq;
    EngineSettings settings;
    std::function<float(int64_t)> input = [](int64_t) { return 0.0f; };
    int64_t samplesDone = 0;
    std::vector<float> outL, outR; // everything played so far
    std::vector<float> inL;        // what went in

    explicit EngineRig(double rate = 44100.0, double bpm = 120.0, double startPpq = 0.0)
        : sampleRate(rate), tempo(bpm), ppq(startPpq)
    {
        engine->prepare(rate, 8192);
        settings = quietSettings();
    }

    // Every shape off, no chaos: nothing sounds unless a test asks for it.
    static EngineSettings quietSettings()
    {
        EngineSettings s;
        s.makro = 0.6f; // depth equals the shape's amount, chaos stays 0
        s.loopTurns = 0;
        return s;
    }

    double beatsPerSample() const { return tempo / 60.0 / sampleRate; }

    void block(int n, std::vector<NoteEvent> notes = {})
    {
        std::vector<float> l((size_t)n), r((size_t)n);
        for (int i = 0; i < n; ++i)
            l[(size_t)i] = r[(size_t)i] = input(samplesDone + i);
        inL.insert(inL.end(), l.begin(), l.end());
        engine->process(settings, tempo, ppq, l.data(), r.data(), n, notes.data(), (int)notes.size());
        outL.insert(outL.end(), l.begin(), l.end());
        outR.insert(outR.end(), r.begin(), r.end());
        samplesDone += n;
        ppq = n * beatsPerSample() + ppq;
    }

    // Runs `total` samples in blocks of `n`.
    void run(int64_t total, int n = 512)
    {
        while (total > 0)
        {
            const int m = (int)std::min<int64_t>(n, total);
            block(m);
            total -= m;
        }
    }

    // A note at the start of the next block.
    void note(int number, bool on, float velocity = 1.0f, int n = 1) { block(n, {{0, number, velocity, on}}); }
};

// Every scheduled chop that fires, as (shape, chop index, sample counter).
struct ChopLog
{
    struct Entry
    {
        int shape;
        int64_t k;
        int64_t sample;
    };
    std::vector<Entry> entries;

    void attach(ChopEngine& engine)
    {
        engine.chopObserver = [](void* self, int shape, int64_t k, int64_t sample) {
            static_cast<ChopLog*>(self)->entries.push_back({shape, k, sample});
        };
        engine.chopObserverContext = this;
    }

    int count(int shape) const
    {
        int c = 0;
        for (const auto& e : entries)
            c += e.shape == shape ? 1 : 0;
        return c;
    }
};
