/*
 * Builds the editor's main panel and keeps it in step with the processor. The constructor creates
 * every control, binds knobs, choosers and toggles to the processor's parameter tree, and starts a
 * 25 ms timer. The preset box, its step buttons, the dice and the scene buttons act on the
 * processor directly. Each timer tick then reads the processor's atomic hit counters, current
 * scene, slot version and current preset. It uses them to fade the per-shape flashes the wheel
 * draws, and to bring the scene buttons and preset box back into line.
 */
#include "ZorvContent.h"

#include "Dice.h"
#include "FactoryPresets.h"
#include "Palette.h"
#include "Parameters.h"

ZorvContent::ZorvContent (ZorvProcessor& p) : processor (p)
{
    auto& tree = processor.parameterTree;

    addAndMakeVisible (wheel);
    addAndMakeVisible (strip);

    for (int index = 0; index < 4; ++index)
    {
        // One panel per shape, each told its index 0 to 3.
        lanes[index] = std::make_unique<LanePanel> (processor, index);
        addAndMakeVisible (*lanes[index]);
    }

    fillPresetBox();
    // Item ids are the preset index plus one, because id 0 means nothing is selected; that id
    // never reaches applyFactoryPreset.
    presetBox.onChange = [this]
    {
        const auto id = presetBox.getSelectedId();

        if (id > 0)
            processor.applyFactoryPreset (id - 1);
    };
    // Shown while the selected id is 0, which the timer sets whenever the processor reports no
    // current preset.
    presetBox.setTextWhenNothingSelected (tr ("Eget läge"));
    addAndMakeVisible (presetBox);

    prevButton.setButtonText ("<");
    nextButton.setButtonText (">");
    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    diceButton.onClick = [this] { rollEverything(); };
    addAndMakeVisible (diceButton);

    mixKnob.attach (tree, "mix", "MIX");
    outKnob.attach (tree, "ut", "UT");
    grooveKnob.attach (tree, "svang", tr ("SVÄNG"));
    chaosKnob.attach (tree, "kaos", "KAOS");
    macroKnob.attach (tree, "makro", "MAKRO");
    grooveKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::yellow);
    chaosKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::purple);
    grooveKnob.slider.setTooltip (tr ("Släpar vartannat hugg: funk och ghost-känsla"));
    chaosKnob.slider.setTooltip (tr ("Hörnen hoppar lite och hugg faller bort, nytt varje varv"));
    macroKnob.slider.setTooltip (tr ("En ratt för allt: från lugn fyrkant till fullt zörv-kaos"));
    dejavuKnob.attach (tree, "dejavu", tr ("DÉJÀ VU"));
    pumpKnob.attach (tree, "pump", "PUMP");
    dejavuKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::purple);
    pumpKnob.slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::sand);
    dejavuKnob.slider.setTooltip (tr ("Låser kaoset i en loop. 100 % = samma stök varje loop, 0 % = nytt varje varv"));
    pumpKnob.slider.setTooltip (tr ("Kicken trycker undan effekten och går igenom torr"));

    for (auto* knob : {&mixKnob, &outKnob, &grooveKnob, &chaosKnob, &macroKnob, &dejavuKnob, &pumpKnob})
        addAndMakeVisible (*knob);

    // Items are added from id 1 before the attachment is made, so the attachment has entries to
    // select from the moment it exists.
    loopBox.addItemList (loopChoices(), 1);
    loopAttachment = std::make_unique<ComboBoxAttachment> (tree, "loop", loopBox);
    loopBox.setTooltip (tr ("Hur många varv DÉJÀ VU-loopen är"));
    loopBox.setColour (juce::ComboBox::arrowColourId, Palette::purple);
    addAndMakeVisible (loopBox);

    phraseFillBox.addItemList (phraseFillChoices(), 1);
    phraseFillAttachment = std::make_unique<ComboBoxAttachment> (tree, "zorvfyll", phraseFillBox);
    phraseFillBox.setTooltip (tr ("Slår på FYLL automatiskt sista takten i varje zorv"));
    addAndMakeVisible (phraseFillBox);

    fillButton.setButtonText ("FYLL");
    // Toggle buttons stay latched, so each one shows the bool parameter its attachment binds.
    fillButton.setClickingTogglesState (true);
    fillButton.setTooltip (
        tr ("Fyll: mer kaos, och former med villkor FYLL hugger. Mappa till en MIDI-knapp för live"));
    fillAttachment = std::make_unique<ButtonAttachment> (tree, "fyll", fillButton);
    addAndMakeVisible (fillButton);

    kickGuardButton.setButtonText (tr ("KICK-SPÄRR"));
    kickGuardButton.setClickingTogglesState (true);
    kickGuardButton.setColour (juce::TextButton::buttonOnColourId, Palette::sand);
    kickGuardButton.setTooltip (tr ("Inga hugg där kicken slår. ZÖRV lär sig var kicken ligger (KICK-raden i remsan)"));
    kickGuardAttachment = std::make_unique<ButtonAttachment> (tree, "kspar", kickGuardButton);
    addAndMakeVisible (kickGuardButton);

    rateBox.addItemList (rateChoices(), 1);
    rateAttachment = std::make_unique<ComboBoxAttachment> (tree, "takt", rateBox);
    rateBox.setTooltip (tr ("Hur lång tid ett varv runt hjulet tar"));
    addAndMakeVisible (rateBox);

    linearButton.setButtonText (tr ("LINJÄR"));
    linearButton.setClickingTogglesState (true);
    linearButton.setTooltip (tr ("Ett hugg åt gången. Nytt hugg tystar de andra, som linjärt trumspel"));
    linearAttachment = std::make_unique<ButtonAttachment> (tree, "linjar", linearButton);
    addAndMakeVisible (linearButton);

    // Scene n names MIDI note 59 + n with middle C written as octave 3, so scene 1 reads as note
    // 60 and scene 8 as note 67.
    for (int n = 1; n <= 8; ++n)
    {
        auto& button = sceneButtons[n - 1];
        button.setButtonText (juce::String (n));
        button.setTooltip (tr ("Scen ") + juce::String (n) +
                           tr (": klicka för att hämta. Tryck SPARA först för att spara hit. MIDI: ") +
                           juce::MidiMessage::getMidiNoteName (59 + n, true, true, 3));
        // The slot is captured as a zero-based copy, so each button keeps its own index.
        button.onClick = [this, slot = n - 1] { sceneClicked (slot); };
        addAndMakeVisible (button);
    }

    saveButton.setButtonText ("SPARA");
    // SPARA has no attachment: its toggle is only the armed flag that sceneClicked reads and
    // clears.
    saveButton.setClickingTogglesState (true);
    saveButton.setColour (juce::TextButton::buttonOnColourId, Palette::red);
    saveButton.setTooltip (tr ("Tryck SPARA och sedan en siffra för att spara läget som en scen"));
    addAndMakeVisible (saveButton);

    // Sets shownScene and shownSlotsVersion from the processor before the first tick compares
    // against them.
    updateSceneButtons();

    aboutOverlay = std::make_unique<AboutOverlay> (tr ("ZÖRV"), tr ("geometrisk filtermaskin"));
    // Added hidden; mouseDown shows it when the title is clicked.
    addChildComponent (*aboutOverlay);

    // 40 ticks a second drive the hit flashes, repaints and scene and preset syncing.
    startTimer (25);
}

