/*
 * Builds the panel for one shape: a toggle, effect and condition boxes, a die and six knobs, each
 * bound through shapeParamID to that shape's parameter. The boxes' onChange updates their tooltip
 * and repaints. paint shows the condition's description when a condition is chosen and the
 * effect's otherwise, with a side stripe whose strength follows the on value read from the tree.
 */
#include "LanePanel.h"

#include "Dice.h"
#include "FontCompat.h"
#include "Palette.h"
#include "Parameters.h"
#include "Texts.h"

namespace
{
struct KnobSpec
{
    const char* caption;
    const char* suffix;
    const char* tooltip;
};

// Caption and tooltip are translated with tr where they are used; the suffix completes the
// parameter id.
const KnobSpec knobSpecs[6] = {
    {"HÖRN", "sides", "Antal hörn = antal hugg per varv"},
    {"VRID", "rot", "Vrider formen: flyttar alla hugg"},
    {"SNURR", "spin", "Formen snurrar av sig själv. Plus medsols, minus motsols"},
    {"DJUP", "amt", "Hur hårt effekten hugger"},
    {"TON", "tone", "Effektens färg: cutoff, bitens längd, tonhöjd eller krossgrad"},
    {"LÄNGD", "len", "Hur länge hugget håller, som del av avståndet till nästa hörn"},
};

juce::String descriptionAt (const juce::StringArray& list, int index)
{
    // An out-of-range index, such as -1 while nothing is selected, gives an empty text.
    return juce::isPositiveAndBelow (index, list.size()) ? list[index] : juce::String();
}
} // namespace

juce::Colour laneColour (int index)
{
    static const juce::Colour colours[4] = {Palette::accent, Palette::cyan, Palette::yellow, Palette::purple};
    return colours[juce::jlimit (0, 3, index)];
}

LanePanel::LanePanel (ZorvProcessor& p, int shapeIndex)
    : processor (p), index (shapeIndex), dice (tr ("Slumpa den här formen"), {})
{
    const auto colour = laneColour (index);
    auto& tree = processor.parameterTree;

    onButton.setButtonText ("FORM " + juce::String (index + 1));
    onButton.setClickingTogglesState (true);
    onButton.setColour (juce::TextButton::buttonOnColourId, colour);
    onAttachment = std::make_unique<ButtonAttachment> (tree, shapeParamID (index, "on"), onButton);
    onButton.onStateChange = [this] { repaint(); };
    addAndMakeVisible (onButton);

    // Item ids start at 1, matching the attachment's rule of id = choice index + 1.
    effectBox.addItemList (effectChoices(), 1);
    effectBox.setColour (juce::ComboBox::arrowColourId, colour);
    effectAttachment = std::make_unique<ComboBoxAttachment> (tree, shapeParamID (index, "fx"), effectBox);
    effectBox.onChange = [this]
    {
        effectBox.setTooltip (descriptionAt (effectDescriptions(), effectBox.getSelectedItemIndex()));
        repaint();
    };
    addAndMakeVisible (effectBox);

    conditionBox.addItemList (conditionChoices(), 1);
    conditionBox.setColour (juce::ComboBox::arrowColourId, colour);
    conditionAttachment = std::make_unique<ComboBoxAttachment> (tree, shapeParamID (index, "cond"), conditionBox);
    conditionBox.onChange = [this]
    {
        conditionBox.setTooltip (descriptionAt (conditionDescriptions(), conditionBox.getSelectedItemIndex()));
        repaint();
    };
    // This general tooltip stands until the first onChange replaces it with a description.
    conditionBox.setTooltip (tr ("Villkor: när formen får hugga"));
    addAndMakeVisible (conditionBox);

    dice.onClick = [this]
    {
        // The face changes only as a visual cue; it plays no part in what rollShape draws.
        dice.roll();
        rollShape (processor, index, juce::Random::getSystemRandom());
        // A rolled shape is no longer the preset's: the chooser shows "Eget läge", as after the big die.
        processor.currentPreset.store (-1);
    };
    addAndMakeVisible (dice);

    for (int i = 0; i < 6; ++i)
    {
        knobs[i].attach (tree, shapeParamID (index, knobSpecs[i].suffix), tr (knobSpecs[i].caption));
        knobs[i].slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
        addAndMakeVisible (knobs[i]);
    }

    for (int i = 0; i < 6; ++i)
        knobs[i].slider.setTooltip (tr (knobSpecs[i].tooltip));
}

LanePanel::~LanePanel() = default;

void LanePanel::resized()
{
    auto inner = getLocalBounds().reduced (12, 8);
    auto row = inner.removeFromTop (26);

    onButton.setBounds (row.removeFromLeft (84));
    row.removeFromLeft (8);
    effectBox.setBounds (row.removeFromLeft (112));
    row.removeFromLeft (6);
    conditionBox.setBounds (row.removeFromLeft (88));
    dice.setBounds (row.removeFromRight (26));
    // The die is placed from the right, then 10 pixels on the left and 6 on the right are trimmed;
    // what remains between the condition box and the die holds the description.
    row.removeFromLeft (10);
    row.removeFromRight (6);
    descriptionArea = row;

    inner.removeFromTop (4);
    // Integer division: at an inner width of 476, each knob gets 79 pixels and 2 stay empty at the
    // right.
    const auto knobWidth = inner.getWidth() / 6;

    for (auto& knob : knobs)
        knob.setBounds (inner.removeFromLeft (knobWidth));
}

void LanePanel::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.setColour (Palette::panelFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (Palette::track);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);

    const auto* on = processor.parameterTree.getRawParameterValue (shapeParamID (index, "on"));
    // A missing on parameter paints the stripe as off.
    const auto isOn = on != nullptr && on->load() > 0.5f;
    g.setColour (laneColour (index).withAlpha (isOn ? 0.9f : 0.25f));
    g.fillRoundedRectangle (0.0f, 6.0f, juce::jmin (w, 4.0f), juce::jmax (0.0f, h - 12.0f), 2.0f);

    // Both indexes are bounded before they index the description lists; with no condition selected
    // (-1) or condition 0, the effect's description is shown.
    const auto fx = juce::jlimit (0, 8, effectBox.getSelectedItemIndex());
    const auto cond = juce::jmin (conditionBox.getSelectedItemIndex(), 9);
    const auto text = cond >= 1 ? conditionDescriptions()[cond] : effectDescriptions()[fx];

    g.setColour (Palette::dim);
    g.setFont (editorFont (10.5f, juce::Font::plain));
    g.drawFittedText (text, descriptionArea, juce::Justification::centredLeft, 2, 0.9f);
}
