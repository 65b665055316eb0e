// The main panel's behaviour: the preset chooser and stepping, the timer, the scene row, the
// flash bookkeeping, the about card, the language switch, and the controls' binding both ways.

#include "MainPanelFixture.h"

#include "FactoryPresets.h"
#include "FontCompat.h"

#include "Watchdog.h"

#include <chrono>
#include <limits>
#include <string>
#include <thread>

using namespace mainpanel;

namespace
{
// One item of the chooser's menu as the user sees it. Headings carry id 0.
struct ChooserEntry
{
    bool heading;
    int id;
    juce::String text;
};

// The chooser's root menu is walked in order, keeping section headings along with the items.
std::vector<ChooserEntry> chooserEntries (juce::ComboBox& box)
{
    std::vector<ChooserEntry> entries;

    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({item.isSectionHeader, item.itemID, item.text});
    }

    return entries;
}

// The item texts are collected by index with getItemText.
juce::StringArray itemTexts (juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

// Records what a host sees of the parameters: gestures and value changes, by parameter index.
struct HostView : juce::AudioProcessorListener
{
    // One recorded listener callback: its kind and the parameter's index.
    struct Event
    {
        char kind; // 'b' gesture begins, 'e' gesture ends, 'v' value changes
        int index;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ({'v', index});
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({'b', index});
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({'e', index});
    }

    // Counts the events of one kind for one parameter index.
    int count (char kind, int index) const
    {
        return (int)std::count_if (events.begin(), events.end(),
                                   [&] (const Event& e) { return e.kind == kind && e.index == index; });
    }

    // Every value change of the parameter happens inside an open gesture of that parameter.
    bool everyChangeInsideAGesture() const
    {
        std::map<int, int> open;

        for (const auto& e : events)
        {
            if (e.kind == 'b')
                ++open[e.index];
            else if (e.kind == 'e')
                --open[e.index];
            else if (open[e.index] <= 0)
                return false;
        }

        for (const auto& [index, depth] : open)
            if (depth != 0)
                return false;

        return true;
    }

    std::vector<Event> events;
};

// Maps a parameter id to the index that the listener callbacks report.
int indexOf (ZorvProcessor& processor, const juce::String& id)
{
    return processor.parameterTree.getParameter (id)->getParameterIndex();
}

// The scene row shows which slots hold a scene (0-based) and lights the current one.
void expectSceneRow (ZorvContent& content, int current, std::initializer_list<int> stored)
{
    // Empty slots show dim text at alpha 0x99 on the plain panel colour. Stored slots show the
    // text colour on a panel brightened by 0.25.
    const auto emptyText = Palette::dim.withAlpha ((juce::uint8)0x99);

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (juce::String ("scene button ") + juce::String (i + 1));
        const auto isStored = std::find (stored.begin(), stored.end(), i) != stored.end();
        auto& b = content.sceneButtons[i];
        EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId),
                   isStored ? Palette::panel.brighter (0.25f) : Palette::panel);
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), isStored ? Palette::text : emptyText);
        // A button is lit only when its slot is stored and it is the current scene, so a current
        // empty slot stays dark.
        EXPECT_EQ (b.getToggleState(), isStored && i == current);
    }
}

// Every control bound to a parameter, with what it shows in the parameter's plain units.
struct Binding
{
    juce::String id;
    std::function<float()> shown;
};

// Choosers show id - 1 because their ids start at 1, and toggles show 1 or 0. The lambdas hold
// references into c, so the bindings are only valid while that panel lives.
std::vector<Binding> boundControls (ZorvContent& c)
{
    const auto knob = [] (Knob& k) { return [&k] { return (float)k.slider.getValue(); }; };
    const auto box = [] (juce::ComboBox& b) { return [&b] { return (float)(b.getSelectedId() - 1); }; };
    const auto toggle = [] (juce::Button& b) { return [&b] { return b.getToggleState() ? 1.0f : 0.0f; }; };

    std::vector<Binding> bindings = {
        {"takt", box (c.rateBox)},
        {"svang", knob (c.grooveKnob)},
        {"kaos", knob (c.chaosKnob)},
        {"makro", knob (c.macroKnob)},
        {"linjar", toggle (c.linearButton)},
        {"loop", box (c.loopBox)},
        {"dejavu", knob (c.dejavuKnob)},
        {"fyll", toggle (c.fillButton)},
        {"zorvfyll", box (c.phraseFillBox)},
        {"kspar", toggle (c.kickGuardButton)},
        {"pump", knob (c.pumpKnob)},
        {"mix", knob (c.mixKnob)},
        {"ut", knob (c.outKnob)},
    };

    // There are 13 global controls plus nine per lane over four lanes: 13 + 36 = 49.
    for (int j = 0; j < 4; ++j)
    {
        auto& l = lane (c, j);
        bindings.push_back ({shapeParamID (j, "on"), toggle (l.onButton)});
        bindings.push_back ({shapeParamID (j, "fx"), box (l.effectBox)});
        bindings.push_back ({shapeParamID (j, "cond"), box (l.conditionBox)});
        const char* const suffixes[6] = {"sides", "rot", "spin", "amt", "tone", "len"};
        for (int k = 0; k < 6; ++k)
            bindings.push_back ({shapeParamID (j, suffixes[k]), knob (l.knobs[k])});
    }

    return bindings;
}

