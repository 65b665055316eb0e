// Reads what the recorder took from the standalone program's JACK output and
// decides whether it is the sine source chopped by factory preset 0 at 120 BPM.
//
//   standalone_analyse <recording> <sine period> <sine amplitude> <bpm> <JACK period>
//
// The sine is a function of the JACK frame clock (tools/jackclients), so the
// input behind every recorded sample is known exactly. Checked: the output is
// neither silence nor a copy of the input; its departures from the input come
// back after exactly two turns of one bar at the given tempo (the pattern of
// preset 0); and it is, sample for sample, what a fresh processor (which starts
// on preset 0 and, with no host transport, runs at 120 BPM) makes of the same
// input in the same blocks. Exit status 0 when all of that holds, 1 otherwise;
// every figure is printed.

#include "ZorvProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
struct Recording
{
    uint32_t sampleRate = 0;
    uint64_t firstFrame = 0;
    std::vector<float> left, right;
};

bool readRecording(const char* path, Recording& rec)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    uint32_t head[4] {};
    uint64_t where[2] {};
    bool ok = std::fread(head, sizeof head, 1, f) == 1 && std::fread(where, sizeof where, 1, f) == 1
              && head[0] == 0x4345525Au && head[2] == 2 && where[1] < (uint64_t(1) << 28);
    if (ok)
    {
        std::vector<float> frames(static_cast<size_t>(where[1]) * 2);
        ok = std::fread(frames.data(), sizeof(float) * 2, where[1], f) == where[1];
        rec.sampleRate = head[1];
        rec.firstFrame = where[0];
        for (size_t i = 0; i < where[1]; ++i)
        {
            rec.left.push_back(frames[2 * i]);
            rec.right.push_back(frames[2 * i + 1]);
        }
    }
    std::fclose(f);
    return ok;
}

int failures = 0;

