// Bad input on the main panel: rapid clicks, a language switch with the about card open,
// editors opened and closed over and over, two editors on one processor. No crash, and the
// processor's state changes only by what was clicked.

#include "MainPanelFixture.h"

#include "FactoryPresets.h"

using namespace mainpanel;

namespace
{
struct ProcessorState
{
    std::map<juce::String, float> parameters;
    int preset;
    int scene;
    std::array<std::vector<SceneEntry>, ZorvProcessor::numSceneSlots> slots;

    explicit ProcessorState (ZorvProcessor& p)
        : parameters (parameterValues (p)), preset (p.currentPreset.load()), scene (p.currentScene),
          slots (p.sceneSlots)
    {
    }

    bool operator== (const ProcessorState& other) const
    {
        if (parameters != other.parameters || preset != other.preset || scene != other.scene)
            return false;

        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (slots[i].size() != other.slots[i].size())
                return false;

            for (size_t k = 0; k < slots[i].size(); ++k)
                if (slots[i][k].parameterId != other.slots[i][k].parameterId ||
                    slots[i][k].value != other.slots[i][k].value)
                    return false;
        }

        return true;
    }
};

class MainPanelAbuse : public MainPanelTest
{
};
} // namespace

// Starting from preset 0 with no wrap: 30 steps forward reach 30 and 20 back reach 10. The 40
// alternating clicks start with next, so they cancel in pairs. That leaves preset 10, which the
// chooser shows as id 11 because its ids are the preset index plus one.
TEST_F (MainPanelAbuse, RapidSteppingLandsWhereTheClicksAddUpTo)
{
    open (false);
    auto& m = mouseOnEditor();

    for (int i = 0; i < 30; ++i)
        m.click (content->nextButton, true);
    for (int i = 0; i < 20; ++i)
        m.click (content->prevButton, true);
    for (int i = 0; i < 40; ++i)
        m.click (i % 2 == 0 ? content->nextButton : content->prevButton, true);

    // The processor changes at once on each click, but the chooser only catches up on a tick. That
    // is why the timer is run by hand before the selected id is read.
    EXPECT_EQ (processor->currentPreset.load(), 10);
    // Each step really applies its preset: the first shape's sides match preset 10's table entry,
    // not just the index.
    EXPECT_EQ ((int)plainValue (*processor, "l1_sides"), getFactoryPresets()[10].shapes[0].sides);
    content->timerCallback();
    EXPECT_EQ (content->presetBox.getSelectedId(), 11);
}

// Forty rounds each press the global dice and then one lane's dice. Through all of them the three
// values set first must survive, and at least one shape must stay on.
TEST_F (MainPanelAbuse, RapidDiceClicksKeepThePlayersSettingsAndAShapeOn)
{
    open (false);
    processor->setParameterPlain ("fyll", 1.0f);
    processor->setParameterPlain ("mix", 0.25f);
    processor->setParameterPlain ("ut", 6.0f);
    auto& m = mouseOnEditor();

    for (int i = 0; i < 40; ++i)
    {
        m.click (content->diceButton, true);
        // i % 4 walks the four lanes in turn, so each lane's dice is pressed ten times.
        m.click (lane (*content, i % 4).dice, true);

        // The panel ticks at i = 0, 8, 16, 24 and 32, so it refreshes part way through the burst
        // rather than only at the end.
        if (i % 8 == 0)
            content->timerCallback();
    }

    // A dice roll leaves no factory preset current, which the processor marks as -1.
    EXPECT_EQ (processor->currentPreset.load(), -1);
    EXPECT_EQ (plainValue (*processor, "fyll"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "mix"), 0.25f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "ut"), 6.0f);

    // Each shape's on parameter is read in plain units and counted as on above 0.5.
    bool anyOn = false;
    for (int j = 0; j < 4; ++j)
        anyOn = anyOn || plainValue (*processor, shapeParamID (j, "on")) > 0.5f;
    EXPECT_TRUE (anyOn);
}

// Only slot 3 is stored, and it holds kaos at 0.42. kaos is then moved to 0.1, so a recall of slot
// 3 is the only way back to 0.42.
TEST_F (MainPanelAbuse, RapidSceneClicksRecallOnlyWhatWasStored)
{
    open (false);
    auto& m = mouseOnEditor();
    processor->setParameterPlain ("kaos", 0.42f);
    m.click (content->saveButton);
    m.click (content->sceneButtons[3]);
    processor->setParameterPlain ("kaos", 0.1f);

    // Each round clicks all eight buttons in order, forty clicks in all. The last click of every
    // round lands on slot 7, which is empty, so it must leave the current scene on 3.
    for (int round = 0; round < 5; ++round)
        for (auto& button : content->sceneButtons)
            m.click (button, true);

    // Slot 3 is the only one stored: every other click recalled nothing.
    EXPECT_EQ (processor->currentScene, 3);
    EXPECT_NEAR (plainValue (*processor, "kaos"), 0.42f, 1e-6);
    for (int i = 0; i < 8; ++i)
    {
        // A slot is non-empty only where something was saved, and a button is lit only for the
        // current scene.
        EXPECT_EQ (processor->sceneSlots[(size_t)i].empty(), i != 3);
        EXPECT_EQ (content->sceneButtons[i].getToggleState(), i == 3);
    }

    // Rapid SPARA toggling leaves it armed after an odd number of clicks and stores nothing.
    for (int i = 0; i < 7; ++i)
        m.click (content->saveButton, true);
    // Seven toggles from off end on, so save mode is armed. Toggling alone must not have written
    // slot 0.
    EXPECT_TRUE (content->saveButton.getToggleState());
    EXPECT_TRUE (processor->sceneSlots[0].empty());
    // The next scene click with save armed stores into that slot and disarms save mode.
    m.click (content->sceneButtons[0], true);
    EXPECT_FALSE (processor->sceneSlots[0].empty());
    EXPECT_FALSE (content->saveButton.getToggleState());
}

