#include "SampleRateCases.h"
#include "WorkloadCases.h"
#include "ZorvProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>

#include <sys/resource.h>

// Hostile hosts through the real processor: nonsense from the play head, poisoned
// and denormal input, sample-rate and block-size changes with prepareToPlay in
// between, mono buses, and tempo and position jumps on every block.
namespace
{
constexpr double dnan = std::numeric_limits<double>::quiet_NaN();
constexpr double dinf = std::numeric_limits<double>::infinity();

// A processor prepared for a host, with the busy settings and a play head.
struct Host
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor = rt::makeProcessor();
    ZorvProcessor& zorv = dynamic_cast<ZorvProcessor&>(*processor);
    rt::TestPlayHead playHead;
    rt::ParameterSetter params { *processor };
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate = 48000.0;
    int channels = 2;

    Host(double rate, int maxBlock, bool mono = false, int settingsPhase = 0)
    {
        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add(juce::AudioChannelSet::mono());
            layout.outputBuses.add(juce::AudioChannelSet::mono());
            EXPECT_TRUE(processor->setBusesLayout(layout));
            channels = 1;
        }
        rt::applyBusySettings(params, settingsPhase);
        processor->setPlayHead(&playHead);
        prepare(rate, maxBlock);
    }

    ~Host() { processor->setPlayHead(nullptr); }

    void prepare(double rate, int maxBlock)
    {
        sampleRate = rate;
        processor->setRateAndBufferSizeDetails(rate, maxBlock);
        processor->prepareToPlay(rate, maxBlock);
        buffer.setSize(channels, maxBlock);
    }

    // One block of n samples from fill(i, l, r); the host position then moves on by n.
    template <typename Fill>
    void block(int n, Fill&& fill)
    {
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            fill(i, l, r);
            buffer.setSample(0, i, channels == 1 ? (l + r) * 0.5f : l);
            if (channels == 2)
                buffer.setSample(1, i, r);
        }
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), channels, n);
        processor->processBlock(view, midi);
        midi.clear();
        if (playHead.playing && std::isfinite(playHead.ppq) && std::isfinite(playHead.bpm))
            playHead.ppq += (double) n * playHead.bpm / 60.0 / sampleRate;
    }

    bool finite(int n) const
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite(buffer.getSample(c, i)))
                    return false;
        return true;
    }

    int totalHits() const
    {
        int sum = 0;
        for (auto& h : zorv.chopEngine.hitCount)
            sum += h.load();
        return sum;
    }
};

struct PlayHeadCase
{
    const char* name;
    double bpm;
    double ppq;
    double expectedBpm; // what the engine is given; NaN: anything within 20..400
};

// Non-finite values are treated as absent (the tempo falls back to 120 and the
// position to the processor's own), out-of-range tempi are clamped.
const PlayHeadCase playHeadCases[] = {
    { "TempoNaN", dnan, 8.0, 120.0 },
    { "TempoPlusInf", dinf, 8.0, 120.0 },
    { "TempoMinusInf", -dinf, 8.0, 120.0 },
    { "TempoHuge", 1.0e300, 8.0, 400.0 },
    { "TempoHugeNegative", -1.0e300, 8.0, 20.0 },
    { "TempoZero", 0.0, 8.0, 20.0 },
    { "TempoDenormal", 4.9e-324, 8.0, 20.0 },
    { "PositionNaN", 120.0, dnan, 120.0 },
    { "PositionPlusInf", 120.0, dinf, 120.0 },
    { "PositionMinusInf", 120.0, -dinf, 120.0 },
    { "PositionHuge", 120.0, 1.0e300, 120.0 },
    { "PositionHugeNegative", 120.0, -1.0e300, 120.0 },
    { "PositionFarOut", 120.0, 4.0e15, 120.0 },
    { "BothNaN", dnan, dnan, 120.0 },
};

class ProcessorPlayHead : public testing::TestWithParam<PlayHeadCase>
{
};

void PrintTo(const PlayHeadCase& row, std::ostream* os)
{
    *os << row.name;
}

std::string playHeadCaseName(const testing::TestParamInfo<PlayHeadCase>& row)
{
    return row.param.name;
}

void playMusic(rt::MusicSource& music, float& l, float& r) { music.next(l, r); }
} // namespace