void check(bool ok, const char* what)
{
    std::printf("%s  %s\n", ok ? "ok  " : "FAIL", what);
    if (! ok)
        ++failures;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s <recording> <sine period> <sine amplitude> <bpm> <JACK period>\n", argv[0]);
        return 2;
    }
    const auto period = static_cast<int64_t>(std::strtoul(argv[2], nullptr, 10));
    const double amplitude = std::strtod(argv[3], nullptr);
    const double bpm = std::strtod(argv[4], nullptr);
    const auto blockSize = static_cast<int>(std::strtoul(argv[5], nullptr, 10));

    Recording rec;
    if (! readRecording(argv[1], rec) || period < 2 || blockSize < 16 || rec.left.size() < 4 * static_cast<size_t>(blockSize))
    {
        std::fprintf(stderr, "standalone_analyse: cannot read a recording from %s\n", argv[1]);
        return 2;
    }
    const auto count = static_cast<int64_t>(rec.left.size());
    const double sr = rec.sampleRate;
    std::printf("recording: %lld frames at %u Hz (%.2f s), first frame %llu\n", static_cast<long long>(count),
                rec.sampleRate, static_cast<double>(count) / sr, static_cast<unsigned long long>(rec.firstFrame));

    // What the source played at recording frame n: the same expression as the source's table.
    std::vector<float> table(static_cast<size_t>(period));
    for (int64_t n = 0; n < period; ++n)
        table[static_cast<size_t>(n)] =
            static_cast<float>(amplitude * std::sin(2.0 * M_PI * static_cast<double>(n) / static_cast<double>(period)));
    const auto input = [&](int64_t n)
    {
        const auto frame = static_cast<int64_t>(rec.firstFrame) + n;
        return table[static_cast<size_t>(((frame % period) + period) % period)];
    };

    // The program's first blocks run with the input muted until the standalone client
    // has unmuted it (asynchronously); before its first block its ports already carry
    // silence. Both show as the recording's leading silent blocks.
    int64_t silentBlocks = 0;
    const auto silent = [](float v) { return v == 0.0f; };
    while ((silentBlocks + 1) * blockSize <= count
           && std::all_of(rec.left.begin() + silentBlocks * blockSize, rec.left.begin() + (silentBlocks + 1) * blockSize,
                          silent))
        ++silentBlocks;

    // A fresh processor given the same input in the same blocks. The program's block b
    // took its input from recording frames (start + b) * blockSize - latency onwards
    // and its output lies at (start + b) * blockSize; a block that began in the
    // silence had its input muted. Returns the largest difference and the preset.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto render = [&](int64_t start, int64_t latency, int64_t compareUpTo)
    {
        ZorvProcessor model;
        model.setPlayConfigDetails(2, 2, sr, blockSize);
        model.prepareToPlay(sr, blockSize);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        double worst = 0;
        for (int64_t b = 0; (start + b) * blockSize < compareUpTo; ++b)
        {
            const int64_t first = (start + b) * blockSize;
            const bool muted = start + b < silentBlocks;
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = muted ? 0.0f : input(first + i - latency);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            model.processBlock(buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                const int64_t n = first + i;
                if (n < 0 || n >= count)
                    continue;
                const auto at = static_cast<size_t>(n);
                worst = std::max({ worst, static_cast<double>(std::abs(buffer.getSample(0, i) - rec.left[at])),
                                   static_cast<double>(std::abs(buffer.getSample(1, i) - rec.right[at])) });
            }
        }
        return std::make_pair(worst, model.currentPreset.load());
    };

    int64_t start = 0, latency = 0;
    double bestWorst = 1e9;
    // Long enough to take in the first second after the silence, where the first chops lie.
    const auto searchSpan = std::min<int64_t>(count, silentBlocks * blockSize + static_cast<int64_t>(sr));
    for (int64_t l = 0; l <= 2 * blockSize; l += blockSize)
        for (int64_t s = -8; s <= silentBlocks; ++s)
        {
            const double worst = render(s, l, searchSpan).first;
            if (worst < bestWorst)
            {
                bestWorst = worst;
                start = s;
                latency = l;
            }
        }
    const auto [worst, preset] = render(start, latency, count);

    // Departures from the input, from the first block that had it.
    double inEnergy = 0, outEnergy = 0, maxDeparture = 0;
    const int64_t from = std::max<int64_t>(silentBlocks * blockSize, 0);
    std::vector<float> departure(static_cast<size_t>(count), 0.0f);
    for (int64_t n = from; n < count; ++n)
    {
        const float x = input(n - latency);
        const auto i = static_cast<size_t>(n);
        departure[i] = std::max(std::abs(rec.left[i] - x), std::abs(rec.right[i] - x));
        inEnergy += static_cast<double>(x) * x;
        outEnergy += static_cast<double>(rec.left[i]) * rec.left[i];
        maxDeparture = std::max(maxDeparture, static_cast<double>(departure[i]));
    }
    const double level = inEnergy > 0 ? std::sqrt(outEnergy / inEnergy) : 0.0;

    // The departure envelope over one sine period, against itself two turns of one
    // bar later: preset 0's pattern repeats after two turns, since the groove
    // alternates with the parity of the chop index and shape 1 has five corners.
    std::vector<float> env(static_cast<size_t>(count), 0.0f);
    for (int64_t n = from; n + period <= count; ++n)
        env[static_cast<size_t>(n)] = *std::max_element(departure.begin() + n, departure.begin() + n + period);
    const auto patternPeriod = static_cast<int64_t>(std::llround(2.0 * 4.0 * 60.0 / bpm * sr));
    double diff = 0, sum = 0;
    for (int64_t n = from; n + patternPeriod + period < count; ++n)
    {
        diff += std::abs(env[static_cast<size_t>(n)] - env[static_cast<size_t>(n + patternPeriod)]);
        sum += env[static_cast<size_t>(n)];
    }
    const double mismatch = sum > 0 ? diff / sum : 1.0;

    std::printf("leading silent blocks %lld; the program's first block at recording block %lld, latency %lld samples\n"
                "output/input rms %.3f, largest departure from the input %.3f (amplitude %.3f)\n"
                "departure envelope against itself %lld samples later: mismatch %.3f\n"
                "largest difference from a fresh processor over the whole recording: %.3g\n",
                static_cast<long long>(silentBlocks), static_cast<long long>(start), static_cast<long long>(latency),
                level, maxDeparture, amplitude, static_cast<long long>(patternPeriod), mismatch, worst);

    check(level > 0.3, "the output is not silence");
    check(maxDeparture > 0.2 * amplitude, "the output is not a copy of the input");
    check(count - from >= patternPeriod * 5 / 4 && mismatch < 0.25,
          "the departures repeat every two turns of one bar at the given tempo");
    check(preset == 0, "a fresh processor plays factory preset 0");
    check(worst < 1e-6 && count - from >= patternPeriod * 5 / 4,
          "the recording is, sample for sample, what a fresh processor makes of the sine");
    return failures == 0 ? 0 : 1;
}