class MainPanel : public MainPanelTest
{
};
} // namespace

// The expected menu is built from the data: each heading, followed by that category's presets in
// index order with id = index + 1 and a translated name.
TEST_F (MainPanel, ChooserListsSixSwedishHeadingsWithAllPresetsInBothLanguages)
{
    const auto& presets = getFactoryPresets();
    const auto& headings = presetCategoryHeadings();
    ASSERT_EQ (headings.size(), 6);

    for (const auto english : {false, true})
    {
        SCOPED_TRACE (english ? "English" : "Swedish");
        open (english);
        const auto entries = chooserEntries (content->presetBox);

        std::vector<ChooserEntry> expected;
        for (const auto& heading : headings)
        {
            expected.push_back ({true, 0, heading});
            for (size_t i = 0; i < presets.size(); ++i)
                if (juce::String::fromUTF8 (presets[i].category) == heading)
                    expected.push_back ({false, (int)i + 1, tr (presets[i].name)});
        }

        ASSERT_EQ (entries.size(), expected.size());
        // Six headings and 34 presets make 40 entries.
        ASSERT_EQ (entries.size(), 6u + 34u);

        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].heading, expected[i].heading) << i;
            EXPECT_EQ (entries[i].id, expected[i].id) << i;
            EXPECT_EQ (entries[i].text, expected[i].text) << i;
        }

        // Headings stay Swedish; the chooser's empty text follows the language.
        EXPECT_EQ (entries[7].text, juce::String::fromUTF8 ("STÖK"));
        EXPECT_EQ (entries[3 * 7].text, "FABRIK");
        // The text shown when nothing is selected is the only chooser text checked against the
        // language.
        EXPECT_EQ (content->presetBox.getTextWhenNothingSelected(),
                   english ? "Custom" : juce::String::fromUTF8 ("Eget läge"));
        EXPECT_EQ (content->presetBox.getItemText (0), juce::String::fromUTF8 ("Femkantig funk"));
        closeEditor (*processor, editor);
    }
}

// There are 34 presets, 0 to 33. Stepping wraps at both ends, and with no current preset (-1)
// forward starts at 0 and back starts at 33.
TEST_F (MainPanel, SteppingWrapsAroundAndStartsAtTheEndsWithoutAPreset)
{
    open (false);
    auto& mouse = mouseOnEditor();

    struct Case
    {
        const char* what;
        int start;
        bool forward;
        int expected;
    };

    const Case cases[] = {
        {"no preset, forward", -1, true, 0}, {"no preset, back", -1, false, 33}, {"first, back", 0, false, 33},
        {"last, forward", 33, true, 0},      {"first, forward", 0, true, 1},     {"middle, back", 17, false, 16},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Clearing the current preset is done by storing -1 directly.
        if (c.start >= 0)
            processor->applyFactoryPreset (c.start);
        else
            processor->currentPreset.store (-1);

        // The tick first brings the chooser onto the starting point: id 0 for none, otherwise
        // start + 1.
        content->timerCallback();
        EXPECT_EQ (content->presetBox.getSelectedId(), c.start + 1);

        mouse.click (c.forward ? content->nextButton : content->prevButton);

        EXPECT_EQ (processor->currentPreset.load(), c.expected);
        const auto& preset = getFactoryPresets()[(size_t)c.expected];
        EXPECT_EQ ((int)plainValue (*processor, "l1_sides"), preset.shapes[0].sides);
        // The step applied the preset's values, not just its index.
        EXPECT_FLOAT_EQ (plainValue (*processor, "svang"), preset.svang);

        content->timerCallback();
        EXPECT_EQ (content->presetBox.getSelectedId(), c.expected + 1);
    }
}