ZorvContent::~ZorvContent() = default;

void ZorvContent::fillPresetBox()
{
    // Cleared without a notification so onChange does not fire and apply a preset.
    presetBox.clear (juce::dontSendNotification);

    const auto& presets = getFactoryPresets();

    // Presets are grouped by walking all of them once per heading; presets with an empty category
    // come under no section heading.
    for (const auto& heading : presetCategoryHeadings())
    {
        if (heading.isNotEmpty())
            presetBox.addSectionHeading (heading);

        for (int index = 0; index < (int)presets.size(); ++index)
        {
            // Only presets whose category matches this heading are added in this pass.
            if (juce::String::fromUTF8 (presets[(size_t)index].category) != heading)
                continue;

            const auto name = tr (presets[(size_t)index].name);

            // A preset whose translated name is empty gets no entry.
            if (name.isNotEmpty())
                presetBox.addItem (name, index + 1);
        }
    }
}

void ZorvContent::stepPreset (int direction)
{
    const auto count = (int)getFactoryPresets().size();
    const auto current = processor.currentPreset.load();
    // Any current value outside 0 to count - 1, such as -1 after a roll, counts as no current
    // preset.
    const auto hasCurrent = current >= 0 && current < count;
    int next;

    // With 10 presets, stepping forward from 9 gives 0 and back from 0 gives 9; with no current
    // preset, forward starts at 0 and back at 9.
    if (direction > 0)
        next = hasCurrent ? (current + 1) % count : 0;
    else
        next = hasCurrent ? (current - 1 + count) % count : count - 1;

    processor.applyFactoryPreset (next);
}

