/*
 * Wraps a rotary slider and paints a caption and the parameter's value text in a 26-pixel band
 * below it. attach binds the slider to a parameter and sets its default return.
 */
#include "Knob.h"

#include "FontCompat.h"
#include "Palette.h"
#include "Texts.h"

Knob::Knob()
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The knob turns from 1.25π to 2.75π, a sweep of 1.5π, and stops at both ends.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    // The knob paints the value text itself, so every value change repaints it.
    slider.onValueChange = [this] { repaint(); };
    slider.setDoubleClickReturnValue (false, 0.0);
    addAndMakeVisible (slider);
}

Knob::~Knob() = default;

void Knob::attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                   const juce::String& captionText)
{
    // The old binding is released first, so it is no longer listening when the new one takes the
    // slider.
    attachment.reset();
    caption = captionText;
    attachment = std::make_unique<SliderAttachment> (tree, parameterID, slider);

    if (auto* parameter = tree.getParameter (parameterID))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);

    repaint();
}

void Knob::resized()
{
    slider.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 26));
}

void Knob::paint (juce::Graphics& g)
{
    auto band = getLocalBounds().removeFromBottom (juce::jmin (26, getHeight()));
    // The caption takes the band's top 12 pixels and the value text the 14 below.
    const auto captionRow = band.removeFromTop (juce::jmin (12, band.getHeight()));

    g.setColour (Palette::dim);
    g.setFont (editorFont (9.5f));
    g.drawText (tr (caption), captionRow.toFloat(), juce::Justification::centred, true);

    g.setColour (Palette::text);
    g.setFont (editorFont (11.0f, juce::Font::bold));
    g.drawText (slider.getTextFromValue (slider.getValue()), band.toFloat(), juce::Justification::centred, true);
}