TEST_F (MainPanel, TimerKeepsTheChooserOnTheCurrentPresetWithoutApplyingItAgain)
{
    open (false);

    // Before the first tick nothing is selected; the first tick selects preset 0 silently.
    EXPECT_EQ (content->presetBox.getSelectedId(), 0);
    content->timerCallback();
    EXPECT_EQ (content->presetBox.getSelectedId(), 1);

    // Choosing from the chooser applies that preset.
    content->presetBox.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (processor->currentPreset.load(), 7);
    EXPECT_FLOAT_EQ (plainValue (*processor, "kaos"), getFactoryPresets()[7].kaos);

    // A knob moved after the preset stays where it is through many ticks: the silent
    // selection never applies the preset again.
    processor->setParameterPlain ("l1_amt", 0.1f);
    processor->setParameterPlain ("kaos", 0.9f);
    for (int i = 0; i < 10; ++i)
        content->timerCallback();
    EXPECT_EQ (content->presetBox.getSelectedId(), 8);
    EXPECT_FLOAT_EQ (plainValue (*processor, "l1_amt"), 0.1f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "kaos"), 0.9f);

    // A preset applied elsewhere (a restored state, another editor) shows on the next tick,
    // still without being applied again.
    processor->applyFactoryPreset (20);
    processor->setParameterPlain ("l1_amt", 0.2f);
    content->timerCallback();
    EXPECT_EQ (content->presetBox.getSelectedId(), 21);
    EXPECT_FLOAT_EQ (plainValue (*processor, "l1_amt"), 0.2f);

    // With no current preset the chooser shows "Eget läge".
    processor->currentPreset.store (-1);
    content->timerCallback();
    EXPECT_EQ (content->presetBox.getSelectedId(), 0);
    EXPECT_EQ (content->presetBox.getText(), "");
}

TEST_F (MainPanel, TheRunningTimerTicksOnItsOwn)
{
    open (false);
    // The real timer runs at 25 ms. The loop pumps messages until its first tick has selected a
    // preset, or until 2 s have passed.
    content->startTimer (25);
    EXPECT_TRUE (content->isTimerRunning());
    EXPECT_EQ (content->presetBox.getSelectedId(), 0);

    const auto until = juce::Time::getMillisecondCounter() + 2000;
    while (content->presetBox.getSelectedId() == 0 && juce::Time::getMillisecondCounter() < until)
    {
        juce::Thread::sleep (5);
        pumpMessages();
    }

    EXPECT_EQ (content->presetBox.getSelectedId(), 1);
}

TEST_F (MainPanel, SceneRowSavesWithSparaRecallsWithoutAndFollowsMidi)
{
    open (false);
    auto& mouse = mouseOnEditor();
    const auto expectRow = [this] (int current, std::initializer_list<int> stored)
    { expectSceneRow (*content, current, stored); };

    // This pins the brightened panel colour that expectSceneRow uses for stored slots.
    EXPECT_EQ (Palette::panel.brighter (0.25f), juce::Colour (0xff4f5052u));
    expectRow (-1, {});
    // shownScene starts at -1 before any scene has been shown.
    EXPECT_EQ (content->shownScene, -1);

    // SPARA, then scene 3: slot 2 is stored and lit, SPARA is off again.
    processor->setParameterPlain ("l1_amt", 0.3f);
    mouse.click (content->saveButton);
    EXPECT_TRUE (content->saveButton.getToggleState());
    // With save armed, the click stores the current values into slot 2 and disarms save.
    mouse.click (content->sceneButtons[2]);
    EXPECT_FALSE (content->saveButton.getToggleState());
    EXPECT_EQ (processor->currentScene, 2);
    EXPECT_FALSE (processor->sceneSlots[2].empty());
    expectRow (2, {2});

    // SPARA, then scene 6 with another value.
    processor->setParameterPlain ("l1_amt", 0.7f);
    mouse.click (content->saveButton);
    mouse.click (content->sceneButtons[5]);
    expectRow (5, {2, 5});

    // Without SPARA a click recalls: scene 3's value comes back and no preset is current.
    mouse.click (content->sceneButtons[2]);
    EXPECT_NEAR (plainValue (*processor, "l1_amt"), 0.3f, 1e-6);
    EXPECT_EQ (processor->currentPreset.load(), -1);
    expectRow (2, {2, 5});
    content->timerCallback();
    EXPECT_EQ (content->presetBox.getSelectedId(), 0);

    // An empty slot recalls nothing.
    const auto before = parameterValues (*processor);
    // Slot 7 is empty, so the click changes no parameter and the current scene stays at 2.
    mouse.click (content->sceneButtons[7]);
    EXPECT_EQ (parameterValues (*processor), before);
    EXPECT_EQ (processor->currentScene, 2);
    expectRow (2, {2, 5});

    // MIDI note 65 (F3) asks for scene 6; the processor's timer takes it and the panel's
    // next tick shows it.
    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8)100), 10);
    processor->processBlock (buffer, midi);
    // The request only takes effect in the processor's timer, which is run by hand here.
    processor->timerCallback();
    EXPECT_EQ (processor->currentScene, 5);
    EXPECT_NEAR (plainValue (*processor, "l1_amt"), 0.7f, 1e-6);
    expectRow (2, {2, 5}); // not before the tick
    content->timerCallback();
    expectRow (5, {2, 5});
}

