// The dice: the global die draws a whole new state, a shape's die that shape alone; every
// value goes through its parameter with a host gesture; fill, mix and output gain stay.

#include "MainPanelFixture.h"

#include "Dice.h"

#include <set>

using namespace mainpanel;

namespace
{
const char* const shapeSuffixes[9] = {"on", "fx", "sides", "rot", "spin", "amt", "tone", "cond", "len"};
const char* const rolledGlobals[10] = {"takt", "svang",  "kaos",     "makro", "linjar",
                                       "loop", "dejavu", "zorvfyll", "kspar", "pump"};

// Every value change a host sees must lie inside a gesture of the same parameter.
struct GestureCheck : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changed.insert (index);

        if (open.count (index) == 0)
            ++changesOutsideGesture;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        open.insert (index);
        ++gestures;
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { open.erase (index); }

    std::set<int> open, changed;
    int changesOutsideGesture = 0, gestures = 0;
};

bool anyShapeOn (ZorvProcessor& processor)
{
    for (int j = 0; j < 4; ++j)
        if (plainValue (processor, shapeParamID (j, "on")) > 0.5f)
            return true;

    return false;
}

class Dice : public MainPanelTest
{
protected:
    // The player's own settings, away from their defaults, so that a change would show.
    void setPlayerSettings()
    {
        processor->setParameterPlain ("fyll", 1.0f);
        processor->setParameterPlain ("mix", 0.6f);
        processor->setParameterPlain ("ut", -3.5f);
    }

    void expectPlayerSettingsKept()
    {
        EXPECT_EQ (plainValue (*processor, "fyll"), 1.0f);
        EXPECT_FLOAT_EQ (plainValue (*processor, "mix"), 0.6f);
        EXPECT_FLOAT_EQ (plainValue (*processor, "ut"), -3.5f);
    }
};
} // namespace

TEST_F (Dice, GlobalDieDrawsANewStateAsHostGesturesAndShowsEgetLage)
{
    open (false);
    setPlayerSettings();
    content->timerCallback();
    ASSERT_EQ (content->presetBox.getSelectedId(), 1);

    GestureCheck host;
    processor->addListener (&host);
    const auto before = parameterValues (*processor);
    mouseOnEditor().click (content->diceButton);
    processor->removeListener (&host);

    EXPECT_EQ (processor->currentPreset.load(), -1);
    EXPECT_EQ (content->presetBox.getSelectedId(), 0);
    content->timerCallback(); // the tick keeps "Eget läge" while no preset is current
    EXPECT_EQ (content->presetBox.getSelectedId(), 0);
    EXPECT_EQ (content->presetBox.getTextWhenNothingSelected(), juce::String::fromUTF8 ("Eget läge"));

    expectPlayerSettingsKept();
    EXPECT_TRUE (anyShapeOn (*processor));
    EXPECT_EQ (host.changesOutsideGesture, 0);
    EXPECT_EQ (host.gestures, 46); // as many as a preset: 36 shape values and 10 globals
    EXPECT_NE (parameterValues (*processor), before);

    for (const auto* id : {"fyll", "mix", "ut"})
        EXPECT_EQ (host.changed.count (processor->parameterTree.getParameter (id)->getParameterIndex()), 0u) << id;

    // The controls follow at once.
    EXPECT_EQ (content->rateBox.getSelectedId(), (int)plainValue (*processor, "takt") + 1);
    EXPECT_NEAR (lane (*content, 2).knobs[3].slider.getValue(), plainValue (*processor, "l3_amt"), 1e-6);
}

