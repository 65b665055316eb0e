/*
 * Lays out and paints the main panel at fixed pixel sizes. resized cuts the local bounds into a
 * header row, a left column (scenes, wheel and strip) and a right column (four lanes above the
 * global controls). It stores the panel rectangles that paint and mouseDown use later. paint fills
 * the background, draws the title text and draws a bordered panel behind each stored rectangle,
 * which child components then cover. At the editor's 1120 by 790 size, the body below the header
 * is 716 px tall.
 */
#include "ZorvContent.h"

#include "FontCompat.h"
#include "Palette.h"

namespace
{
// Three stacked rows of a global controls column: a chooser and two toggles (or a third chooser).
void placeColumn (juce::Rectangle<int> column, juce::Component& top, juce::Component& middle, juce::Component& bottom)
{
    // Rows take 28 + 10 + 30 + 10 + 30 = 108 px, within the 150 px of the globals panel's inner
    // height.
    top.setBounds (column.removeFromTop (28));
    column.removeFromTop (10);
    middle.setBounds (column.removeFromTop (30));
    column.removeFromTop (10);
    bottom.setBounds (column.removeFromTop (30));
}

void placeKnobPair (juce::Rectangle<int> row, juce::Component& left, juce::Component& right)
{
    // The left component gets the rounded-down half of the width and the right one the rest.
    left.setBounds (row.removeFromLeft (row.getWidth() / 2));
    right.setBounds (row);
}
} // namespace

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
{
    const auto x = (float)area.getX();
    const auto y = (float)area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    g.setColour (Palette::panelFill);
    g.fillRoundedRectangle (area.toFloat(), 6.0f);

    g.setColour (Palette::track);
    // Inset by half a pixel so the 1 px outline falls on whole pixels; jmax keeps an empty area
    // from giving a negative size.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, (float)juce::jmax (w - 1, 0), (float)juce::jmax (h - 1, 0), 6.0f, 1.0f);

    if (title.isEmpty())
        return;

    // Title and subtitle share one 16 px strip inside a 12 by 8 inset, left- and right-justified.
    const auto heading = area.reduced (12, 8).removeFromTop (16);
    g.setColour (Palette::text);
    g.setFont (editorFont (13.0f, juce::Font::bold));
    // Text is translated here, so callers pass untranslated keys.
    g.drawText (tr (title), heading, juce::Justification::centredLeft, true);

    if (subtitle.isNotEmpty())
    {
        g.setColour (Palette::dim);
        g.setFont (editorFont (10.0f, juce::Font::plain));
        g.drawText (tr (subtitle), heading, juce::Justification::centredRight, true);
    }
}