TEST_F (MainPanel, SceneButtonsTellTheirMidiNotes)
{
    const char* const notes[8] = {"C3", "C#3", "D3", "D#3", "E3", "F3", "F#3", "G3"};

    for (const auto english : {false, true})
    {
        open (english);

        for (int i = 0; i < 8; ++i)
        {
            auto& b = content->sceneButtons[i];
            EXPECT_EQ (b.getButtonText(), juce::String (i + 1));
            // Clicks do not toggle the button; the panel sets each lit state itself from the
            // processor.
            EXPECT_FALSE (b.getClickingTogglesState());
            const auto expected = english
                                      ? "Scene " + juce::String (i + 1) +
                                            ": click to recall. Press SAVE first to save here. MIDI: " + notes[i]
                                      : juce::String::fromUTF8 ("Scen ") + juce::String (i + 1) +
                                            juce::String::fromUTF8 (
                                                ": klicka för att hämta. Tryck SPARA först för att spara hit. MIDI: ") +
                                            notes[i];
            EXPECT_EQ (b.getTooltip(), expected);
        }

        closeEditor (*processor, editor);
    }
}

TEST_F (MainPanel, AShapeFlashesOnceAndFadesInEightTicks)
{
    open (false);
    // hitCount is a per-shape counter. Each tick compares it with lastHitCount to see whether a
    // shape chopped since the last tick.
    auto& hits = processor->chopEngine.hitCount;

    content->timerCallback();
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (content->viewState.flash[j], 0.0f);

    // Three hits between two ticks light the flash to 1.0 once, and lastHitCount catches up to the
    // counter.
    hits[1].fetch_add (3); // several chops between two ticks flash once
    content->timerCallback();
    EXPECT_EQ (content->viewState.flash[1], 1.0f);
    EXPECT_EQ (content->viewState.lastHitCount[1], hits[1].load());
    EXPECT_EQ (content->viewState.flash[0], 0.0f);

    for (int tick = 1; tick <= 10; ++tick)
    {
        content->timerCallback();
        // Each tick fades the flash by 0.125, reaching 0 at tick 8. Ticks 9 and 10 stay clamped at
        // 0.
        EXPECT_FLOAT_EQ (content->viewState.flash[1], juce::jmax (0.0f, 1.0f - 0.125f * (float)tick)) << tick;
    }

    hits[1].fetch_add (1);
    hits[3].fetch_add (1);
    content->timerCallback();
    EXPECT_EQ (content->viewState.flash[1], 1.0f);
    EXPECT_EQ (content->viewState.flash[3], 1.0f);
}

