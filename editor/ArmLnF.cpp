/*
 * Gives the editor's controls their colours, drawing and fonts. The constructor maps JUCE colour
 * ids for buttons, combo boxes, menus, sliders, labels, lists, scroll bars and toggles onto the
 * palette. The overrides draw knobs, button backgrounds and combo boxes; some colours are read
 * back through findColour, so a colour set on one control changes its drawing, while others come
 * straight from the palette. Every font comes from editorFont.
 */
#include "ArmLnF.h"

#include "FontCompat.h"
#include "Palette.h"

ArmLnF::ArmLnF()
{
    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour (juce::TextButton::buttonColourId, Palette::panel);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::background);
    setColour (juce::ComboBox::backgroundColourId, Palette::panel);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::arrowColourId, Palette::accent);
    setColour (juce::PopupMenu::backgroundColourId, Palette::panelFill);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::background);
    setColour (juce::PopupMenu::headerTextColourId, Palette::dim);
    setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    setColour (juce::Slider::textBoxBackgroundColourId, Palette::panel);
    setColour (juce::Slider::textBoxOutlineColourId, Palette::outline);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::ListBox::backgroundColourId, Palette::panelFill);
    setColour (juce::ScrollBar::thumbColourId, Palette::outline);
    setColour (juce::ToggleButton::textColourId, Palette::text);
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
}

void ArmLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The knob fills the largest square 2 px inside the bounds, centred on the longer side; jmax
    // stops bounds under 4 px from going negative. E.g. 60 by 80 gives a 56 px square at (x+2,
    // y+12).
    const auto shrunkWidth = (float)juce::jmax (width - 4, 0);
    const auto shrunkHeight = (float)juce::jmax (height - 4, 0);
    const auto side = juce::jmin (shrunkWidth, shrunkHeight);
    const juce::Rectangle<float> square ((float)x + 2.0f + (shrunkWidth - side) / 2.0f,
                                         (float)y + 2.0f + (shrunkHeight - side) / 2.0f, side, side);

    // The stroke is 9% of the side but at least 2.5 px, and the arc is pulled in by half a stroke
    // so its butt ends stay inside the square: a 56 px square gives a 5.04 px stroke and a radius
    // of 25.48.
    const auto lineWidth = juce::jmax (side * 0.09f, 2.5f);
    const auto arcArea = square.reduced (lineWidth / 2.0f);
    const auto centreX = arcArea.getCentreX();
    const auto centreY = arcArea.getCentreY();
    const auto radius = arcArea.getWidth() / 2.0f;
    const auto valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Palette::track);
    g.strokePath (track, stroke);

    // A range around zero grows its arc from the middle of the travel, left or right.
    const auto bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    const auto origin = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;

    juce::Path value;
    // jmin and jmax order the ends, so a value below the origin draws from the value up to the
    // origin.
    value.addCentredArc (centreX, centreY, radius, radius, 0.0f, juce::jmin (origin, valueAngle),
                         juce::jmax (origin, valueAngle), true);
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderFillColourId) : Palette::dim);
    g.strokePath (value, stroke);

    // The body sits 1.7 strokes inside the square, leaving a 0.7 stroke gap inside the arc's inner
    // edge.
    const auto body = square.reduced (1.7f * lineWidth);
    const auto diameter = body.getWidth();
    g.setColour (Palette::panel);
    g.fillEllipse (body);
    g.setColour (Palette::outline);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    // The pointer is built pointing up from the origin, 3 px inside the rim and 32% of the
    // diameter long, then rotated by the value angle and moved to the body's centre.
    pointer.addRoundedRectangle (-1.5f, 3.0f - diameter / 2.0f, 3.0f, 0.32f * diameter, 1.5f);
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (body.getCentre()));
    g.setColour (Palette::pointer);
    g.fillPath (pointer);
}

void ArmLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto toggledOn = button.getToggleState();
    // A toggled-on button is filled in its own on colour, otherwise in the colour the caller
    // passes; pressing brightens it more than hovering does.
    auto colour = toggledOn ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;

    if (shouldDrawButtonAsDown)
        colour = colour.brighter (0.15f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.06f);

    g.setColour (colour);
    g.fillRoundedRectangle (area, 4.0f);

    // When on, the outline takes the fill colour and so shows no border.
    if (toggledOn)
        g.setColour (colour);
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (Palette::accent.withAlpha (0.6f));
    else
        g.setColour (Palette::outline);

    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

juce::Font ArmLnF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button's height, capped at 13: a 20 px button gets 10, any button 26 px or taller
    // gets 13.
    return editorFont (juce::jmin ((float)buttonHeight * 0.5f, 13.0f), juce::Font::bold);
}

juce::Font ArmLnF::getPopupMenuFont()
{
    return editorFont (14.0f);
}

void ArmLnF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<float> area (0.5f, 0.5f, (float)juce::jmax (width - 1, 0), (float)juce::jmax (height - 1, 0));

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (area, 4.0f);
    // hasKeyboardFocus(true) also counts focused children, such as the text label.
    g.setColour (box.hasKeyboardFocus (true) ? Palette::accent : Palette::outline);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    // A fixed 8 by 5 px downward triangle centred 14 px from the right edge; the button position
    // arguments are ignored.
    const auto middle = height / 2;
    juce::Path arrow;
    arrow.addTriangle ((float)(width - 18), (float)(middle - 2), (float)(width - 10), (float)(middle - 2),
                       (float)(width - 14), (float)(middle + 3));
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font ArmLnF::getComboBoxFont (juce::ComboBox&)
{
    return editorFont (13.0f, juce::Font::bold);
}

void ArmLnF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 18, where the arrow begins, and uses the same bold 13 font.
    label.setBounds (6, 1, box.getWidth() - 24, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}
