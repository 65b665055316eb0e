/*
 * Tests readSettings, which turns raw parameter values into the EngineSettings the engine reads.
 * The tests cover the defaults it yields, how it rounds, truncates and clamps raw values that no
 * parameter range would allow, the decibel-to-linear output gain, and that each shape reads its
 * own parameters. Each test starts from DefaultsProcessor, which moves every parameter to its
 * layout default. It then stores raw values straight into the parameter tree and reads the
 * settings back.
 */
#include "ZorvProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A processor whose parameters stand at their layout defaults, not at preset 0.
struct DefaultsProcessor : ZorvProcessor
{
    DefaultsProcessor()
    {
        // setValueNotifyingHost takes normalised values, and getDefaultValue is normalised as
        // well, so each parameter lands on its layout default.
        for (auto* p : getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
    }

    // Writes a raw value as no parameter could, to reach readSettings' own clamps.
    void setRaw (const char* id, float value) { parameterTree.getRawParameterValue (id)->store (value); }
};
} // namespace

TEST (Settings, DefaultsReadAsTheEngineExpects)
{
    DefaultsProcessor processor;
    const auto s = processor.readSettings();

    // By default shapes 0 and 1 are on and shapes 2 and 3 are off, each with its own effect and
    // corner count.
    const bool on[4] = {true, true, false, false};
    const int fx[4] = {0, 2, 3, 4};
    const int sides[4] = {4, 3, 5, 7};
    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE (j);
        const auto& shape = s.shapes[j];
        EXPECT_EQ (shape.on, on[j]);
        EXPECT_EQ (shape.fx, fx[j]);
        EXPECT_EQ (shape.cond, 0);
        EXPECT_EQ (shape.sides, sides[j]);
        EXPECT_EQ (shape.rot, 0.0f);
        EXPECT_EQ (shape.spin, 0.0f);
        EXPECT_FLOAT_EQ (shape.amt, 0.8f);
        EXPECT_FLOAT_EQ (shape.tone, 0.5f);
        EXPECT_FLOAT_EQ (shape.len, 0.35f);
    }
    EXPECT_EQ (s.beatsPerTurn, 4.0);
    EXPECT_EQ (s.svang, 0.0f);
    EXPECT_EQ (s.kaos, 0.0f);
    EXPECT_FLOAT_EQ (s.makro, 0.5f);
    EXPECT_FALSE (s.linjar);
    EXPECT_EQ (s.loopTurns, 2);
    EXPECT_EQ (s.dejavu, 0.0f);
    EXPECT_FALSE (s.fyll);
    EXPECT_EQ (s.phraseBars, 0);
    EXPECT_FALSE (s.kspar);
    EXPECT_EQ (s.pump, 0.0f);
    EXPECT_EQ (s.mix, 1.0f);
    EXPECT_EQ (s.outGain, 1.0f);
}

TEST (Settings, RawValuesAreConvertedAndClamped)
{
    struct Case
    {
        const char* id;
        float raw;
        int expected;
        int (*field) (const EngineSettings&);
    };
    const auto sides = [] (const EngineSettings& s) { return s.shapes[1].sides; };
    const auto fx = [] (const EngineSettings& s) { return s.shapes[2].fx; };
    const auto cond = [] (const EngineSettings& s) { return s.shapes[3].cond; };
    const auto on = [] (const EngineSettings& s) { return static_cast<int> (s.shapes[0].on); };
    const auto kspar = [] (const EngineSettings& s) { return static_cast<int> (s.kspar); };
    const auto beats = [] (const EngineSettings& s) { return static_cast<int> (s.beatsPerTurn); };
    const auto loop = [] (const EngineSettings& s) { return s.loopTurns; };
    const auto bars = [] (const EngineSettings& s) { return s.phraseBars; };
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Corner counts are rounded to the nearest integer and held within 1 to 16. Effect indices are
    // truncated and capped at 8, and a NaN condition reads as 0. A shape is on only above 0.5. For
    // takt, loop and zorvfyll, indices map to table values, with out-of-range indices held at the
    // ends: takt 0 gives 2, while 3 and 7 both give 16.
    const Case cases[] = {
        {"l2_sides", 2.5f, 3, sides},   {"l2_sides", 3.5f, 4, sides},  {"l2_sides", 0.4f, 1, sides},
        {"l2_sides", 16.6f, 16, sides}, {"l2_sides", -7.0f, 1, sides}, {"l3_fx", 8.99f, 8, fx},
        {"l3_fx", 12.0f, 8, fx},        {"l3_fx", 2.7f, 2, fx},        {"l4_cond", -0.5f, 0, cond},
        {"l4_cond", 9.5f, 9, cond},     {"l4_cond", nan, 0, cond},     {"l1_on", 0.5f, 0, on},
        {"l1_on", 0.51f, 1, on},        {"kspar", 0.5f, 0, kspar},     {"takt", 0.0f, 2, beats},
        {"takt", 3.0f, 16, beats},      {"takt", 7.0f, 16, beats},     {"takt", -1.0f, 2, beats},
        {"loop", 5.0f, 16, loop},       {"loop", 0.0f, 0, loop},       {"loop", 3.0f, 4, loop},
        {"zorvfyll", 1.0f, 2, bars},    {"zorvfyll", 4.0f, 16, bars},  {"zorvfyll", 9.0f, 16, bars},
    };
    for (const auto& c : cases)
    {
        DefaultsProcessor processor;
        processor.setRaw (c.id, c.raw);
        EXPECT_EQ (c.field (processor.readSettings()), c.expected) << c.id << " raw " << c.raw;
    }
}

TEST (Settings, OutputGainFromDecibels)
{
    // Gain is 10^(dB / 20): -6 dB gives 0.501 and 12 dB gives 3.98. Both -100 dB and -120 dB give
    // exactly 0 rather than a tiny gain.
    const std::pair<float, float> cases[] = {
        {-24.0f, 0.0630957f}, {12.0f, 3.9810719f}, {-6.0f, 0.5011872f}, {0.0f, 1.0f}, {-100.0f, 0.0f}, {-120.0f, 0.0f},
    };
    for (const auto& [db, gain] : cases)
    {
        DefaultsProcessor processor;
        processor.setRaw ("ut", db);
        EXPECT_NEAR (processor.readSettings().outGain, gain, 1e-6f) << db;
    }
}

TEST (Settings, EachShapeReadsItsOwnParameters)
{
    DefaultsProcessor processor;
    for (int j = 0; j < 4; ++j)
    {
        // Each shape gets its own distinct values, so a read from the wrong shape index would
        // fail. The conditions read as 5 to 8.
        processor.setRaw (shapeParamID (j, "rot").toRawUTF8(), 0.1f * (j + 1));
        processor.setRaw (shapeParamID (j, "len").toRawUTF8(), 0.2f + 0.1f * j);
        processor.setRaw (shapeParamID (j, "cond").toRawUTF8(), static_cast<float> (j + 5));
    }
    processor.setRaw ("pump", 0.7f);
    processor.setRaw ("mix", 0.3f);
    const auto s = processor.readSettings();
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_FLOAT_EQ (s.shapes[j].rot, 0.1f * (j + 1));
        EXPECT_FLOAT_EQ (s.shapes[j].len, 0.2f + 0.1f * j);
        EXPECT_EQ (s.shapes[j].cond, j + 5);
    }
    EXPECT_FLOAT_EQ (s.pump, 0.7f);
    EXPECT_FLOAT_EQ (s.mix, 0.3f);
}