TEST_F (MainPanel, TitleClickOpensTheCardAndAClickOnTheCardClosesIt)
{
    open (false);
    auto& mouse = mouseOnEditor();
    auto& card = *content->aboutOverlay;
    EXPECT_FALSE (card.isVisible());

    // The title rectangle spans x 18 to 317 and y 8 to 51. x = 318 and y = 57 both fall just
    // outside, so neither click opens the card.
    mouse.click ({318, 30});
    EXPECT_FALSE (card.isVisible());
    mouse.click ({200, 57});
    EXPECT_FALSE (card.isVisible());

    // The top-left corner of the title rectangle counts as inside it.
    mouse.click ({18, 8});
    EXPECT_TRUE (card.isVisible());
    // In front of every control (only the tooltip window, which stays on top, is above it).
    for (auto* control : std::initializer_list<juce::Component*>{
             &content->nextButton, &content->presetBox, &content->wheel, content->lanes[3].get(), &content->macroKnob})
        EXPECT_EQ (content->getComponentAt (control->getBounds().getCentre()), &card);
    EXPECT_EQ (card.title, juce::String::fromUTF8 ("ZÖRV"));
    EXPECT_EQ (card.subtitle, "geometrisk filtermaskin");

    // The controls beneath get nothing while the card shows: a click where ">" sits closes it.
    const auto presetBefore = processor->currentPreset.load();
    mouse.click (content->nextButton);
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (processor->currentPreset.load(), presetBefore);

    // Any button closes it.
    mouse.click ({100, 30});
    EXPECT_TRUE (card.isVisible());
    // A right-button click also closes the card.
    mouse.click ({600, 400}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (card.isVisible());
}

TEST_F (MainPanel, LanguageButtonStaysInFrontAndWorksWhileTheCardShows)
{
    open (false);
    auto& mouse = mouseOnEditor();
    auto& button = languageButton();

    // {30, 30} is inside the title rectangle and opens the card.
    mouse.click ({30, 30});
    ASSERT_TRUE (content->aboutOverlay->isVisible());
    EXPECT_EQ (editor->getComponentAt (button.getBounds().getCentre()), &button);

    const auto image = render (*editor);
    saveImage (image, "about-card-with-language-button");
    // Some accent shows in the button's area, excluding its right 19 px, above the card's
    // backdrop.
    EXPECT_GT (countPixels (image, button.getBounds().withTrimmedRight (19), Palette::accent, 8), 6);

    // The click reaches the button, not the card; the rebuilt panel has the card closed.
    mouse.click (button);
    EXPECT_TRUE (englishActive());
    reacquire();
    EXPECT_FALSE (content->aboutOverlay->isVisible());
    EXPECT_EQ (content->saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (content->aboutOverlay->subtitle, "geometric filter machine");
    // After the rebuild the language button is still the editor's last child, so it is drawn on
    // top.
    EXPECT_EQ (editor->getChildren().getLast(), &button);
}

TEST_F (MainPanel, LanguageSwitchRebuildsThePanelInEnglish)
{
    open (false);
    // Takt 2 is shown as id 3, "2 bars", and l2_fx 6 as id 7, "TAPE STOP". The rebuilt choosers
    // must keep these selections.
    processor->setParameterPlain ("takt", 2.0f);
    processor->setParameterPlain ("l2_fx", 6.0f);
    mouseOnEditor().click (languageButton());
    reacquire();
    ASSERT_TRUE (englishActive());
    auto& c = *content;

    // Buttons.
    EXPECT_EQ (c.saveButton.getButtonText(), "SAVE");
    EXPECT_EQ (c.linearButton.getButtonText(), "LINEAR");
    EXPECT_EQ (c.kickGuardButton.getButtonText(), "KICK GUARD");
    EXPECT_EQ (c.fillButton.getButtonText(), "FILL");
    EXPECT_EQ (c.prevButton.getButtonText(), "<");
    EXPECT_EQ (c.nextButton.getButtonText(), ">");
    // Each lane's on button is numbered from 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (lane (c, i).onButton.getButtonText(), "FORM " + juce::String (i + 1));

    // Choosers: the items, with the selection kept.
    EXPECT_EQ (itemTexts (c.rateBox), juce::StringArray ({"1/2 bar", "1 bar", "2 bars", "4 bars"}));
    EXPECT_EQ (c.rateBox.getSelectedId(), 3);
    EXPECT_EQ (c.rateBox.getText(), "2 bars");
    EXPECT_EQ (itemTexts (c.loopBox),
               juce::StringArray ({"LOOP OFF", "1 turn", "2 turns", "4 turns", "8 turns", "16 turns"}));
    EXPECT_EQ (itemTexts (c.phraseFillBox), juce::StringArray ({"PHRASE FILL OFF", "every 2nd bar", "every 4th bar",
                                                                "every 8th bar", "every 16th bar"}));
    EXPECT_EQ (itemTexts (lane (c, 1).effectBox),
               juce::StringArray ({"POP", "CUT", "STUTT", "CRASH", "COMB", "MUTE", "TAPE STOP", "REVERSE", "FREEZE"}));
    EXPECT_EQ (lane (c, 1).effectBox.getSelectedId(), 7);
    EXPECT_EQ (lane (c, 1).effectBox.getText(), "TAPE STOP");
    EXPECT_EQ (itemTexts (lane (c, 0).conditionBox), juce::StringArray ({"ALWAYS", "1:2", "2:2", "1:4", "2:4", "3:4",
                                                                         "4:4", "FILL", "NOT FILL", "NEIGHBOUR"}));

    // Tooltips.
    EXPECT_EQ (c.rateBox.getTooltip(), "How long one turn around the wheel takes");
    EXPECT_EQ (c.loopBox.getTooltip(), juce::String::fromUTF8 ("How many turns the DÉJÀ VU loop is"));
    EXPECT_EQ (c.grooveKnob.slider.getTooltip(), "Drags every other chop: funk and ghost feel");
    EXPECT_EQ (c.macroKnob.slider.getTooltip(), "One knob for everything: from a calm square to full milling chaos");
    EXPECT_EQ (c.diceButton.getTooltip(), "Randomize a whole new state");
    EXPECT_EQ (c.saveButton.getTooltip(), "Press SAVE and then a number to save the state as a scene");
    EXPECT_EQ (c.kickGuardButton.getTooltip(),
               juce::String::fromUTF8 (
                   "No chops where the kick hits. ZÖRV learns where the kick is (the KICK row in the strip)"));
    EXPECT_EQ (lane (c, 2).dice.getTooltip(), "Randomize this shape");
    EXPECT_EQ (lane (c, 2).conditionBox.getTooltip(), "Condition: when the shape may chop");
    EXPECT_EQ (lane (c, 2).knobs[0].slider.getTooltip(), "Number of corners = number of chops per turn");
    EXPECT_EQ (lane (c, 2).knobs[5].slider.getTooltip(),
               "How long the chop holds, as a share of the distance to the next corner");

    // Captions translate, whether stored translated or translated when drawn.
    EXPECT_EQ (tr (c.grooveKnob.caption), "GROOVE");
    EXPECT_EQ (tr (c.chaosKnob.caption), "CHAOS");
    EXPECT_EQ (tr (c.outKnob.caption), "OUT");
    EXPECT_EQ (tr (lane (c, 0).knobs[3].caption), "DEPTH");
    EXPECT_EQ (tr (c.diceButton.label), "ALL");

    saveImage (render (*editor), "main-panel-english");
}

TEST_F (MainPanel, ShapeDescriptionShowsTheConditionOrElseTheEffect)
{
    open (false);
    auto* panel = &lane (*content, 0);
    const auto area = panel->descriptionArea;
    ASSERT_EQ (area, juce::Rectangle<int> (320, 8, 170, 26));

    // What the description area looks like with exactly this text drawn in it.
    const auto reference = [&] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (Palette::panelFill);
        g.setColour (Palette::dim);
        g.setFont (editorFont (10.5f));
        g.drawFittedText (text, area.withZeroOrigin(), juce::Justification::centredLeft, 2, 0.9f);
        return image;
    };

    // Only the description area of the rendered lane is compared.
    const auto shown = [&] { return render (*panel).getClippedImage (area); };

    // The two images are compared pixel by pixel, allowing a difference of 2 per pixel.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! sameColour (a.getPixelAt (x, y), b.getPixelAt (x, y), 2))
                    return false;
        return true;
    };

    const auto& effects = effectDescriptions();
    const auto& conditions = conditionDescriptions();

    processor->setParameterPlain ("l1_fx", 4.0f); // KAM
    // Condition 0 shows the effect's description. Any other condition shows the condition's
    // description instead.
    processor->setParameterPlain ("l1_cond", 0.0f);
    EXPECT_TRUE (same (shown(), reference (effects[4])));
    EXPECT_EQ (panel->effectBox.getTooltip(), effects[4]);

    processor->setParameterPlain ("l1_cond", 1.0f); // 1:2
    EXPECT_TRUE (same (shown(), reference (conditions[1])));
    EXPECT_FALSE (same (shown(), reference (effects[4])));
    EXPECT_EQ (panel->conditionBox.getTooltip(), conditions[1]);

    // Chooser id 1 is condition 0, so the effect's description returns.
    panel->conditionBox.setSelectedId (1, juce::sendNotificationSync); // the user picks ALLTID
    EXPECT_EQ (plainValue (*processor, "l1_cond"), 0.0f);
    EXPECT_TRUE (same (shown(), reference (effects[4])));
    EXPECT_EQ (panel->conditionBox.getTooltip(), conditions[0]);

    // Id 9 is effect 8, since ids are the value plus one.
    panel->effectBox.setSelectedId (9, juce::sendNotificationSync); // FRYS
    EXPECT_EQ (plainValue (*processor, "l1_fx"), 8.0f);
    EXPECT_TRUE (same (shown(), reference (effects[8])));
    EXPECT_EQ (panel->effectBox.getTooltip(), effects[8]);

    // The descriptions stay Swedish in English too.
    closeEditor (*processor, editor);
    open (true);
    panel = &lane (*content, 0);
    processor->setParameterPlain ("l1_cond", 9.0f); // GRANNE
    EXPECT_TRUE (same (shown(), reference (conditions[9])));
    EXPECT_EQ (panel->conditionBox.getTooltip(), conditions[9]);
}

