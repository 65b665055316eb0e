#include "ChopEngine.h"
#include "SampleRateCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// Hostile input straight into the chop engine: non-finite and denormal samples,
// silence, full-scale squares, every block size, sample-rate changes, tempo and
// position jumps on every block and nonsense MIDI. This suite also runs under
// AddressSanitizer and UndefinedBehaviorSanitizer, where a ring index out of range
// or an undefined conversion stops it.
namespace
{
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Every shape on and busy. Variants 0, 1 and 2 between them put all nine effects
// to work; holds and slices stay under half a second at 120 BPM.
EngineSettings heavySettings(int variant)
{
    EngineSettings s;
    static const int sides[] = { 4, 5, 7, 16 };
    static const float lengths[] = { 0.3f, 0.5f, 0.2f, 0.6f };
    static const float tones[] = { 0.0f, 0.5f, 1.0f, 0.7f };
    for (int j = 0; j < 4; ++j)
    {
        auto& shape = s.shapes[j];
        shape.on = true;
        shape.fx = (variant * 4 + j) % 9;
        shape.sides = sides[j];
        shape.rot = 0.05f * (float) j;
        shape.spin = j % 2 == 0 ? 0.5f : -0.5f;
        shape.amt = 1.0f;
        shape.tone = tones[j];
        shape.len = lengths[j];
    }
    s.beatsPerTurn = 4.0;
    s.svang = 0.3f;
    s.kaos = 0.5f;
    s.makro = 1.0f;
    s.linjar = variant % 2 == 1;
    s.loopTurns = 2;
    s.dejavu = 0.7f;
    s.kspar = true;
    s.pump = 0.5f;
    return s;
}

// A kick on every half second over a quiet saw: the detector has something to find.
struct Music
{
    double sampleRate;
    int64_t t = 0;
    float saw = 0;

    float next()
    {
        const double since = std::fmod((double) t++ / sampleRate, 0.5);
        saw += (float) (110.0 / sampleRate);
        if (saw >= 1.0f)
            saw -= 2.0f;
        return (float) (0.9 * std::exp(-since / 0.06) * std::sin(2.0 * 3.141592653589793 * 55.0 * since)) + 0.2f * saw;
    }
};

// One engine with its own host clock, driven in blocks.
struct Session
{
    std::unique_ptr<ChopEngine> engine = std::make_unique<ChopEngine>();
    double sampleRate = 48000.0;
    double bpm = 120.0;
    double ppq = 0.0;
    std::vector<float> left, right;
    std::vector<NoteEvent> notes;

    explicit Session(double rate, int maxBlock = 8192) { prepare(rate, maxBlock); }

    bool prepare(double rate, int maxBlock)
    {
        sampleRate = rate;
        left.assign((size_t) maxBlock, 0.0f);
        right.assign((size_t) maxBlock, 0.0f);
        return engine->prepare(rate, maxBlock);
    }

    // Runs one block whose input comes from fill(i, l, r); the output stays in left/right.
    template <typename Fill>
    void block(const EngineSettings& settings, int n, Fill&& fill)
    {
        if ((size_t) n > left.size())
        {
            left.resize((size_t) n);
            right.resize((size_t) n);
        }
        for (int i = 0; i < n; ++i)
            fill(i, left[(size_t) i], right[(size_t) i]);
        engine->process(settings, bpm, ppq, left.data(), right.data(), n, notes.data(), (int) notes.size());
        notes.clear();
        ppq += (double) n * bpm / 60.0 / sampleRate;
    }

    bool outputFinite(int n) const
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite(left[(size_t) i]) || ! std::isfinite(right[(size_t) i]))
                return false;
        return true;
    }

    float outputPeak(int n) const
    {
        float peak = 0;
        for (int i = 0; i < n; ++i)
            peak = std::max({ peak, std::abs(left[(size_t) i]), std::abs(right[(size_t) i]) });
        return peak;
    }
};

struct HostileInput
{
    const char* name;
    float value;      // the sample value, or 0 for an alternating pattern
    bool alternating; // NaN, +Inf and -Inf in turn
};

class EngineHostileInput : public testing::TestWithParam<std::tuple<HostileInput, int>>
{
};

void PrintTo(const HostileInput& row, std::ostream* os)
{
    *os << row.name;
}

std::string hostileCaseName(const testing::TestParamInfo<EngineHostileInput::ParamType>& row)
{
    return std::string(std::get<0>(row.param).name) + "_Effects" + std::to_string(std::get<1>(row.param));
}

