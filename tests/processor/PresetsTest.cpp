/*
 * Checks the factory preset table and the processor's use of it: spot values of the table, the
 * state right after construction, that applying each preset sets every parameter it covers, how
 * many host gestures an apply makes, that indices outside the table do nothing, and how
 * setParameterPlain snaps and clamps. GestureCounter listens on every parameter of one processor
 * from its construction to its destruction, so each test creates it only after its setup calls,
 * keeping those calls out of the counts.
 */
#include "ParameterReads.h"
#include "ZorvProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Counts the change gestures that hosts see.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Registers on every parameter of the processor it is given; the destructor takes the
    // listeners off again, so that processor must outlive the counter.
    explicit GestureCounter (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~GestureCounter() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    // Value changes are ignored; only gesture begins and ends are counted.
    void parameterValueChanged (int, float) override {}
    // A begin adds one to begun and records the index in touched, so a parameter given two
    // gestures counts twice in begun but once in touched; comparing the two shows whether any
    // parameter was touched twice.
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
        {
            ++begun;
            touched.insert (index);
        }
        else
        {
            ++ended;
        }
    }
    juce::AudioProcessor& processor;
    int begun = 0, ended = 0;
    std::set<int> touched;
};
} // namespace

TEST (FactoryPresets, TableSpotChecks)
{
    const auto& presets = getFactoryPresets();
    // The later loops and the indices below rely on exactly 34 presets.
    ASSERT_EQ (presets.size(), 34u);

    struct Named
    {
        int index;
        const char* category;
        const char* name;
    };
    const Named named[] = {
        {0, "FUNK", "Femkantig funk"},
        {5, "FUNK", "Studsboll"},
        {6, u8"STÖK", "Kugghjul"},
        {9, u8"STÖK", u8"Zörven går"},
        {12, u8"LINJÄRT", "Flenk-hack"},
        {18, "FABRIK", "Presslinje"},
        {23, "FABRIK", u8"Långa skiftet"},
        {24, u8"DÉJÀ VU", "Marmorkulor"},
        {28, u8"DÉJÀ VU", u8"Sakta förfall"},
        {30, "KICKEN STYR", "Runt kicken"},
        {33, "KICKEN STYR", u8"Zörven kör över"},
    };
    for (const auto& n : named)
    {
        EXPECT_STREQ (presets[static_cast<size_t> (n.index)].category, n.category) << n.index;
        EXPECT_STREQ (presets[static_cast<size_t> (n.index)].name, n.name) << n.index;
    }

    // Zörven går, shape 2: KAM, 5, 0°, -0.6, 0.75, 0.55, 0.35, ALLTID.
    const auto& kam = presets[9].shapes[1];
    EXPECT_TRUE (kam.on);
    EXPECT_EQ (kam.fx, 4);
    EXPECT_EQ (kam.sides, 5);
    EXPECT_EQ (kam.rotDegrees, 0.0f);
    EXPECT_EQ (kam.spin, -0.6f);
    EXPECT_EQ (kam.amt, 0.75f);
    EXPECT_EQ (kam.tone, 0.55f);
    EXPECT_EQ (kam.len, 0.35f);
    EXPECT_EQ (kam.cond, 0);

    // Zörven kör över, shape 3: TEJPSTOPP, 2, 45°, 0, 0.9, 0.5, 0.9, 2:4; globals 1 0.3 0.6 0.8 0 3 0.8 2 1 0.8.
    const auto& p33 = presets[33];
    // fx 6 is TEJPSTOPP and cond 4 is "2:4"; shape 4's cond 9 is GRANNE. Among the globals, takt 1
    // is "1 takt", loop 3 is "4 varv" and zorvfyll 2 is "var 4:e takt".
    EXPECT_EQ (p33.shapes[2].fx, 6);
    EXPECT_EQ (p33.shapes[2].sides, 2);
    EXPECT_EQ (p33.shapes[2].rotDegrees, 45.0f);
    EXPECT_EQ (p33.shapes[2].cond, 4);
    EXPECT_EQ (p33.shapes[3].cond, 9);
    EXPECT_EQ (p33.takt, 1);
    EXPECT_EQ (p33.svang, 0.3f);
    EXPECT_EQ (p33.kaos, 0.6f);
    EXPECT_EQ (p33.makro, 0.8f);
    EXPECT_FALSE (p33.linjar);
    EXPECT_EQ (p33.loop, 3);
    EXPECT_EQ (p33.dejavu, 0.8f);
    EXPECT_EQ (p33.zorvfyll, 2);
    EXPECT_TRUE (p33.kspar);
    EXPECT_EQ (p33.pump, 0.8f);

    // Pratande former: three shapes on GRANNE; Zorvbrytaren: EJ FYLL, FYLL, FYLL, ALLTID.
    EXPECT_EQ (presets[26].shapes[3].fx, 8);
    EXPECT_EQ (presets[26].shapes[3].cond, 9);
    EXPECT_EQ (presets[27].shapes[0].cond, 8);
    EXPECT_EQ (presets[27].shapes[1].cond, 7);
    EXPECT_EQ (presets[27].shapes[3].cond, 0);

    // Only Långa skiftet turns over four bars; only Sakta förfall loops 16 turns with a 16-bar phrase.
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Comparing two booleans checks both directions: takt 3 ("4 takter") must hold at index 23
        // and at no other index, and likewise loop 5 ("16 varv") and zorvfyll 4 ("var 16:e takt")
        // only at 28.
        EXPECT_EQ (presets[i].takt == 3, i == 23) << i;
        EXPECT_EQ (presets[i].loop == 5, i == 28) << i;
        EXPECT_EQ (presets[i].zorvfyll == 4, i == 28) << i;
    }

    // Every unused shape is the same filler.
    int fillers = 0;
    for (const auto& p : presets)
        for (const auto& s : p.shapes)
            if (! s.on)
            {
                ++fillers;
                EXPECT_EQ (s.fx, 0);
                EXPECT_EQ (s.sides, 4);
                EXPECT_EQ (s.rotDegrees, 0.0f);
                EXPECT_EQ (s.spin, 0.0f);
                EXPECT_EQ (s.amt, 0.5f);
                EXPECT_EQ (s.tone, 0.5f);
                EXPECT_EQ (s.len, 0.3f);
                EXPECT_EQ (s.cond, 0);
            }
    // 39 of the 34 × 4 = 136 shapes are off.
    EXPECT_EQ (fillers, 39);
}