TEST_F (MainPanel, HostAutomationReachesEveryBoundControl)
{
    open (false);
    auto& c = *content;

    // The bindings are built once from the open panel and used for both rounds below.
    const auto bindings = boundControls (c);

    ASSERT_EQ (bindings.size(), 49u);

    // Two rounds of new values, written from a host thread the way automation arrives.
    for (const auto normalised : {0.8f, 0.15f})
    {
        // Each value is written from a separate thread. After the join, pumpMessages lets the
        // updates reach the controls on the message thread before they are read.
        std::thread host (
            [&]
            {
                for (const auto& b : bindings)
                    processor->parameterTree.getParameter (b.id)->setValueNotifyingHost (normalised);
            });
        host.join();
        pumpMessages();

        for (const auto& b : bindings)
        {
            // The expected value is read back in plain units, because each parameter maps the same
            // normalised value onto its own range.
            const auto expected = plainValue (*processor, b.id);
            EXPECT_NEAR (b.shown(), expected, 1e-5f) << b.id << " at " << normalised;
        }
    }
}

// A host sends a value that is not a number to every parameter, before the editor opens and while
// it is open, from its own thread and from the message thread. The editor opens, paints and closes
// within seconds (a watchdog ends a hang as a failure), every control shows the value that stands,
// and the window looks exactly as it did before the host's NaN.
TEST_F (MainPanel, ANaNFromAHostLeavesEveryControlOnTheValueThatStands)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto sendNaN = [this, nan]
    {
        for (const auto& id : parameterIDs())
            processor->parameterTree.getParameter (id)->setValueNotifyingHost (nan);
    };
    const auto expectStandingValues = [this] (const char* when)
    {
        for (const auto& b : boundControls (*content))
            EXPECT_NEAR (b.shown(), plainValue (*processor, b.id), 1e-5f) << b.id << " " << when;
    };

    // A session's values, off the defaults and off what a NaN used to read as.
    for (const auto& id : parameterIDs())
        processor->parameterTree.getParameter (id)->setValueNotifyingHost (0.7f);
    const auto values = parameterValues (*processor);
    open (false);
    pumpMessages();
    content->timerCallback();
    // This image of the editor before any NaN is the reference that later renders must match pixel
    // for pixel.
    const auto before = render (*editor);
    closeEditor (*processor, editor);

    // Each timed step below must finish within 10 s.
    Watchdog watchdog (ZORV_HOSTILE_INPUT_DIR, std::chrono::seconds (10));
    const std::string input = "NaN as the normalised value of all 49 parameters";
    juce::Image opened, afterwards;
    watchdog.time (input.data(), input.size(), "opening the editor after a host's NaN",
                   [&]
                   {
                       sendNaN();
                       open (false);
                       pumpMessages();
                       content->timerCallback();
                       opened = render (*editor);
                   });
    // The NaN sent before opening has left every stored value as it was.
    EXPECT_EQ (parameterValues (*processor), values);
    expectStandingValues ("after opening");

    watchdog.time (input.data(), input.size(), "a host's NaN while the editor is open",
                   [&]
                   {
                       std::thread host (sendNaN);
                       host.join();
                       pumpMessages();
                       // A second round of NaN is sent from the message thread itself.
                       sendNaN();
                       pumpMessages();
                       content->timerCallback();
                       afterwards = render (*editor);
                   });
    EXPECT_EQ (parameterValues (*processor), values);
    expectStandingValues ("while open");

    saveImage (opened, "main_panel_after_a_hosts_nan");
    for (const auto* image : {&opened, &afterwards})
    {
        ASSERT_EQ (image->getBounds(), before.getBounds());
        int differing = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                differing += image->getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << (image == &opened ? "after opening" : "while open");
    }

    watchdog.time (input.data(), input.size(), "closing the editor after a host's NaN",
                   [&]
                   {
                       closeEditor (*processor, editor);
                       pumpMessages();
                   });
}