const HostileInput hostileInputs[] = {
    { "NaN", quietNaN, false },
    { "PlusInf", infinity, false },
    { "MinusInf", -infinity, false },
    { "NaNAndInfMixed", 0.0f, true },
    { "Huge", 1.0e30f, false },
};
} // namespace

// Half a second of music, half a second of poison, then music again: from one
// second after the poison ends the output is finite, and the kick detector finds
// kicks again (a NaN must not stay in any filter, comb or follower).
TEST_P(EngineHostileInput, OutputFiniteWithinOneSecondOfCleanInput)
{
    const auto [input, variant] = GetParam();
    const auto settings = heavySettings(variant);
    Session session(48000.0);
    Music music { session.sampleRate };
    const int n = 256;
    const int blocksPerSecond = (int) (session.sampleRate / n);

    auto playMusic = [&](int, float& l, float& r) { l = r = music.next(); };
    int poisonCounter = 0;
    auto poison = [&](int, float& l, float& r) {
        const float alternatives[] = { quietNaN, infinity, -infinity };
        l = input.alternating ? alternatives[poisonCounter++ % 3] : input.value;
        r = input.alternating ? alternatives[poisonCounter % 3] : -input.value;
    };

    for (int b = 0; b < blocksPerSecond / 2; ++b)
        session.block(settings, n, playMusic);
    for (int b = 0; b < blocksPerSecond / 2; ++b)
    {
        session.notes.push_back({ 10, 36 + 2 * (b % 3), 1.0f, b % 20 == 0 });
        session.block(settings, n, poison);
    }
    session.notes.push_back({ 0, 36, 0.0f, false });
    session.notes.push_back({ 0, 38, 0.0f, false });
    session.notes.push_back({ 0, 40, 0.0f, false });

    int lastNonFinite = -1;
    float kickAfterRecovery = 0;
    for (int b = 0; b < 2 * blocksPerSecond; ++b)
    {
        session.block(settings, n, playMusic);
        if (! session.outputFinite(n))
            lastNonFinite = b;
        if (b > blocksPerSecond)
            kickAfterRecovery = std::max(kickAfterRecovery, session.engine->kickFlash.load());
    }
    EXPECT_LT(lastNonFinite, blocksPerSecond) << "non-finite output " << (lastNonFinite + 1) * n
                                              << " samples after the input became finite";
    EXPECT_GT(kickAfterRecovery, 0.5f) << "the kick detector stays deaf after " << input.name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, EngineHostileInput,
                         testing::Combine(testing::ValuesIn(hostileInputs), testing::Values(0, 1, 2)),
                         hostileCaseName);

// Silence in, silence out: from a fresh start nothing rings, hums or drifts, whatever
// the shapes, repeats and kick guard do.
TEST(EngineRobustness, SilenceStaysExactlySilent)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        Session session(44100.0);
        const auto settings = heavySettings(variant);
        for (int b = 0; b < 400; ++b)
        {
            if (b % 40 == 5)
                session.notes.push_back({ 3, 36 + 2 * (b / 40 % 3), 1.0f, true });
            if (b % 40 == 30)
                session.notes.push_back({ 0, 36 + 2 * (b / 40 % 3), 0.0f, false });
            if (b % 7 == 0)
                session.notes.push_back({ 0, 48 + b % 4, 1.0f, true });
            session.block(settings, 331, [](int, float& l, float& r) { l = r = 0.0f; });
            ASSERT_EQ(session.outputPeak(331), 0.0f) << "effect set " << variant << ", block " << b;
        }
    }
}

// Denormal input (the engine itself runs without flush-to-zero here): no crash and
// only finite output of denormal size.
TEST(EngineRobustness, DenormalInputStaysTiny)
{
    Session session(48000.0);
    const auto settings = heavySettings(2);
    const float tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
    for (int b = 0; b < 300; ++b)
    {
        session.block(settings, 160, [&](int i, float& l, float& r) { l = (i % 2 ? tiny : -tiny); r = tiny; });
        ASSERT_TRUE(session.outputFinite(160));
        ASSERT_LT(session.outputPeak(160), 1.0e-30f);
    }
}

