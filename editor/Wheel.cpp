/*
 * Draws the plug-in's turning wheel from the processor's published state, together with free
 * helpers for its geometry and texts. paint takes one snapshot of the settings and the engine
 * atomics and stores the fill flag in fillShown for drawShape. It then draws in a fixed
 * back-to-front order: glow, rings, ticks and numbers, the four shapes, the hand, the tempo box
 * and the badges. The glow is the only cached piece: while layer reuse is on, drawGlow keeps a
 * cropped image for each component size.
 */
#include "Wheel.h"

#include "ChopPrediction.h"
#include "FontCompat.h"
#include "Palette.h"
#include "Parameters.h"
#include "Texts.h"

#include <cmath>

juce::Rectangle<float> circleBounds (juce::Point<float> centre, float diameter)
{
    return {centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter};
}

namespace
{
void drawCentred (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace

// The 1e9 bound keeps roundToInt within int range. A tempo of 127.6 gives "128", and NaN or
// infinity gives an empty box.
juce::String wheelTempoText (double bpm)
{
    if (! std::isfinite (bpm) || std::abs (bpm) >= 1.0e9)
        return {};
    return juce::String (juce::roundToInt (bpm));
}

// "BPM  ·  1 TAKT", with "  ·  LINJÄR" in linear mode; each piece translated on its own,
// then the whole label once more.
juce::String wheelRateLabel (float taktRaw, bool linear)
{
    // The bounds keep the float-to-int cast defined. The cast truncates toward zero, so 2.7 picks
    // index 2 and -0.5 picks index 0. A missing parameter arrives as -1 and, like any index
    // outside rateChoices, leaves the rate empty.
    const int index = std::isfinite (taktRaw) && taktRaw > -1.0f && taktRaw < 1.0e6f ? static_cast<int> (taktRaw) : -1;
    const juce::StringArray& rates = rateChoices();
    const juce::String rate = index >= 0 && index < rates.size() ? rates[index].toUpperCase() : juce::String();
    // tr here decodes the middle dot's UTF-8 bytes. The table has no "·" key, so the dot reads the
    // same in both languages, while "·  LINJÄR" is a key and becomes "·  LINEAR".
    juce::String label = "BPM  " + tr ("·") + "  " + rate;
    if (linear)
        label << "  " << tr ("·  LINJÄR");
    return tr (label);
}

// Notes 36 and 38 have their own badges; every other note shows BAKÅT. paint calls this only for a
// note of 0 or more.
juce::String wheelRepeatBadge (int note)
{
    if (note == 36)
        return tr ("BROMS");
    if (note == 38)
        return tr ("FRYS");
    return tr ("BAKÅT");
}

// For dejavu 0.35 and 4 loop turns this gives "DÉJÀ VU 35%  /  4 VARV". The "DÉJÀ VU " run has no
// pair in the table and stays as it is.
juce::String wheelDejavuLine (float dejavu, int loopTurns)
{
    return tr ("DÉJÀ VU ") + juce::String (juce::roundToInt (dejavu * 100.0f)) + "%  /  " + juce::String (loopTurns) +
           " VARV";
}

juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, double fraction)
{
    // The quarter-turn offset puts fraction 0 at the top. Screen y grows downward, so fraction
    // 0.25 lands at angle 0 on the right side, and the fraction runs clockwise.
    const double a = 2.0 * juce::MathConstants<double>::pi * fraction - juce::MathConstants<double>::halfPi;
    return {centre.x + static_cast<float> (std::cos (a)) * radius,
            centre.y + static_cast<float> (std::sin (a)) * radius};
}

float radiusFactor (int index)
{
    static constexpr float factors[] = {1.0f, 0.8f, 0.6f, 0.42f};
    // A negative index gets the full radius, and any index past 3 gets the innermost 0.42. The
    // factors match the inner rings that paint draws, so each shape turns on its own ring.
    return index < 0 ? 1.0f : factors[index < 3 ? index : 3];
}

void drawWheelGlow (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // A radial gradient runs from 10% accent at the centre to clear at one radius out. The ellipse
    // reaches 1.1 radii, so its rim is fully clear.
    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha (0.1f), centre.x, centre.y,
                                             Palette::background.withAlpha (0.0f), centre.x + radius, centre.y, true));
    g.fillEllipse (circleBounds (centre, 2.2f * radius));
}

Wheel::Wheel (ZorvProcessor& p, ViewState* state) : processor (p), viewState (state), fillShown (false) {}

Wheel::~Wheel() = default;