TEST (FactoryPresets, PresetZeroAfterConstruction)
{
    ZorvProcessor processor;
    const auto s = processor.readSettings();
    EXPECT_EQ (processor.currentPreset.load(), 0);
    EXPECT_TRUE (s.shapes[0].on);
    EXPECT_EQ (s.shapes[0].fx, 0);
    EXPECT_EQ (s.shapes[0].sides, 5);
    EXPECT_FLOAT_EQ (s.shapes[0].tone, 0.62f);
    EXPECT_TRUE (s.shapes[1].on);
    EXPECT_EQ (s.shapes[1].fx, 5);
    EXPECT_EQ (s.shapes[1].sides, 8);
    // Rotation is held as a fraction of a turn, so the preset's 22° is read as 22 / 360.
    EXPECT_NEAR (raw (processor, "l2_rot"), 22.0f / 360.0f, 1e-7f);
    for (int j = 2; j < 4; ++j)
    {
        EXPECT_FALSE (s.shapes[j].on);
        EXPECT_EQ (s.shapes[j].sides, 4);
        EXPECT_FLOAT_EQ (s.shapes[j].amt, 0.5f);
        EXPECT_FLOAT_EQ (s.shapes[j].len, 0.3f);
    }
    EXPECT_FLOAT_EQ (s.svang, 0.45f);
    EXPECT_EQ (s.kaos, 0.0f);
    EXPECT_FLOAT_EQ (s.makro, 0.5f);
    EXPECT_EQ (s.beatsPerTurn, 4.0);
    EXPECT_EQ (s.loopTurns, 0);
    EXPECT_EQ (s.phraseBars, 0);
    EXPECT_FALSE (s.kspar);
    EXPECT_EQ (s.pump, 0.0f);
}