// A second of nonsense from the play head, then a sane host again: the output stays
// finite, the clock the engine publishes stays finite, and chops fire again after.
TEST_P(ProcessorPlayHead, NonsenseIsTreatedAsAbsentOrClamped)
{
    const auto& row = GetParam();
    Host host(48000.0, 512);
    rt::MusicSource music { 48000.0 };
    auto fill = [&](int, float& l, float& r) { playMusic(music, l, r); };

    host.playHead.ppq = 4.0;
    for (int b = 0; b < 50; ++b)
        host.block(512, fill);

    host.playHead.bpm = row.bpm;
    host.playHead.ppq = row.ppq;
    for (int b = 0; b < 94; ++b)
    {
        host.midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 4, 0.8f), 7);
        host.block(512, fill);
        ASSERT_TRUE(host.finite(512)) << "block " << b;
        const double published = host.zorv.chopEngine.bpm.load();
        if (std::isnan(row.expectedBpm))
            EXPECT_TRUE(published >= 20.0 && published <= 400.0) << published;
        else
            ASSERT_EQ(published, row.expectedBpm);
        ASSERT_TRUE(std::isfinite(host.zorv.chopEngine.turnPosition.load()));
    }

    host.playHead.bpm = 120.0;
    host.playHead.ppq = 64.0;
    const int hitsBefore = host.totalHits();
    for (int b = 0; b < 94; ++b)
    {
        host.block(512, fill);
        ASSERT_TRUE(host.finite(512)) << "block " << b << " after the host came back";
    }
    EXPECT_GT(host.totalHits(), hitsBefore + 10) << "no chops once the host is sane again";
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcessorPlayHead, testing::ValuesIn(playHeadCases),
                         playHeadCaseName);

// Poisoned input through processBlock, stereo and mono: finite output again within
// one second of finite input. Denormal input never reaches the output as anything
// but silence-sized values.
TEST(ProcessorRobustness, PoisonedAndDenormalInputRecover)
{
    struct Row
    {
        const char* name;
        float value;
        bool mono;
    };
    const Row rows[] = {
        { "NaN stereo", std::numeric_limits<float>::quiet_NaN(), false },
        { "+Inf mono", std::numeric_limits<float>::infinity(), true },
        { "-Inf stereo", -std::numeric_limits<float>::infinity(), false },
        { "denormal mono", std::numeric_limits<float>::denorm_min() * 64.0f, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (int phase = 0; phase < 3; ++phase)
        {
            Host host(44100.0, 441, row.mono, phase);
            rt::MusicSource music { 44100.0 };
            auto fill = [&](int, float& l, float& r) { playMusic(music, l, r); };
            for (int b = 0; b < 50; ++b)
                host.block(441, fill);
            for (int b = 0; b < 50; ++b)
                host.block(441, [&](int, float& l, float& r) { l = r = row.value; });
            int lastNonFinite = -1;
            for (int b = 0; b < 200; ++b)
            {
                host.block(441, fill);
                if (! host.finite(441))
                    lastNonFinite = b;
            }
            EXPECT_LT(lastNonFinite, 100) << "settings phase " << phase;
        }
    }
}

// A host that re-prepares at every rate from 22050 to 192000 Hz and then calls with
// every block size from 1 to its maximum of 8192, in stereo and mono, while the
// tempo jumps and the transport relocates on every block.
TEST(ProcessorRobustness, RateBlockSizeTempoAndPositionChanges)
{
    const double rates[] = { 22050.0, 192000.0, 44100.0, 96000.0, 48000.0, 176400.0, 88200.0, 22050.0 };
    for (const bool mono : { false, true })
    {
        Host host(rates[0], 8192, mono, mono ? 3 : 1);
        uint32_t rng = mono ? 7u : 3u;
        auto random = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            return (double) (rng >> 8) / 16777216.0;
        };
        for (const double rate : rates)
        {
            host.prepare(rate, 8192);
            rt::MusicSource music { rate };
            auto fill = [&](int, float& l, float& r) { playMusic(music, l, r); };
            for (int n = 1; n <= 8192; n = n < 32 ? n + 1 : n * 2 - 1)
            {
                host.playHead.bpm = 10.0 + 500.0 * random();
                host.playHead.ppq = (random() - 0.3) * 1000.0;
                host.playHead.playing = random() > 0.2;
                host.midi.addEvent(juce::MidiMessage::noteOn(1, 36 + (n % 6), 1.0f), 0);
                host.midi.addEvent(juce::MidiMessage::noteOff(1, 36 + ((n + 3) % 6)), n - 1);
                host.block(n, fill);
                ASSERT_TRUE(host.finite(n)) << rate << " Hz, block size " << n << (mono ? ", mono" : "");
            }
        }
    }
}