void Wheel::drawGlow (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // A scaled context would resample the image, so there the glow is filled directly.
    auto& context = g.getInternalContext();
    if (! reuseLayer || context.getPhysicalPixelScaleFactor() != 1.0f || context.isVectorDevice())
    {
        drawWheelGlow (g, centre, radius);
        return;
    }

    const juce::Point<int> size{getWidth(), getHeight()};
    // Centre and radius come from the size alone, so the image is rebuilt only on the first paint
    // or when the size changes.
    if (! glowReady || size != glowSize)
    {
        // The fill rendered into a clear image; only the part that holds any colour is
        // kept, since blending a clear pixel leaves the pixel below as it is.
        const auto box = circleBounds (centre, 2.2f * radius).getSmallestIntegerContainer();
        // A cleared ARGB image at least one pixel wide and high, so even an empty box yields a
        // valid image to draw into.
        juce::Image full (juce::Image::ARGB, std::max (1, box.getWidth()), std::max (1, box.getHeight()), true,
                          juce::SoftwareImageType());
        {
            juce::Graphics layer (full);
            // Shifting the origin by the box's corner lets the same component coordinates draw
            // into the image.
            layer.setOrigin (-box.getPosition());
            drawWheelGlow (layer, centre, radius);
        }
        juce::Rectangle<int> used;
        {
            const juce::Image::BitmapData pixels (full, juce::Image::BitmapData::readOnly);
            // The bounds start inverted. If no pixel has alpha, right stays -1, used stays empty
            // and the glow image becomes invalid, so nothing is blended.
            int left = full.getWidth(), top = full.getHeight(), right = -1, bottom = -1;
            for (int y = 0; y < full.getHeight(); ++y)
                for (int x = 0; x < full.getWidth(); ++x)
                    if (pixels.getPixelColour (x, y).getAlpha() != 0)
                    {
                        left = std::min (left, x);
                        right = std::max (right, x);
                        top = std::min (top, y);
                        bottom = std::max (bottom, y);
                    }
            if (right >= 0)
                used = {left, top, right - left + 1, bottom - top + 1};
        }
        // createCopy gives the cropped area its own pixels rather than a view into the full image.
        glowImage = used.isEmpty() ? juce::Image() : full.getClippedImage (used).createCopy();
        glowOrigin = box.getPosition() + used.getPosition();
        glowSize = size;
        glowReady = true;
    }
    if (glowImage.isValid())
        g.drawImageAt (glowImage, glowOrigin.x, glowOrigin.y);
}

