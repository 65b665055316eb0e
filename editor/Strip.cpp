/*
 * Paints the strip from a fresh prediction on each call. It reads the settings and the engine's
 * published fill flag, turn position and kick row, and asks predictStrip for the turn. It then
 * draws four shape rows of cells, a kick row and a play line. Nothing is kept between paints.
 */
#include "Strip.h"

#include "ChopPrediction.h"
#include "FontCompat.h"
#include "LanePanel.h"
#include "Palette.h"
#include "Parameters.h"
#include "Texts.h"

#include <cmath>

namespace
{
// Width of the left column that holds each row's label; the cells start after it.
constexpr float labelWidth = 64.0f;

// A cell: its column's slot inset by 2 pixels left and right and by 0.28 of the row height top and bottom.
juce::Rectangle<float> cellBounds (int column, float cellWidth, float rowTop, float rowH)
{
    // With a cell width of 20 and a row height of 40, cell 1 starts at x 86, is 16 wide and 17.6
    // tall, and sits 11.2 below the row top.
    return {labelWidth + column * cellWidth + 2.0f, rowTop + 0.28f * rowH, std::max (0.0f, cellWidth - 4.0f),
            std::max (0.0f, rowH - 2.0f * 0.28f * rowH)};
}

void drawDot (juce::Graphics& g, juce::Rectangle<float> cell)
{
    g.fillEllipse (cell.getX() + cell.getWidth() * 0.5f - 1.25f, cell.getY() + cell.getHeight() * 0.5f - 1.25f, 2.5f,
                   2.5f);
}

void drawLabel (juce::Graphics& g, const juce::String& text, float rowTop, float rowH)
{
    g.setFont (editorFont (10.5f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<float>{0.0f, rowTop, labelWidth, rowH}, juce::Justification::centredLeft, true);
}
} // namespace

Strip::Strip (ZorvProcessor& p) : processor (p) {}

Strip::~Strip() = default;

void Strip::paint (juce::Graphics& g)
{
    const EngineSettings settings = processor.readSettings();
    const ChopEngine& engine = processor.chopEngine;
    // Each relaxed load stands alone, so these values can come from slightly different moments of
    // the engine.
    const bool fill = engine.fillActive.load (std::memory_order_relaxed);
    const double P = engine.turnPosition.load (std::memory_order_relaxed);
    float kickRow[16];
    for (int q = 0; q < 16; ++q)
        kickRow[q] = engine.publishedKickRow[q].load (std::memory_order_relaxed);

    // The turn's chops exactly as the scheduler places, drops and conditions them.
    const prediction::StripPrediction turn = prediction::predictStrip (settings, fill, P, kickRow);

    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    // Five equal rows: four shapes and the kick row.
    const float rowH = h / 5.0f;
    const float tw = w - labelWidth;
    const juce::StringArray& effects = effectChoices();

    for (int j = 0; j < prediction::numShapes; ++j)
    {
        const ShapeSettings& shape = settings.shapes[j];
        const juce::Colour lc = laneColour (j);
        const float rowTop = j * rowH;

        // The effect's choice text itself: Swedish in both languages.
        g.setColour (shape.on ? lc : Palette::dim.withAlpha (0.5f));
        drawLabel (g, shape.fx >= 0 && shape.fx < effects.size() ? effects[shape.fx] : juce::String(), rowTop, rowH);

        const prediction::StripRow& row = turn.rows[j];
        // Each cell takes a thirty-second of the track width.
        const float cw = tw * 0.03125f;
        for (int c = 0; c < prediction::stripCells; ++c)
        {
            const juce::Rectangle<float> cell = cellBounds (c, cw, rowTop, rowH);
            if (row.filled[c])
            {
                g.setColour (lc.withAlpha (0.85f));
                g.fillRoundedRectangle (cell, 2.5f);
            }
            else if (row.outlined[c])
            {
                g.setColour (lc.withAlpha (0.5f));
                g.drawRoundedRectangle (cell, 2.5f, 1.0f);
            }
            else
            {
                // Every eighth empty cell gets the brighter dot, marking cells 0, 8, 16 and 24.
                g.setColour (c % 8 == 0 ? Palette::dim : Palette::outline);
                drawDot (g, cell);
            }
        }
    }

    // KICK row: cell c shows step c mod 16 of the learned row.
    const float kickTop = 4.0f * rowH;
    g.setColour (settings.kspar ? Palette::text : Palette::dim);
    drawLabel (g, tr ("KICK"), kickTop, rowH);
    // Four cells per beat, held to 8..32: 4 beats give 16 cells, and 1 beat gives 4, which is
    // raised to 8.
    const int n = juce::jlimit (8, 32, static_cast<int> (settings.beatsPerTurn * 0.25 * 16.0));
    const float kickWidth = tw / static_cast<float> (n);
    for (int c = 0; c < n; ++c)
    {
        const juce::Rectangle<float> cell = cellBounds (c, kickWidth, kickTop, rowH);
        const float v = kickRow[c % 16];
        if (v > 0.1f)
        {
            // Stronger kicks are more opaque: v 1.0 gives alpha 0.85, and v 0.2 gives 0.29.
            g.setColour (Palette::text.withAlpha (v * 0.7f + 0.15f));
            g.fillRoundedRectangle (cell, 2.5f);
        }
        else
        {
            g.setColour (Palette::outline);
            drawDot (g, cell);
        }
    }

    // Play line; a position that cannot be placed has none.
    if (turn.placeable)
    {
        // The part of P beyond turn.turn is taken as a fraction of the track width: P 3.25 in turn
        // 3 puts the line a quarter of the way across.
        const float x = static_cast<float> (P - turn.turn) * tw + labelWidth;
        g.setColour (Palette::text.withAlpha (0.6f));
        g.drawLine (x, 0.0f, x, h, 1.2f);
    }
}