void ZorvContent::resized()
{
    const auto bounds = getLocalBounds();

    // Matches the 110 + 190 px title and subtitle block that paint draws from x 18.
    titleRect = {18, 8, 300, 44};

    // The header is 60 px tall, inset to a 32 px row. It reserves 310 px on the left for the title
    // and 190 px on the right for the mix and out knobs.
    auto header = bounds.withHeight (juce::jmin (bounds.getHeight(), 60)).reduced (18, 14);
    header.removeFromLeft (310);
    header.removeFromRight (190);
    // Filled right to left: dice 90 px, an 82 px gap, next 30 px, preset box 170 px and previous
    // 30 px, with 4 px gaps.
    diceButton.setBounds (header.removeFromRight (90));
    header.removeFromRight (82);
    nextButton.setBounds (header.removeFromRight (30));
    header.removeFromRight (4);
    presetBox.setBounds (header.removeFromRight (170));
    header.removeFromRight (4);
    prevButton.setBounds (header.removeFromRight (30));

    auto knobStrip = bounds;
    // The top-right 196 by 62 px corner, inset to 176 by 54 px, holds out on the far right and mix
    // beside it.
    knobStrip = knobStrip.removeFromTop (62).removeFromRight (196).reduced (10, 4);
    outKnob.setBounds (knobStrip.removeFromRight (80));
    mixKnob.setBounds (knobStrip.removeFromRight (80));

    auto body = bounds;
    body.removeFromTop (60);
    body = body.reduced (16, 0);
    body.removeFromBottom (14);
    auto left = body.removeFromLeft (540);
    body.removeFromLeft (14);
    auto right = body;

    scenesRect = left.removeFromTop (36);
    left.removeFromTop (8);
    // With a 716 px body, the strip gets 716 - 36 - 8 - 492 - 10 = 170 px.
    wheelRect = left.removeFromTop (492);
    left.removeFromTop (10);
    stripRect = left;
    wheel.setBounds (wheelRect.reduced (6));
    strip.setBounds (stripRect.reduced (12, 10));

    auto row = scenesRect.reduced (8, 5);
    // 62 px are left free for the SCENER label that paint draws.
    row.removeFromLeft (62);
    saveButton.setBounds (row.removeFromRight (70));
    row.removeFromRight (10);
    // At 540 px the row is 524 px wide, leaving 382 px for the buttons; 382 / 8 gives 47 px cells
    // and 6 px unused.
    const auto cell = row.getWidth() / 8;

    for (auto& button : sceneButtons)
        button.setBounds (row.removeFromLeft (cell).reduced (2, 0));

    globalsRect = right.removeFromBottom (170);
    right.removeFromBottom (10);
    // The 24 px are the three gaps between lanes; at 716 px each lane is (536 - 24) / 4 = 128 px
    // tall.
    const auto laneHeight = (right.getHeight() - 24) / 4;

    for (auto& lane : lanes)
    {
        lane->setBounds (right.removeFromTop (laneHeight));
        right.removeFromTop (8);
    }

    auto inner = globalsRect.reduced (12, 10);
    placeColumn (inner.removeFromLeft (108), rateBox, linearButton, kickGuardButton);
    inner.removeFromLeft (10);
    placeColumn (inner.removeFromLeft (108), loopBox, fillButton, phraseFillBox);
    inner.removeFromLeft (8);

    // At 1120 px the inner width is 510; after the two 108 px columns and their gaps, 276 px
    // remain. The knob grid takes min(138, 150) = 138 px and the macro knob the other 138.
    auto grid = inner.removeFromLeft (juce::jmin (inner.getWidth() / 2, 150));
    placeKnobPair (grid.removeFromTop (grid.getHeight() / 2), grooveKnob, chaosKnob);
    placeKnobPair (grid, dejavuKnob, pumpKnob);
    macroKnob.setBounds (inner.reduced (4, 0));

    // The overlay covers the whole panel whenever mouseDown shows it.
    aboutOverlay->setBounds (bounds);
}

void ZorvContent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);

    auto titleBlock = getLocalBounds().withHeight (juce::jmin (getHeight(), 60)).reduced (18, 8);

    g.setColour (Palette::accent);
    g.setFont (editorFont (40.0f, juce::Font::bold).withHorizontalScale (0.82f));
    g.drawText (tr ("ZÖRV"), titleBlock.removeFromLeft (110), juce::Justification::centredLeft, true);

    auto beside = titleBlock.removeFromLeft (190);
    g.setFont (editorFont (10.0f, juce::Font::bold));
    g.drawText (tr ("DEMO · GLIMMERSAL"), beside.removeFromTop (beside.getHeight() / 2),
                juce::Justification::bottomLeft, true);
    g.setColour (Palette::dim);
    g.setFont (editorFont (10.0f, juce::Font::plain));
    g.drawText (tr ("geometrisk filtermaskin"), beside, juce::Justification::topLeft, true);

    // Panels are drawn without headings; the scene label is drawn separately below.
    drawPanel (g, wheelRect, {}, {});
    drawPanel (g, scenesRect, {}, {});

    g.setColour (Palette::dim);
    g.setFont (editorFont (10.5f, juce::Font::bold));
    g.drawText (tr ("SCENER"), scenesRect.reduced (12, 0), juce::Justification::centredLeft, true);

    drawPanel (g, stripRect, {}, {});
    drawPanel (g, globalsRect, {}, {});
}