namespace
{
using rt::SampleRateCase;

class ProcessorSampleRate : public testing::TestWithParam<std::tuple<SampleRateCase, bool>>
{
};


std::string sampleRateCaseName(const testing::TestParamInfo<ProcessorSampleRate::ParamType>& row)
{
    return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) ? "_Mono" : "_Stereo");
}

// Music with a denormal every 97 samples: flush-to-zero arithmetic on the way through
// (a mono fold, say) would change those, so "left alone" means not even that.
void fillWithDenormals(juce::AudioBuffer<float>& buffer, int n, rt::MusicSource& music)
{
    for (int i = 0; i < n; ++i)
    {
        float l, r;
        music.next(l, r);
        if (i % 97 == 3)
            l = r = std::numeric_limits<float>::denorm_min() * 5.0f;
        buffer.setSample(0, i, buffer.getNumChannels() == 1 ? (l + r) * 0.5f : l);
        if (buffer.getNumChannels() > 1)
            buffer.setSample(1, i, r);
    }
}

// Beat repeats, speed, fill and every shape played by hand, pressed and released in one block.
void addNotes(juce::MidiBuffer& midi, int n, int round)
{
    midi.addEvent(juce::MidiMessage::noteOn(1, 36 + 2 * (round % 3), 1.0f), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 37 + 4 * (round % 2), 1.0f), 0);
    for (int shape = 0; shape < 4; ++shape)
        midi.addEvent(juce::MidiMessage::noteOn(1, 48 + shape, 0.9f), shape * n / 4);
    midi.addEvent(juce::MidiMessage::noteOn(1, 39, 1.0f), n / 2);
    midi.addEvent(juce::MidiMessage::noteOff(1, 36 + 2 * ((round + 1) % 3)), n - 1);
}
} // namespace

// A prepared, playing processor is prepared again at the row's rate and gets blocks of 1
// and 512 samples with MIDI while every effect is set in turn. A rate it cannot serve
// leaves it unprepared: the audio and the MIDI pass exactly as they came and the wheel's
// own position stands still. Whatever the row, a 48 kHz prepare after it plays exactly as
// a fresh processor does.
TEST_P(ProcessorSampleRate, RefusedOrPlayedThenAUsablePrepareStartsAfresh)
{
    const auto [row, mono] = GetParam();
    Host host(48000.0, 512, mono, 2);
    rt::MusicSource music { 48000.0 };
    for (int b = 0; b < 20; ++b)
        host.block(512, [&](int, float& l, float& r) { playMusic(music, l, r); });

    ASSERT_NO_THROW(host.prepare(row.rate, 512));
    host.playHead.playing = false; // stopped: the processor's own position would run on
    const double ppqBefore = host.zorv.freeRunPpq;
    int round = 0;
    for (int phase = 0; phase < 3; ++phase)
    {
        rt::applyBusySettings(host.params, phase);
        for (const int n : { 1, 512, 1, 512 })
        {
            juce::AudioBuffer<float> block(host.channels, n);
            fillWithDenormals(block, n, music);
            const juce::AudioBuffer<float> input(block);
            juce::MidiBuffer midi;
            addNotes(midi, n, round++);
            const int events = midi.getNumEvents();

            ASSERT_NO_THROW(host.processor->processBlock(block, midi));

            const auto context = std::string(row.name) + ", phase " + std::to_string(phase) + ", block of " +
                                 std::to_string(n);
            float difference = 0;
            for (int c = 0; c < host.channels; ++c)
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE(std::isfinite(block.getSample(c, i))) << context;
                    difference = std::max(difference, std::abs(block.getSample(c, i) - input.getSample(c, i)));
                    if (! row.usable)
                    {
                        ASSERT_EQ(std::memcmp(block.getReadPointer(c, i), input.getReadPointer(c, i), sizeof(float)),
                                  0)
                            << context << ": sample " << i << " of channel " << c << " was touched";
                    }
                }
            if (! row.usable)
            {
                EXPECT_EQ(midi.getNumEvents(), events) << context;
            }
            else if (n == 512)
            {
                EXPECT_GT(difference, 1.0e-3f) << context << ": the effect does not play";
            }
        }
    }
    if (! row.usable)
    {
        EXPECT_EQ(host.zorv.freeRunPpq, ppqBefore);
    }

    // Prepared again at 48 kHz, it plays exactly as a fresh processor with the same settings.
    host.prepare(48000.0, 512);
    Host fresh(48000.0, 512, mono, 2);
    for (auto* playHead : { &host.playHead, &fresh.playHead })
    {
        playHead->playing = true;
        playHead->bpm = 120.0;
        playHead->ppq = 7.5;
    }
    rt::MusicSource musicA { 48000.0 }, musicB { 48000.0 };
    for (int b = 0; b < 60; ++b)
    {
        if (b % 5 == 0)
        {
            host.midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 4, 1.0f), b);
            fresh.midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 4, 1.0f), b);
        }
        if (b == 20 || b == 40)
        {
            host.midi.addEvent(juce::MidiMessage::noteOn(1, 38, 1.0f), 100);
            fresh.midi.addEvent(juce::MidiMessage::noteOn(1, 38, 1.0f), 100);
        }
        const int n = b % 3 == 0 ? 1 : 512;
        host.block(n, [&](int, float& l, float& r) { playMusic(musicA, l, r); });
        fresh.block(n, [&](int, float& l, float& r) { playMusic(musicB, l, r); });
        for (int c = 0; c < host.channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(host.buffer.getSample(c, i), fresh.buffer.getSample(c, i))
                    << "block " << b << ", sample " << i << ", channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ProcessorSampleRate,
                         testing::Combine(testing::ValuesIn(rt::sampleRateCases), testing::Bool()), sampleRateCaseName);

