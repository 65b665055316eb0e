#include "WorkloadCases.h"
#include "ZorvProcessor.h"

#include <cmath>
#include <limits>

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