// Full-scale square waves through every block size from 1 to 8192: the wet path is
// soft-clipped to 1.2 and every later stage only blends, so at 0 dB the output
// never exceeds 1.2.
TEST(EngineRobustness, FullScaleSquaresAtEveryBlockSizeStayBounded)
{
    for (int variant = 0; variant < 3; ++variant)
    {
        Session session(48000.0);
        const auto settings = heavySettings(variant);
        int64_t t = 0;
        auto square = [&](int, float& l, float& r) {
            l = ((t / 40) % 2) != 0 ? 1.0f : -1.0f;
            r = ((t / 97) % 2) != 0 ? 1.0f : -1.0f;
            ++t;
        };
        int n = 1;
        for (int b = 0; n <= 8192; ++b)
        {
            if (b % 5 == 0)
                session.notes.push_back({ n / 2, 36 + 2 * (b % 3), 1.0f, (b / 5) % 2 == 0 });
            session.block(settings, n, square);
            ASSERT_TRUE(session.outputFinite(n)) << "block size " << n;
            ASSERT_LE(session.outputPeak(n), 1.2f + 1.0e-5f) << "block size " << n << ", effect set " << variant;
            n = n < 64 ? n + 1 : n + n / 7 + 1;
        }
    }
}

// A host that changes sample rate between sessions, from 22050 to 192000 Hz, with
// prepare in between: every session starts clean and plays finite, bounded audio.
TEST(EngineRobustness, SampleRateChangesWithPrepareInBetween)
{
    const double rates[] = { 22050.0, 192000.0, 44100.0, 96000.0, 22050.0, 176400.0, 48000.0, 88200.0, 192000.0 };
    Session session(rates[0]);
    int k = 0;
    for (const double rate : rates)
    {
        session.prepare(rate, 2048);
        Music music { rate };
        const auto settings = heavySettings(k++ % 3);
        const int blocks = (int) (rate * 0.6 / 1024);
        for (int b = 0; b < blocks; ++b)
        {
            if (b == blocks / 3)
                session.notes.push_back({ 100, 38, 1.0f, true });
            if (b == blocks / 2)
                session.notes.push_back({ 0, 38, 0.0f, false });
            session.block(settings, 1024, [&](int, float& l, float& r) { l = r = music.next(); });
            ASSERT_TRUE(session.outputFinite(1024)) << rate << " Hz, block " << b;
            ASSERT_LE(session.outputPeak(1024), 1.2f + 1.0e-5f) << rate << " Hz, block " << b;
        }
    }
}

// Tempo jumps across 20..400 BPM and transport relocations on every block, with
// positions before beat 0 and far into the song, speed and repeat notes held, and
// note events the engine must ignore.
TEST(EngineRobustness, TempoJumpsAndRelocationsEveryBlock)
{
    Session session(48000.0);
    Music music { 48000.0 };
    uint32_t rng = 1;
    auto random = [&rng] {
        rng = rng * 1664525u + 1013904223u;
        return (double) (rng >> 8) / 16777216.0;
    };
    const double positions[] = { -1.0e6, -3.75, 0.0, 1.0e6, 1.0e9, 123.456, 1.0e300, -1.0e300, 4.0e15 };
    for (int b = 0; b < 1500; ++b)
    {
        auto settings = heavySettings(b % 3);
        settings.beatsPerTurn = 2.0 * (double) (1 << (b % 4));
        settings.loopTurns = 1 << (b % 5);
        settings.phraseBars = (b % 5) * 2;
        session.bpm = 20.0 + 380.0 * random();
        session.ppq = positions[b % 9] + random() * 64.0;
        const int n = 1 + (int) (random() * 2047.0);
        session.notes.push_back({ -3, 36 + 2 * (b % 3), 1.0f, b % 4 != 3 });
        session.notes.push_back({ n / 3, 37 + 4 * (b % 2), 1.0f, b % 3 != 0 });
        session.notes.push_back({ n / 2, -5, 1.0f, true });
        session.notes.push_back({ n / 2, 128, 1.0f, true });
        session.notes.push_back({ n / 2, 48 + b % 4, (float) random(), true });
        session.notes.push_back({ n, 39, 1.0f, true });
        session.notes.push_back({ n + 100, 50, 1.0f, true });
        session.block(settings, n, [&](int, float& l, float& r) { l = r = music.next(); });
        ASSERT_TRUE(session.outputFinite(n)) << "block " << b;
        ASSERT_LE(session.outputPeak(n), 1.2f + 1.0e-5f) << "block " << b;
    }
}