// The about card and the language switch are view-only actions, so the processor snapshot taken
// first must still match at the end.
TEST_F (MainPanelAbuse, LanguageSwitchesWhileTheAboutCardIsOpen)
{
    open (false);
    const ProcessorState before (*processor);
    auto& m = mouseOnEditor();

    // {60, 30} lies inside the title rectangle, and a click there opens the about card.
    m.click ({60, 30});
    ASSERT_TRUE (content->aboutOverlay->isVisible());

    // Two switches before the rebuild runs, then one more with the new card open.
    m.click (languageButton(), true);
    m.click (languageButton(), true);
    // Each switch rebuilds the panel, so content is reacquired before it is read again. Two
    // switches from Swedish land back on Swedish.
    reacquire();
    EXPECT_FALSE (englishActive());
    // The rebuilt panel starts with its card closed, even though the card was open before the
    // switch.
    EXPECT_FALSE (content->aboutOverlay->isVisible());
    EXPECT_EQ (content->saveButton.getButtonText(), "SPARA");

    m.click ({60, 30});
    ASSERT_TRUE (content->aboutOverlay->isVisible());
    m.click (languageButton());
    reacquire();
    EXPECT_TRUE (englishActive());
    EXPECT_FALSE (content->aboutOverlay->isVisible());
    EXPECT_EQ (content->aboutOverlay->subtitle, "geometric filter machine");
    // Painting the rebuilt editor checks that the new panel draws without trouble.
    render (*editor);

    EXPECT_TRUE (ProcessorState (*processor) == before);
}

// The processor is given a preset, a stored scene and one changed value. Twenty editors are then
// opened and closed over it, and the snapshot must come through unchanged.
TEST_F (MainPanelAbuse, EditorOpenedAndClosedOverAndOverLeavesTheProcessorAlone)
{
    user.storeLanguage ("sv");
    processor->applyFactoryPreset (25);
    processor->saveScene (6);
    // mix is moved after the preset, yet the chooser still shows preset 25 as id 26. Moving a knob
    // therefore does not clear the current preset.
    processor->setParameterPlain ("mix", 0.5f);
    const ProcessorState before (*processor);

    for (int round = 0; round < 20; ++round)
    {
        auto e = makeEditor (*processor);
        ASSERT_NE (e, nullptr);
        auto* c = findFirst<ZorvContent> (*e);
        ASSERT_NE (c, nullptr);
        c->timerCallback();
        // A fresh editor shows the current preset and scene after its first tick.
        EXPECT_EQ (c->presetBox.getSelectedId(), 26);
        EXPECT_TRUE (c->sceneButtons[6].getToggleState());

        // Rounds 0, 5, 10 and 15 also paint the editor before closing it.
        if (round % 5 == 0)
            render (*e);

        if (round % 3 == 0) // closed right after a language switch: the posted rebuild finds nothing
            findFirst<sprak::Knapp> (*e)->triggerClick();

        // pumpMessages runs whatever the close or the language click posted, after the editor is
        // gone. Afterwards the processor must report no active editor.
        closeEditor (*processor, e);
        pumpMessages();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }

    EXPECT_TRUE (ProcessorState (*processor) == before);
}

// Both editors share one processor, so a change made in one must reach the other through that
// processor.
TEST_F (MainPanelAbuse, TwoEditorsOnOneProcessorFollowEachOther)
{
    user.storeLanguage ("sv");
    auto first = std::make_unique<ZorvEditor> (*processor);
    auto second = std::make_unique<ZorvEditor> (*processor);
    auto* a = findFirst<ZorvContent> (*first);
    auto* b = findFirst<ZorvContent> (*second);
    ASSERT_TRUE (a != nullptr && b != nullptr);

    // A preset chosen in one shows in both; a knob moved in one moves the other's.
    a->presetBox.setSelectedId (13, juce::sendNotificationSync);
    a->timerCallback();
    b->timerCallback();
    EXPECT_EQ (b->presetBox.getSelectedId(), 13);
    EXPECT_EQ (b->linearButton.getToggleState(), getFactoryPresets()[12].linjar);

    a->chaosKnob.slider.setValue (0.77, juce::sendNotificationSync);
    // The other editor's knob has already moved before any tick runs.
    EXPECT_NEAR (b->chaosKnob.slider.getValue(), 0.77, 1e-6);
    EXPECT_NEAR (plainValue (*processor, "kaos"), 0.77f, 1e-6);

    // A scene saved in one lights in the other on its next tick.
    a->saveButton.setToggleState (true, juce::dontSendNotification);
    a->sceneButtons[1].triggerClick();
    // triggerClick delivers its click through the message queue, so the queue is pumped before the
    // result is checked.
    pumpMessages();
    EXPECT_EQ (processor->currentScene, 1);
    b->timerCallback();
    EXPECT_TRUE (b->sceneButtons[1].getToggleState());

    // A language switch in the first rebuilds only the first.
    juce::Component::SafePointer<ZorvContent> oldB (b);
    findFirst<sprak::Knapp> (*first)->triggerClick();
    pumpMessages();
    EXPECT_TRUE (englishActive());
    EXPECT_EQ (findFirst<ZorvContent> (*first)->saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (oldB.getComponent(), b);
    EXPECT_EQ (b->saveButton.getButtonText(), "SPARA");

    // Closed in either order.
    const ProcessorState before (*processor);
    // Closing the first editor first shows that the second still ticks and paints on its own.
    first.reset();
    b->timerCallback();
    render (*second);
    second.reset();
    pumpMessages();
    EXPECT_TRUE (ProcessorState (*processor) == before);
}
