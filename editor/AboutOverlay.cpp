/*
 * Draws a fixed 680 by 520 card centred over a translucent fill of the whole component: a striped
 * band along its top, three heading lines, a word-wrapped story and a footer row. The story's
 * attributed string is rebuilt and laid out afresh at every paint. A mouse press only hides the
 * component, so its owner makes it visible again.
 */
#include "AboutOverlay.h"

#include "FontCompat.h"
#include "Palette.h"
#include "Texts.h"

namespace
{
juce::AttributedString buildStory()
{
    juce::AttributedString story;
    story.setLineSpacing (5.0f);
    story.setJustification (juce::Justification::left);
    story.setWordWrap (juce::AttributedString::byWord);
    story.setReadingDirection (juce::AttributedString::natural);

    // Each run goes through tr, so a translation can replace it; the accent flag picks both the
    // bold weight and the accent colour, so the two never part within a run.
    const auto append = [&story] (const char* text, bool accent)
    {
        story.append (tr (text), editorFont (14.5f, accent ? juce::Font::bold : juce::Font::plain),
                      accent ? Palette::accent : Palette::text);
    };

    // Three narrative runs with the club's name and the product's name between them.
    append (aboutStoryNarrative1, false);
    append (aboutStoryClubName, true);
    append (aboutStoryNarrative2, false);
    append (aboutStoryProductName, true);
    append (aboutStoryNarrative3, false);

    return story;
}
} // namespace

AboutOverlay::AboutOverlay (const juce::String& titleText, const juce::String& subtitleText)
    : title (titleText), subtitle (subtitleText)
{
}

AboutOverlay::~AboutOverlay() = default;

void AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    setVisible (false);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    // Integer division centres the card and drops half a pixel on odd spare space; a 1120 wide
    // panel gives left = 220, and a component smaller than the card gives a negative offset.
    const auto left = (getWidth() - 680) / 2;
    const auto top = (getHeight() - 520) / 2;
    const auto l = (float)left;
    const auto t = (float)top;

    g.fillAll (Palette::background.withAlpha (0.9f));

    g.setColour (Palette::panelFill);
    g.fillRoundedRectangle (l, t, 680.0f, 520.0f, 8.0f);
    g.setColour (Palette::accent);
    g.drawRoundedRectangle (l + 0.5f, t + 0.5f, 679.0f, 519.0f, 8.0f, 1.2f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (left + 1, top, 678, 10);

        // Starting one 20 px step left of the band fills its left end; each stripe is a
        // parallelogram sloping up to the right, filled in the accent colour still set from the
        // outline.
        for (auto x = l + 1.0f - 20.0f; x < l + 1.0f + 678.0f; x += 20.0f)
        {
            juce::Path stripe;
            stripe.startNewSubPath (x, t + 10.0f);
            stripe.lineTo (x + 10.0f, t);
            stripe.lineTo (x + 20.0f, t);
            stripe.lineTo (x + 10.0f, t + 10.0f);
            stripe.closeSubPath();
            g.fillPath (stripe);
        }
    }

    const auto x = l + 44.0f;
    // Every line shares the 44 px left margin and a 592 px width; y is relative to the card's top,
    // and drawText ends text that does not fit with an ellipsis.
    const auto line = [&] (const juce::String& text, juce::Font font, juce::Colour colour, float y, float h,
                           juce::Justification justification)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (x, t + y, 592.0f, h), justification, true);
    };

    line (tr ("GLIMMERSAL"), editorFont (46.0f, juce::Font::bold).withHorizontalScale (0.8f), Palette::accent, 38.0f,
          48.0f, juce::Justification::centredLeft);
    line (tr ("VANDRELLE AUDIO"), editorFont (10.5f), Palette::dim, 86.0f, 16.0f, juce::Justification::centredLeft);
    line (tr ("Byggt i ett båtvarv."), editorFont (24.0f, juce::Font::bold), Palette::text, 128.0f, 30.0f,
          juce::Justification::centredLeft);

    // The layout wraps at the same 592 px width as the box it is drawn into.
    juce::TextLayout layout;
    layout.createLayout (buildStory(), 592.0f);
    const auto storyHeight = juce::jmin ((int)layout.getHeight() + 4, 322);
    layout.draw (g, juce::Rectangle<float> (x, t + 170.0f, 592.0f, (float)storyHeight));

    line (title + tr ("  ·  ") + subtitle, editorFont (10.5f), Palette::dim, 480.0f, 18.0f,
          juce::Justification::centredLeft);
    line (tr ("Klicka för att stänga"), editorFont (10.5f), Palette::dim, 480.0f, 18.0f,
          juce::Justification::centredRight);
}