TEST_F (Dice, GlobalDrawsStayWithinMusicalRangesAndVary)
{
    open (false);
    setPlayerSettings();
    juce::Random random (1234);
    std::map<juce::String, std::set<float>> seen;

    for (int roll = 0; roll < 300; ++roll)
    {
        rollWholeState (*processor, random);
        ASSERT_TRUE (anyShapeOn (*processor)) << "roll " << roll;

        for (int j = 0; j < 4; ++j)
        {
            const auto v = [&] (const char* s) { return plainValue (*processor, shapeParamID (j, s)); };
            EXPECT_GE (v ("sides"), 2.0f);
            EXPECT_GE (v ("amt"), 0.5f - 1e-6f);
            EXPECT_LE (v ("amt"), 0.95f + 1e-6f);
            EXPECT_GE (v ("len"), 0.2f - 1e-4f);
            EXPECT_LE (v ("len"), 0.9f + 1e-4f);
            EXPECT_LE (std::abs (v ("spin")), 0.6f + 1e-6f);

            // The long effects (tape stop, reverse, freeze) get few corners so they can sound.
            if (v ("fx") >= 6.0f)
            {
                EXPECT_LE (v ("sides"), 5.0f);
            }

            for (const auto* s : shapeSuffixes)
                seen[shapeParamID (j, s)].insert (v (s));
        }

        EXPECT_LE (plainValue (*processor, "kaos"), 0.5f + 1e-6f);
        EXPECT_GE (plainValue (*processor, "makro"), 0.45f - 1e-6f);
        EXPECT_LE (plainValue (*processor, "makro"), 0.75f + 1e-6f);
        EXPECT_LE (plainValue (*processor, "svang"), 0.6f + 1e-6f);

        // Déjà vu only where there is a loop to repeat.
        if (plainValue (*processor, "loop") == 0.0f)
        {
            EXPECT_EQ (plainValue (*processor, "dejavu"), 0.0f);
        }
        else
        {
            EXPECT_GE (plainValue (*processor, "dejavu"), 0.6f - 1e-6f);
        }

        for (const auto* id : rolledGlobals)
            seen[id].insert (plainValue (*processor, id));
    }

    expectPlayerSettingsKept();

    // Every value the die rolls takes more than one value over the rolls.
    for (const auto& [id, values] : seen)
        EXPECT_GT (values.size(), 1u) << id;

    EXPECT_EQ (seen.size(), 4u * 9u + 10u);
    EXPECT_EQ (seen["l1_fx"].size(), 9u); // every effect comes up
    EXPECT_EQ (seen["takt"].size(), 4u);  // every turn length
    EXPECT_EQ (seen["l1_cond"].size(), 10u);
}

TEST_F (Dice, ShapeDieRollsThatShapeAlone)
{
    open (false);
    setPlayerSettings();
    processor->applyFactoryPreset (9); // four shapes on
    const auto before = parameterValues (*processor);

    GestureCheck host;
    processor->addListener (&host);
    auto& panel = lane (*content, 2);
    mouseOnEditor().click (panel.dice);
    processor->removeListener (&host);

    const auto after = parameterValues (*processor);
    int changedOfShape3 = 0;

    for (const auto& [id, value] : after)
    {
        if (id.startsWith ("l3_"))
            changedOfShape3 += value != before.at (id) ? 1 : 0;
        else
            EXPECT_EQ (value, before.at (id)) << id;
    }

    EXPECT_GT (changedOfShape3, 0);
    EXPECT_EQ (host.gestures, 9);
    EXPECT_EQ (host.changesOutsideGesture, 0);
    EXPECT_EQ (processor->currentPreset.load(), -1); // the chooser shows "Eget läge"
    EXPECT_GE (panel.dice.face, 1);
    EXPECT_LE (panel.dice.face, 6);
}

TEST_F (Dice, ShapeDieNeverSwitchesOffTheLastShapeOn)
{
    open (false);
    juce::Random random (99);

    for (int j = 0; j < 4; ++j)
        processor->setParameterPlain (shapeParamID (j, "on"), j == 1 ? 1.0f : 0.0f);

    int timesOffWithOthersOn = 0;

    for (int roll = 0; roll < 200; ++roll)
    {
        rollShape (*processor, 1, random);
        ASSERT_EQ (plainValue (*processor, "l2_on"), 1.0f) << "roll " << roll;
    }

    // With another shape on, the die may switch this one off.
    processor->setParameterPlain ("l1_on", 1.0f);

    for (int roll = 0; roll < 200; ++roll)
    {
        rollShape (*processor, 1, random);
        timesOffWithOthersOn += plainValue (*processor, "l2_on") < 0.5f ? 1 : 0;
        ASSERT_EQ (plainValue (*processor, "l1_on"), 1.0f);
    }

    EXPECT_GT (timesOffWithOthersOn, 0);
    EXPECT_LT (timesOffWithOthersOn, 200);

    // An index outside 0..3 rolls nothing.
    const auto before = parameterValues (*processor);
    rollShape (*processor, 4, random);
    rollShape (*processor, -1, random);
    EXPECT_EQ (parameterValues (*processor), before);
}