namespace
{
// Lowers this process's address-space limit to what it maps now plus some headroom, so that
// a large allocation fails as it would on a host out of memory; the old limit comes back after.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(size_t headroom)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        size_t mappedKiB = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                mappedKiB = (size_t) std::strtoull(line.c_str() + 7, nullptr, 10);
        if (mappedKiB == 0 || getrlimit(RLIMIT_AS, &previous) != 0)
            return;
        rlimit lowered = previous;
        lowered.rlim_cur = (rlim_t) (mappedKiB * 1024 + headroom);
        active = previous.rlim_max == RLIM_INFINITY || lowered.rlim_cur <= previous.rlim_max;
        active = active && setrlimit(RLIMIT_AS, &lowered) == 0;
    }

    ~AddressSpaceLimit()
    {
        if (active)
            setrlimit(RLIMIT_AS, &previous);
    }

    bool active = false;

private:
    rlimit previous {};
};
} // namespace

// Buffers that a prepare cannot have: the engine's rings for 2 MHz in one row (128 MB, the
// second of the four rings fails), the mono scratch of a 2^28-sample block in the other
// (1 GB, after the engine's rings succeeded). No exception leaves prepareToPlay, the
// processor is left unprepared and passes the audio exactly, and once memory is there
// again a prepare plays as before.
TEST(ProcessorRobustness, AllocationFailureInPrepareLeavesItUnprepared)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator does not take a limited address space";
#endif
    struct Row
    {
        const char* name;
        double rate;
        int maxBlock;
    };
    const Row rows[] = {
        { "the engine's rings", 2.0e6, 512 },
        { "the mono scratch", 48000.0, 1 << 28 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Host host(48000.0, 512, true);
        rt::MusicSource music { 48000.0 };
        auto fill = [&](int, float& l, float& r) { playMusic(music, l, r); };
        for (int b = 0; b < 20; ++b)
            host.block(512, fill);

        {
            AddressSpaceLimit limit(48u << 20);
            ASSERT_TRUE(limit.active);
            host.processor->setRateAndBufferSizeDetails(row.rate, row.maxBlock);
            EXPECT_NO_THROW(host.processor->prepareToPlay(row.rate, row.maxBlock));
        }

        for (int b = 0; b < 4; ++b)
        {
            juce::AudioBuffer<float> block(1, 512);
            fillWithDenormals(block, 512, music);
            const juce::AudioBuffer<float> input(block);
            juce::MidiBuffer midi;
            addNotes(midi, 512, b);
            host.processor->processBlock(block, midi);
            ASSERT_EQ(std::memcmp(block.getReadPointer(0), input.getReadPointer(0), 512 * sizeof(float)), 0)
                << "block " << b << " was touched";
        }

        host.prepare(48000.0, 512);
        float difference = 0;
        for (int b = 0; b < 20; ++b)
        {
            juce::AudioBuffer<float> input(1, 512);
            host.midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 4, 1.0f), 0);
            host.block(512, [&](int i, float& l, float& r) {
                playMusic(music, l, r);
                input.setSample(0, i, (l + r) * 0.5f);
            });
            for (int i = 0; i < 512; ++i)
                difference = std::max(difference, std::abs(host.buffer.getSample(0, i) - input.getSample(0, i)));
            ASSERT_TRUE(host.finite(512));
        }
        EXPECT_GT(difference, 1.0e-3f) << "no effect plays after the failed prepare";
    }
}