TEST (FactoryPresets, EveryPresetLandsOnItsValues)
{
    ZorvProcessor processor;
    const auto& presets = getFactoryPresets();
    for (int i = 0; i < static_cast<int> (presets.size()); ++i)
    {
        SCOPED_TRACE (presets[static_cast<size_t> (i)].name);
        const auto& p = presets[static_cast<size_t> (i)];
        processor.applyFactoryPreset (i);
        EXPECT_EQ (processor.currentPreset.load(), i);
        const auto s = processor.readSettings();
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ (s.shapes[j].on, p.shapes[j].on);
            EXPECT_EQ (s.shapes[j].fx, p.shapes[j].fx);
            EXPECT_EQ (s.shapes[j].sides, p.shapes[j].sides);
            EXPECT_EQ (s.shapes[j].cond, p.shapes[j].cond);
            EXPECT_NEAR (s.shapes[j].rot, p.shapes[j].rotDegrees / 360.0f, 1e-6f);
            EXPECT_NEAR (s.shapes[j].spin, p.shapes[j].spin, 1e-6f);
            EXPECT_NEAR (s.shapes[j].amt, p.shapes[j].amt, 1e-6f);
            EXPECT_NEAR (s.shapes[j].tone, p.shapes[j].tone, 1e-6f);
            EXPECT_NEAR (s.shapes[j].len, p.shapes[j].len, 1e-6f);
        }
        // Maps the takt index onto beats per turn: index 0 gives 2 beats and index 3 gives 16.
        const double beats[] = {2.0, 4.0, 8.0, 16.0};
        EXPECT_EQ (s.beatsPerTurn, beats[p.takt]);
        EXPECT_NEAR (s.svang, p.svang, 1e-6f);
        EXPECT_NEAR (s.kaos, p.kaos, 1e-6f);
        EXPECT_NEAR (s.makro, p.makro, 1e-6f);
        EXPECT_EQ (s.linjar, p.linjar);
        // Loop and the phrase fill are compared through their raw values, which for a choice
        // parameter are the chosen index.
        EXPECT_EQ (raw (processor, "loop"), static_cast<float> (p.loop));
        EXPECT_NEAR (s.dejavu, p.dejavu, 1e-6f);
        EXPECT_EQ (raw (processor, "zorvfyll"), static_cast<float> (p.zorvfyll));
        EXPECT_EQ (s.kspar, p.kspar);
        EXPECT_NEAR (s.pump, p.pump, 1e-6f);
    }
}

TEST (FactoryPresets, ApplyingIsFortySixGesturesAndLeavesFillMixAndGainAlone)
{
    ZorvProcessor processor;
    // Set before the counter exists, so these three setup calls make no counted gestures.
    processor.setParameterPlain ("fyll", 1.0f);
    processor.setParameterPlain ("mix", 0.4f);
    processor.setParameterPlain ("ut", -6.0f);

    GestureCounter gestures (processor);
    processor.applyFactoryPreset (27);
    EXPECT_EQ (gestures.begun, 46);
    EXPECT_EQ (gestures.ended, 46);
    EXPECT_EQ (gestures.touched.size(), 46u);
    EXPECT_EQ (raw (processor, "l2_sides"), 2.0f);

    // Applying the same preset again still makes 46 more gestures, 92 in all, even though no value
    // changes.
    processor.applyFactoryPreset (27);
    EXPECT_EQ (gestures.begun, 92);
    EXPECT_EQ (processor.currentPreset.load(), 27);

    EXPECT_EQ (raw (processor, "fyll"), 1.0f);
    EXPECT_FLOAT_EQ (raw (processor, "mix"), 0.4f);
    EXPECT_FLOAT_EQ (raw (processor, "ut"), -6.0f);
}

TEST (FactoryPresets, AnIndexOutsideTheTableChangesNothing)
{
    ZorvProcessor processor;
    processor.applyFactoryPreset (3);
    GestureCounter gestures (processor);
    // Covers a negative index, one past the last preset, one far beyond it and the smallest int;
    // the preset index must stay at 3 after each of them.
    for (int index : {-1, 34, 1000, std::numeric_limits<int>::min()})
    {
        processor.applyFactoryPreset (index);
        EXPECT_EQ (processor.currentPreset.load(), 3);
    }
    // Refused indices also make no gesture at all.
    EXPECT_EQ (gestures.begun, 0);
}

TEST (FactoryPresets, SetParameterPlainSnapsAndClamps)
{
    ZorvProcessor processor;
    // Integer and choice values are rounded and clamped: 7.6 corners becomes 8, 99 becomes 16, fx
    // -3 becomes 0, and 40 dB becomes the top of the range, 12.
    processor.setParameterPlain ("l1_sides", 7.6f);
    EXPECT_EQ (raw (processor, "l1_sides"), 8.0f);
    processor.setParameterPlain ("l1_sides", 99.0f);
    EXPECT_EQ (raw (processor, "l1_sides"), 16.0f);
    processor.setParameterPlain ("l1_fx", -3.0f);
    EXPECT_EQ (raw (processor, "l1_fx"), 0.0f);
    processor.setParameterPlain ("ut", 40.0f);
    EXPECT_EQ (raw (processor, "ut"), 12.0f);

    GestureCounter gestures (processor);
    // An unknown ID is ignored and makes no gesture.
    processor.setParameterPlain ("no_such_id", 1.0f);
    EXPECT_EQ (gestures.begun, 0);
    // Compared after decoding as UTF-8 through utf8.
    EXPECT_EQ (utf8 (getFactoryPresets()[0].name), "Femkantig funk");
}