namespace
{
using rt::SampleRateCase;

class EngineSampleRate : public testing::TestWithParam<SampleRateCase>
{
};

// Repeats, speed, fill and all four shapes played by hand within one block.
void pressNotes(Session& session, int n, int round)
{
    session.notes.push_back({ 0, 36 + 2 * (round % 3), 1.0f, true });
    session.notes.push_back({ 0, 37 + 4 * (round % 2), 1.0f, true });
    for (int shape = 0; shape < 4; ++shape)
        session.notes.push_back({ shape * n / 4, 48 + shape, 0.9f, true });
    session.notes.push_back({ n / 2, 39, 1.0f, round % 2 == 0 });
    session.notes.push_back({ n - 1, 36 + 2 * ((round + 1) % 3), 0.0f, false });
}
} // namespace

// A prepared, playing engine is prepared again at the row's rate, then runs blocks of 1
// and 512 samples with every effect, the beat repeats and the slowest and fastest tempo,
// where the slices, holds and loops are longest and shortest. A rate the engine cannot
// serve leaves it unprepared and the audio exactly as it came; a usable one plays finite,
// bounded audio without a read outside a buffer. Either way a 48 kHz prepare after it
// plays exactly as a fresh engine.
TEST_P(EngineSampleRate, RefusedOrPlayedThenAUsablePrepareStartsAfresh)
{
    const SampleRateCase& row = GetParam();
    Session session(48000.0, 512);
    Music music { 48000.0 };
    for (int b = 0; b < 40; ++b)
        session.block(heavySettings(b % 3), 512, [&](int, float& l, float& r) { l = r = music.next(); });

    EXPECT_EQ(session.prepare(row.rate, 512), row.usable);
    int round = 0;
    for (int variant = 0; variant < 3; ++variant)
        for (const double bpm : { 20.0, 120.0, 400.0 })
            for (const int n : { 1, 512, 1, 512, 512 })
            {
                session.bpm = bpm;
                session.ppq = 0.37 * round;
                pressNotes(session, n, round++);
                std::vector<float> inL, inR;
                session.block(heavySettings(variant), n, [&](int, float& l, float& r) {
                    l = music.next();
                    r = -0.5f * l;
                    inL.push_back(l);
                    inR.push_back(r);
                });

                const auto context = std::string(row.name) + ", effect set " + std::to_string(variant) + ", " +
                                     std::to_string((int) bpm) + " BPM, block of " + std::to_string(n);
                if (! row.usable)
                {
                    ASSERT_EQ(std::memcmp(session.left.data(), inL.data(), sizeof(float) * (size_t) n), 0) << context;
                    ASSERT_EQ(std::memcmp(session.right.data(), inR.data(), sizeof(float) * (size_t) n), 0) << context;
                    continue;
                }
                ASSERT_TRUE(session.outputFinite(n)) << context;
                ASSERT_LE(session.outputPeak(n), 1.2f + 1.0e-5f) << context;
                if (n == 512)
                {
                    float difference = 0;
                    for (int i = 0; i < n; ++i)
                        difference = std::max(difference, std::abs(session.left[(size_t) i] - inL[(size_t) i]));
                    EXPECT_GT(difference, 1.0e-3f) << context << ": the effect does not play";
                }
            }

    ASSERT_TRUE(session.prepare(48000.0, 512));
    Session fresh(48000.0, 512);
    session.bpm = fresh.bpm = 120.0;
    session.ppq = fresh.ppq = 3.25;
    Music a { 48000.0 }, b { 48000.0 };
    static const int sizes[] = { 512, 1, 77, 512, 300 };
    for (int block = 0; block < 150; ++block)
    {
        const int n = sizes[block % 5];
        const auto settings = heavySettings(block / 50);
        if (block % 9 == 0)
        {
            pressNotes(session, n, block);
            pressNotes(fresh, n, block);
        }
        session.block(settings, n, [&](int, float& l, float& r) { l = r = a.next(); });
        fresh.block(settings, n, [&](int, float& l, float& r) { l = r = b.next(); });
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ(session.left[(size_t) i], fresh.left[(size_t) i]) << "block " << block << ", sample " << i;
            ASSERT_EQ(session.right[(size_t) i], fresh.right[(size_t) i]) << "block " << block << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineSampleRate, testing::ValuesIn(rt::sampleRateCases),
                         [](const testing::TestParamInfo<SampleRateCase>& row) { return std::string(row.param.name); });