// A host loads a state while the editor is open (opening a project, a preset browser) and no scene
// is current before or after: by the next tick the row shows the slots the state holds.
TEST_F (MainPanel, SceneRowFollowsAStateTheHostLoads)
{
    juce::MemoryBlock withScenes, withoutScenes;
    {
        auto other = makeProcessor();
        other->getStateInformation (withoutScenes);
        other->saveScene (1);
        other->saveScene (4);
        other->getStateInformation (withScenes);
    }

    open (false);
    content->timerCallback();
    expectSceneRow (*content, -1, {});

    processor->setStateInformation (withScenes.getData(), (int)withScenes.getSize());
    // Loading a state with stored scenes still leaves no scene current.
    ASSERT_EQ (processor->currentScene.load(), -1);
    content->timerCallback();
    // The row marks slots 1 and 4 as stored but lights neither.
    expectSceneRow (*content, -1, {1, 4});

    // From a host thread of its own, as some hosts load.
    std::thread host ([&] { processor->setStateInformation (withoutScenes.getData(), (int)withoutScenes.getSize()); });
    host.join();
    content->timerCallback();
    expectSceneRow (*content, -1, {});
}

TEST_F (MainPanel, PresetFromTheChooserMovesEveryKnobAndChooser)
{
    open (false);
    auto& c = *content;
    // Index 33 is the last preset, chosen from the chooser as id 34.
    const int index = 33;
    const auto& preset = getFactoryPresets()[index];
    c.presetBox.setSelectedId (index + 1, juce::sendNotificationSync);
    ASSERT_EQ (processor->currentPreset.load(), index);

    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE (juce::String ("shape ") + juce::String (j + 1));
        auto& l = lane (c, j);
        const auto& s = preset.shapes[j];
        EXPECT_EQ (l.onButton.getToggleState(), s.on);
        EXPECT_EQ (l.effectBox.getSelectedId(), s.fx + 1);
        EXPECT_EQ (l.conditionBox.getSelectedId(), s.cond + 1);
        EXPECT_EQ ((int)l.knobs[0].slider.getValue(), s.sides);
        // The rotation knob shows degrees divided by 360.
        EXPECT_NEAR (l.knobs[1].slider.getValue(), s.rotDegrees / 360.0f, 1e-5);
        EXPECT_NEAR (l.knobs[2].slider.getValue(), s.spin, 1e-5);
        EXPECT_NEAR (l.knobs[3].slider.getValue(), s.amt, 1e-5);
        EXPECT_NEAR (l.knobs[4].slider.getValue(), s.tone, 1e-5);
        EXPECT_NEAR (l.knobs[5].slider.getValue(), s.len, 1e-5);
    }

    EXPECT_EQ (c.rateBox.getSelectedId(), preset.takt + 1);
    EXPECT_NEAR (c.grooveKnob.slider.getValue(), preset.svang, 1e-5);
    EXPECT_NEAR (c.chaosKnob.slider.getValue(), preset.kaos, 1e-5);
    EXPECT_NEAR (c.macroKnob.slider.getValue(), preset.makro, 1e-5);
    EXPECT_EQ (c.linearButton.getToggleState(), preset.linjar);
    EXPECT_EQ (c.loopBox.getSelectedId(), preset.loop + 1);
    EXPECT_NEAR (c.dejavuKnob.slider.getValue(), preset.dejavu, 1e-5);
    EXPECT_EQ (c.phraseFillBox.getSelectedId(), preset.zorvfyll + 1);
    EXPECT_EQ (c.kickGuardButton.getToggleState(), preset.kspar);
    EXPECT_NEAR (c.pumpKnob.slider.getValue(), preset.pump, 1e-5);
}

