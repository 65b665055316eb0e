/*
 * Draws a die face, either alone or on a rounded plate with translated text to its right, and roll
 * picks a new face at random. Hovering and pressing brighten the plate and tint the die.
 */
#include "DiceButton.h"

#include "FontCompat.h"
#include "Palette.h"
#include "Texts.h"

DiceButton::DiceButton (const juce::String& tooltip, const juce::String& plateText)
    : juce::Button ("dice"), label (plateText)
{
    setTooltip (tooltip);
}

DiceButton::~DiceButton() = default;

void DiceButton::roll()
{
    // nextInt (6) gives 0..5, so face is 1..6.
    face = juce::Random::getSystemRandom().nextInt (6) + 1;
    repaint();
}

void DiceButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto down = shouldDrawButtonAsDown;
    const auto over = shouldDrawButtonAsHighlighted;
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    auto dieArea = area;

    if (label.isNotEmpty())
    {
        auto plate = Palette::panel;

        if (down)
            plate = plate.brighter (0.15f);
        else if (over)
            plate = plate.brighter (0.06f);

        g.setColour (plate);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (over ? Palette::accent : Palette::outline);
        g.drawRoundedRectangle (area, 4.0f, 1.0f);

        g.setColour (Palette::text);
        g.setFont (editorFont (12.5f, juce::Font::bold));
        g.drawText (tr (label), area.withTrimmedLeft (area.getHeight()), juce::Justification::centred, true);

        // With a plate, the die sits in the square at the plate's left end, inset by 4. When the
        // plate is wider than tall, this is the same square the text area leaves free.
        dieArea = area.withWidth (juce::jmin (area.getWidth(), area.getHeight())).reduced (4.0f);
    }

    const auto side = juce::jmin (dieArea.getWidth(), dieArea.getHeight());
    const auto square = dieArea.withSizeKeepingCentre (side, side);
    const auto left = square.getX();
    const auto top = square.getY();

    auto dieColour = Palette::dieOrange;

    if (down)
        dieColour = Palette::accent.brighter (0.2f);
    else if (over)
        dieColour = Palette::accent;

    g.setColour (dieColour);
    // The corner radius scales with the die: 0.22 of its side.
    g.fillRoundedRectangle (square, side * 0.22f);

    g.setColour (Palette::background);
    // Pip centres are given as fractions of the die's side, measured from its top-left corner.
    const auto radius = side * 0.09f;
    const auto pip = [&] (float u, float v)
    {
        const auto cx = left + u * side;
        const auto cy = top + v * side;
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    };

    // The pips add up by face: 5 gets the centre (odd) and both diagonals (from the >= 2 and >= 4
    // tests), while 6 gets both diagonals and the middle pair but no centre.
    if (face % 2 == 1)
        pip (0.5f, 0.5f);

    if (face >= 2)
    {
        pip (0.27f, 0.27f);
        pip (0.73f, 0.73f);
    }

    if (face >= 4)
    {
        pip (0.73f, 0.27f);
        pip (0.27f, 0.73f);
    }

    if (face == 6)
    {
        pip (0.27f, 0.5f);
        pip (0.73f, 0.5f);
    }
}