void Wheel::paint (juce::Graphics& g)
{
    // The snapshot: each published value read once, so one paint never mixes two states.
    const EngineSettings settings = processor.readSettings();
    const ChopEngine& engine = processor.chopEngine;
    // Kept in a member so that drawShape, called later in this paint, sees the same fill state as
    // the badge and the prediction context.
    fillShown = engine.fillActive.load (std::memory_order_relaxed);
    const ChopContext context = prediction::displayContext (settings, fillShown);
    const double pos = engine.turnPosition.load (std::memory_order_relaxed);
    const float kickFlash = engine.kickFlash.load (std::memory_order_relaxed);
    const double bpm = engine.bpm.load (std::memory_order_relaxed);
    const int repeatNote = engine.currentRepeatNote.load (std::memory_order_relaxed);
    const bool playing = processor.transportPlaying.load (std::memory_order_relaxed);
    const auto* taktValue = processor.parameterTree.getRawParameterValue (ParamIDs::takt);
    const float taktRaw = taktValue != nullptr ? taktValue->load (std::memory_order_relaxed) : -1.0f;

    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const juce::Point<float> c{w * 0.5f, h * 0.5f};
    // The 34 pixel margin holds the ticks at R + 14 and the quarter numbers at R + 28 with their 9
    // pixel half-height.
    const float R = std::min (w, h) * 0.5f - 34.0f;
    if (R <= 0.0f)
        return; // too small to hold a wheel: nothing is drawn

    drawGlow (g, c, R);

    // Outer ring and kick pulse.
    g.setColour (Palette::outline);
    g.drawEllipse (circleBounds (c, 2.0f * R), 1.2f);
    // Below 0.02 the pulse is skipped. At flash 1 it is drawn at 35% alpha and 4 pixels wide, 4
    // pixels outside the ring.
    if (kickFlash > 0.02f)
    {
        g.setColour (Palette::text.withAlpha (kickFlash * 0.35f));
        g.drawEllipse (circleBounds (c, 2.0f * R + 8.0f), kickFlash * 3.0f + 1.0f);
    }

    // Inner rings.
    g.setColour (Palette::track);
    for (const float factor : {0.8f, 0.6f, 0.42f})
        g.drawEllipse (circleBounds (c, 2.0f * R * factor), 0.8f);

    // Ticks.
    for (int i = 0; i < 16; ++i)
    {
        // Draws sixteen ticks at steps of 1/16 turn. Every fourth tick sits on a quarter where a
        // number stands, and is drawn larger in the dim colour.
        const bool quarter = i % 4 == 0;
        g.setColour (quarter ? Palette::dim : Palette::outline);
        g.fillEllipse (circleBounds (pointOnCircle (c, R + 14.0f, i * 0.0625), quarter ? 3.5f : 2.0f));
    }

    // Quarter numbers.
    g.setFont (editorFont (15.0f, juce::Font::bold));
    g.setColour (Palette::dim);
    for (int i = 0; i < 4; ++i)
    {
        const juce::Point<float> p = pointOnCircle (c, R + 28.0f, i * 0.25);
        drawCentred (g, juce::String (i + 1), {p.x - 12.0f, p.y - 9.0f, 24.0f, 18.0f});
    }

    // Shapes.
    for (int j = 0; j < 4; ++j)
        if (settings.shapes[j].on)
            drawShape (g, j, settings.shapes[j], context, pos, c, R * radiusFactor (j));

    // Hand; a position that is not a number has no place on the wheel.
    if (std::isfinite (pos))
    {
        // Only the fractional part places the hand: 3.25 and -0.75 both give 0.25, the right side.
        const juce::Point<float> tip = pointOnCircle (c, R, pos - std::floor (pos));
        g.setColour (Palette::text.withAlpha (0.35f));
        g.drawLine (c.x, c.y, tip.x, tip.y, 1.0f);
        // A white halo fades to clear over 22 pixels inside a 44 pixel disc, under a 9 pixel solid
        // dot.
        g.setGradientFill (juce::ColourGradient (Palette::white.withAlpha (0.55f), tip.x, tip.y,
                                                 Palette::white.withAlpha (0.0f), tip.x + 22.0f, tip.y, true));
        g.fillEllipse (circleBounds (tip, 44.0f));
        g.setColour (Palette::white);
        g.fillEllipse (circleBounds (tip, 9.0f));
    }

    // Tempo box; a tempo that is not a number shows no number.
    g.setColour (Palette::background.withAlpha (0.75f));
    g.fillRoundedRectangle ({c.x - 67.0f, c.y - 34.0f, 134.0f, 68.0f}, 6.0f);
    g.setColour (Palette::text);
    g.setFont (editorFont (40.0f, juce::Font::bold).withHorizontalScale (0.9f));
    drawCentred (g, wheelTempoText (bpm), {c.x - 75.0f, c.y - 40.0f, 150.0f, 60.0f});

    // Rate label.
    g.setColour (Palette::dim);
    g.setFont (editorFont (10.5f, juce::Font::bold));
    drawCentred (g, wheelRateLabel (taktRaw, settings.linjar), {c.x - 75.0f, c.y + 10.0f, 150.0f, 22.0f});

    // Badges.
    if (repeatNote >= 0)
    {
        // The repeat badge sits above the fill badge, at 77 and 55 pixels above the centre, so
        // both can show at once.
        const juce::Rectangle<float> badge{c.x - 37.0f, c.y - 77.0f, 74.0f, 18.0f};
        g.setColour (Palette::cyan);
        g.fillRoundedRectangle (badge, 4.0f);
        g.setColour (Palette::background);
        g.setFont (editorFont (11.5f, juce::Font::bold));
        drawCentred (g, wheelRepeatBadge (repeatNote), badge);
    }
    if (fillShown)
    {
        const juce::Rectangle<float> badge{c.x - 29.0f, c.y - 55.0f, 58.0f, 18.0f};
        g.setColour (Palette::accent);
        g.fillRoundedRectangle (badge, 4.0f);
        g.setColour (Palette::background);
        g.setFont (editorFont (11.5f, juce::Font::bold));
        drawCentred (g, tr ("FYLL"), badge);
    }
    if (settings.loopTurns > 0 && settings.dejavu > 0.0f)
    {
        g.setColour (Palette::purple.withAlpha (0.8f));
        g.setFont (editorFont (10.0f, juce::Font::bold));
        drawCentred (g, wheelDejavuLine (settings.dejavu, settings.loopTurns),
                     {c.x - 100.0f, c.y + 37.0f, 200.0f, 14.0f});
    }

    // Free-run note.
    if (! playing)
    {
        // The note takes the bottom 14 pixels, or the whole height if the component is shorter.
        const float noteHeight = std::min (h, 14.0f);
        g.setColour (Palette::dim);
        g.setFont (editorFont (10.5f, juce::Font::plain));
        drawCentred (g, tr ("Fritt varv – starta transporten för synk"), {0.0f, h - noteHeight, w, noteHeight});
    }
}