TEST_F (MainPanel, MovingAKnobOrAToggleIsOneHostGesture)
{
    open (false);
    auto& mouse = mouseOnEditor();
    HostView host;
    // The listener sees every gesture and value change. It is removed before host goes out of
    // scope.
    processor->addListener (&host);

    auto& knob = lane (*content, 0).knobs[3]; // DJUP of shape 1
    const auto before = plainValue (*processor, "l1_amt");
    // The drag works in editor coordinates, so the knob centre is converted from the slider's
    // local coordinates.
    const auto centre = editor->getLocalPoint (&knob.slider, knob.slider.getLocalBounds().getCentre());
    // Dragging up 40 px raises l1_amt. The whole drag must be one begin and one end, with every
    // value change between them.
    mouse.drag (centre, centre + juce::Point<int> (0, -40));

    const auto amt = indexOf (*processor, "l1_amt");
    EXPECT_GT (plainValue (*processor, "l1_amt"), before);
    EXPECT_EQ (host.count ('b', amt), 1);
    EXPECT_EQ (host.count ('e', amt), 1);
    EXPECT_GE (host.count ('v', amt), 1);
    EXPECT_TRUE (host.everyChangeInsideAGesture());

    host.events.clear();
    // The toggle turns linjar on to 1, again inside a single gesture.
    mouse.click (content->linearButton);
    const auto linjar = indexOf (*processor, "linjar");
    EXPECT_EQ (plainValue (*processor, "linjar"), 1.0f);
    EXPECT_EQ (host.count ('b', linjar), 1);
    EXPECT_EQ (host.count ('e', linjar), 1);
    EXPECT_TRUE (host.everyChangeInsideAGesture());

    processor->removeListener (&host);
}