void ZorvContent::rollEverything()
{
    diceButton.roll();
    rollWholeState (processor, juce::Random::getSystemRandom());
    // The roll leaves no preset current, so the timer keeps the box at nothing selected.
    processor.currentPreset.store (-1);
    // Cleared at once and without a notification, so onChange is not triggered.
    presetBox.setSelectedId (0, juce::dontSendNotification);
}

void ZorvContent::sceneClicked (int slot)
{
    const auto armed = saveButton.getToggleState();

    if (armed)
    {
        // Disarmed without a notification, so a save takes only one scene click after arming.
        saveButton.setToggleState (false, juce::dontSendNotification);
        processor.saveScene (slot);
    }
    else
    {
        processor.recallScene (slot);
    }

    // Refreshed now instead of waiting for the next timer tick.
    updateSceneButtons();
}

void ZorvContent::updateSceneButtons()
{
    // The version first: a change while the slots are read shows on the next tick.
    shownSlotsVersion = processor.sceneSlotsVersion.load();
    shownScene = processor.currentScene.load();
    const auto storedScenes = processor.storedScenes();

    for (int i = 0; i < 8; ++i)
    {
        const auto stored = storedScenes[(size_t)i];
        auto& button = sceneButtons[i];
        // Stored slots are brighter with full text; empty slots keep the panel colour with dimmed,
        // semi-transparent text.
        button.setColour (juce::TextButton::buttonColourId, stored ? Palette::panel.brighter (0.25f) : Palette::panel);
        button.setColour (juce::TextButton::textColourOffId,
                          stored ? Palette::text : Palette::dim.withAlpha ((juce::uint8)0x99));
        // Lit only when the slot holds a scene and it is the current one.
        button.setToggleState (stored && i == shownScene, juce::dontSendNotification);
    }
}

void ZorvContent::timerCallback()
{
    for (int j = 0; j < 4; ++j)
    {
        // Any change in the counter lights the flash, so the counter's size does not matter, only
        // that it changed since the last tick.
        const int count = processor.chopEngine.hitCount[j].load (std::memory_order_relaxed);

        if (count != viewState.lastHitCount[j])
        {
            viewState.lastHitCount[j] = count;
            viewState.flash[j] = 1.0f;
        }
        else
        {
            // A hit sets the flash to 1.0; it then falls 0.125 a tick and reaches 0 after 8 ticks,
            // about 200 ms.
            viewState.flash[j] = juce::jmax (viewState.flash[j] - 0.125f, 0.0f);
        }
    }

    wheel.repaint();
    strip.repaint();

    // The buttons are rebuilt only when the scene or the slot contents changed.
    if (processor.currentScene.load() != shownScene || processor.sceneSlotsVersion.load() != shownSlotsVersion)
        updateSceneButtons();

    const auto preset = processor.currentPreset.load();
    // Maps preset index p to item id p + 1, and any negative index to 0, nothing selected.
    const auto wanted = preset >= 0 ? preset + 1 : 0;

    // Set without a notification, so syncing never applies the preset again.
    if (presetBox.getSelectedId() != wanted)
        presetBox.setSelectedId (wanted, juce::dontSendNotification);
}

void ZorvContent::mouseDown (const juce::MouseEvent& event)
{
    // titleRect is set in resized; clicks on child components do not reach this handler.
    if (titleRect.contains (event.getPosition()))
    {
        aboutOverlay->setVisible (true);
        // Brought to the front without taking keyboard focus.
        aboutOverlay->toFront (false);
    }
}
