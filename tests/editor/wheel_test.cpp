// The wheel at its placed size 528 x 480, painted from a real processor whose
// published values the tests set: geometry, shapes, hand, badges and texts.

#include "DisplayTestBed.h"

#include "Wheel.h"
#include "ZorvContent.h"

namespace
{
using namespace displays;

// Each test starts with the wheel at 528 x 480, which puts its centre at (264, 240), and with turn
// position 0.5 at 120 BPM.
class WheelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wheel.setSize (528, 480);
        publish (0.5);
    }

    // Stores into the engine's atomics, which the wheel reads when it next paints.
    void publish (double turnPosition, double bpm = 120.0)
    {
        engine().turnPosition.store (turnPosition);
        engine().bpm.store (bpm);
    }

    ChopEngine& engine() { return processor->chopEngine; }
    juce::Image paint (const juce::String& name) { return paintOnBackground (wheel, "wheel_" + name); }

    // The processor is declared before the wheel, so it is constructed first; the wheel takes a
    // reference to it.
    std::unique_ptr<ZorvProcessor> processor = quietProcessor();
    ViewState viewState;
    Wheel wheel{*processor, &viewState};
};

// Whether a ring crosses the vertical ray above the centre at radius r: a pixel
// within 1.5 of it stands out from the pixels 4 further in and out.
bool ringAt (const juce::Image& image, float r)
{
    // x 264 is the centre column. For r 206 the peak is taken over rows 32 to 36, and it is
    // compared with row 38 inside the ring and row 30 outside it. The peak must exceed both by at
    // least 5.
    const int x = 264;
    int peak = 0;
    for (int y = static_cast<int> (std::floor (240.0f - r - 1.5f));
         y <= static_cast<int> (std::ceil (240.0f - r + 1.5f)); ++y)
        peak = std::max (peak, brightness (image.getPixelAt (x, y)));
    const int inner = brightness (image.getPixelAt (x, static_cast<int> (240.0f - r + 4.0f)));
    const int outer = brightness (image.getPixelAt (x, static_cast<int> (240.0f - r - 4.0f)));
    return peak >= inner + 5 && peak >= outer + 5;
}

TEST_F (WheelTest, RingsTempoBoxAndBadgesAtThePlacedSize)
{
    engine().currentRepeatNote.store (36);
    engine().fillActive.store (true);
    const juce::Image image = paint ("geometry");

    // The rings form a chain: 329.6 is 0.8 of 412, 247.2 is 0.6 of 412, and 173.04 is 0.7 of
    // 247.2. Radius 190 lies between the two outer rings, at 206 and 164.8.
    for (const float diameter : {412.0f, 329.6f, 247.2f, 173.04f})
        EXPECT_TRUE (ringAt (image, diameter * 0.5f)) << "ring of diameter " << diameter;
    EXPECT_FALSE (ringAt (image, 190.0f)) << "no ring where none belongs";

    // The tempo box darkens the glow inside (197, 206, 134, 68).
    struct Edge
    {
        const char* name;
        juce::Point<int> inside, outside;
    };
    // The box spans x 197 to 331 and y 206 to 274. Each pair of pixels lies 2 px on either side of
    // one edge, and the outside pixel must be at least 3 brighter.
    for (const Edge& e : {Edge{"left", {199, 240}, {195, 240}}, Edge{"right", {329, 240}, {333, 240}},
                          Edge{"top", {210, 208}, {210, 204}}, Edge{"bottom", {210, 272}, {210, 276}}})
        EXPECT_GE (brightness (image.getPixelAt (e.outside.x, e.outside.y)),
                   brightness (image.getPixelAt (e.inside.x, e.inside.y)) + 3)
            << "tempo box edge " << e.name;

    // The tempo's digits sit centred in (189, 200, 150, 60).
    const auto digits = boundsOfColour (image, image.getBounds(), Palette::text, 12);
    EXPECT_TRUE (juce::Rectangle<int> (189, 200, 150, 60).contains (digits)) << digits.toString();
    EXPECT_NEAR (digits.getCentreX(), 264, 2);
    // A width over 30 px means more than one digit was drawn.
    EXPECT_GT (digits.getWidth(), 30);

    // Beat-repeat and fill badges.
    EXPECT_EQ (boundsOfColour (image, image.getBounds(), Palette::cyan), juce::Rectangle<int> (227, 163, 74, 18));
    // The accent search is limited to this region so that only the fill badge is measured.
    EXPECT_EQ (boundsOfColour (image, {150, 150, 228, 60}, Palette::accent), juce::Rectangle<int> (235, 185, 58, 18));

    // A repeat note of -1 means no repeat badge.
    engine().currentRepeatNote.store (-1);
    engine().fillActive.store (false);
    const juce::Image quiet = paint ("no_badges");
    EXPECT_EQ (countPixels (quiet, quiet.getBounds(), Palette::cyan), 0);
    EXPECT_EQ (countPixels (quiet, {150, 150, 228, 60}, Palette::accent), 0);
}

TEST_F (WheelTest, TextsOfTheLabelAndBadges)
{
    {
        const ScopedLanguage swedish (false);
        struct Rate
        {
            float raw;
            bool linear;
            const char* text;
        };
        // Rate indices 0, 1 and 3 give half a bar, one bar and four bars. Out-of-range values (7
        // and -1) and NaN leave only "BPM  ·  " with no length. The linear flag appends a further
        // separator and "LINJÄR".
        for (const Rate& r : {Rate{1.0f, false, "BPM  ·  1 TAKT"}, Rate{1.0f, true, "BPM  ·  1 TAKT  ·  LINJÄR"},
                              Rate{0.0f, false, "BPM  ·  1/2 TAKT"}, Rate{3.0f, false, "BPM  ·  4 TAKTER"},
                              Rate{7.0f, false, "BPM  ·  "}, Rate{-1.0f, false, "BPM  ·  "},
                              Rate{std::numeric_limits<float>::quiet_NaN(), false, "BPM  ·  "}})
            EXPECT_EQ (wheelRateLabel (r.raw, r.linear), juce::String::fromUTF8 (r.text)) << r.raw;

        // Notes 36 and 38 have their own badges. Note 40, and any other note such as 7, falls back
        // to "BAKÅT".
        EXPECT_EQ (wheelRepeatBadge (36), "BROMS");
        EXPECT_EQ (wheelRepeatBadge (38), "FRYS");
        EXPECT_EQ (wheelRepeatBadge (40), juce::String::fromUTF8 ("BAKÅT"));
        EXPECT_EQ (wheelRepeatBadge (7), juce::String::fromUTF8 ("BAKÅT"));
        // 0.125 shows as 12%, and the number of turns follows after the slash.
        EXPECT_EQ (wheelDejavuLine (0.125f, 2), juce::String::fromUTF8 ("DÉJÀ VU 12%  /  2 VARV"));
        EXPECT_EQ (wheelDejavuLine (0.85f, 4), juce::String::fromUTF8 ("DÉJÀ VU 85%  /  4 VARV"));
    }
    {
        const ScopedLanguage english (true);
        // In English only "LINJÄR" and the badge change. "1 TAKT" and the whole déjà vu line stay
        // as they are.
        EXPECT_EQ (wheelRateLabel (1.0f, true), juce::String::fromUTF8 ("BPM  ·  1 TAKT  ·  LINEAR"));
        EXPECT_EQ (wheelRepeatBadge (36), "BRAKE");
        EXPECT_EQ (wheelDejavuLine (0.85f, 4), juce::String::fromUTF8 ("DÉJÀ VU 85%  /  4 VARV"));
    }

    // 120.5 gives "120" and 121.5 gives "122", so halves go to the even number. Non-finite tempos
    // give an empty text.
    for (const auto& [bpm, text] : {std::pair{120.5, "120"}, std::pair{121.5, "122"}, std::pair{97.3, "97"},
                                    std::pair{0.0, "0"}, std::pair{notANumber, ""}, std::pair{infinity, ""}})
        EXPECT_EQ (wheelTempoText (bpm), text) << bpm;
}

TEST_F (WheelTest, DejavuLineAndFreeRunNoteShowOnlyWhenTheyApply)
{
    // Purple means blue at least 40 above green and red at least 20 above green.
    const auto purple = [] (juce::Colour c)
    { return c.getBlue() > c.getGreen() + 40 && c.getRed() > c.getGreen() + 20; };
    const auto dimText = [] (juce::Colour c) { return brightness (c) > 80; };
    const juce::Rectangle<int> dejavuLine{164, 277, 200, 14};
    const juce::Rectangle<int> freeRunNote{0, 466, 240, 14}; // left of the quarter number "3"

    // The déjà vu line needs loop on and déjà vu above zero. The free-run note needs the transport
    // stopped.
    processor->setParameterPlain (ParamIDs::loop, 2.0f);
    processor->setParameterPlain (ParamIDs::dejavu, 0.125f);
    processor->transportPlaying.store (false);
    const juce::Image shown = paint ("dejavu_free_run");
    EXPECT_GT (countWhere (shown, dejavuLine, purple), 20);
    EXPECT_GT (countWhere (shown, freeRunNote, dimText), 20);

    processor->setParameterPlain (ParamIDs::dejavu, 0.0f);
    processor->transportPlaying.store (true);
    const juce::Image hidden = paint ("no_dejavu_playing");
    EXPECT_EQ (countWhere (hidden, dejavuLine, purple), 0);
    EXPECT_EQ (countWhere (hidden, freeRunNote, dimText), 0);

    // With loop at 0 the line stays hidden even at full déjà vu.
    processor->setParameterPlain (ParamIDs::dejavu, 1.0f);
    processor->setParameterPlain (ParamIDs::loop, 0.0f);
    EXPECT_EQ (countWhere (paint ("loop_off"), dejavuLine, purple), 0);
}

TEST_F (WheelTest, HandFollowsTheTurnPosition)
{
    struct Case
    {
        double position;
        juce::Point<int> tip;
    };
    // The tip lies 206 px from the centre. 0 and 3.0 both point to the top, 0.25 to the right, and
    // 2.75 to the left, so only the fractional part counts. -0.25 also lands at the left, so
    // negative positions wrap the same way. At 1.0e9 + 0.5 the half turn still lands at the
    // bottom.
    for (const Case& c : {Case{2.75, {58, 240}}, Case{0.0, {264, 34}}, Case{3.0, {264, 34}}, Case{0.25, {470, 240}},
                          Case{-0.25, {58, 240}}, Case{1.0e9 + 0.5, {264, 446}}})
    {
        publish (c.position);
        const juce::Image image = paint ("hand_" + juce::String (c.position));
        const auto dot = boundsOfColour (image, image.getBounds(), Palette::white);
        EXPECT_NEAR (dot.toFloat().getCentreX(), c.tip.x, 1.0) << c.position;
        EXPECT_NEAR (dot.toFloat().getCentreY(), c.tip.y, 1.0) << c.position;
        // The white dot must stay at most 9 px wide.
        EXPECT_LE (dot.getWidth(), 9) << c.position;
    }
}

TEST_F (WheelTest, FourCornerShapeCornersAndSilencedCorners)
{
    // At position 0 the four corners lie at the top, right, bottom and left, 206 px from the
    // centre.
    setShape (*processor, 0, 4);
    publish (0.0);
    const juce::Image image = paint ("four_corners");
    const juce::Colour c = laneColour (0);
    EXPECT_TRUE (pixelIs (image, 470, 240, c));
    EXPECT_TRUE (pixelIs (image, 264, 446, c));
    EXPECT_TRUE (pixelIs (image, 58, 240, c));
    EXPECT_TRUE (pixelIs (image, 264, 34, Palette::white)) << "the hand covers the corner at the top";
    // The polygon's edge runs through the middle of each side.
    EXPECT_GT (brightness (image.getPixelAt (367, 343)), brightness (image.getPixelAt (360, 336)) + 20);

    // Half a turn in with "1:2": chop 3 (left) sounds, the rest of the coming turn is silenced.
    processor->setParameterPlain (shapeParamID (0, ParamIDs::cond), 1.0f);
    publish (0.5);
    const juce::Image half = paint ("four_corners_half_condition");
    // A silenced corner loses its full lane colour, but the pixel 3 px to its right must match
    // over (c, 0.6f).
    EXPECT_TRUE (pixelIs (half, 58, 240, c));
    for (const juce::Point<int> p : {juce::Point<int>{470, 240}, juce::Point<int>{264, 34}})
    {
        EXPECT_FALSE (sameColour (half.getPixelAt (p.x, p.y), c, 30)) << "silenced corner " << p.toString();
        EXPECT_TRUE (sameColour (half.getPixelAt (p.x + 3, p.y), over (c, 0.6f), 60)) << "ring of " << p.toString();
    }

    // "FYLL" without fill silences every corner, and the polygon is still drawn.
    processor->setParameterPlain (shapeParamID (0, ParamIDs::cond), 7.0f);
    publish (0.0);
    const juce::Image fyll = paint ("four_corners_fill_condition");
    EXPECT_FALSE (sameColour (fyll.getPixelAt (470, 240), c, 30));
    EXPECT_GT (brightness (fyll.getPixelAt (367, 343)), brightness (fyll.getPixelAt (360, 336)) + 20);
}

TEST_F (WheelTest, OneAndTwoCornersFlashAndKickPulse)
{
    const juce::Colour c = laneColour (0);
    // At 0.25 the hand points right, so the top corner is not hidden under it.
    publish (0.25); // hand at the right, away from the top
    const juce::Image none = paint ("no_shapes");

    setShape (*processor, 0, 1);
    const juce::Image one = paint ("one_corner");
    EXPECT_TRUE (pixelIs (one, 264, 34, c)) << "the corner's dot";
    EXPECT_GT (brightness (one.getPixelAt (264, 140)), brightness (none.getPixelAt (264, 140)) + 20) << "the spoke";
    // A single corner draws a dot and a spoke. The pixel off the spoke matches the empty wheel, so
    // nothing is filled.
    EXPECT_TRUE (sameColour (one.getPixelAt (200, 140), none.getPixelAt (200, 140))) << "no polygon fill";

    setShape (*processor, 0, 2); // corners at the top and the bottom: one segment through the centre
    publish (0.3);
    const juce::Image two = paint ("two_corners");
    EXPECT_TRUE (pixelIs (two, 264, 446, c));
    EXPECT_GT (brightness (two.getPixelAt (264, 340)), brightness (none.getPixelAt (264, 340)) + 20);

    // The flash marks the chop just passed: chop 0 at the top, with a ring of diameter 36.
    setShape (*processor, 0, 4);
    publish (0.1);
    viewState.flash[0] = 0.0f;
    const juce::Image dark = paint ("flash_0");
    viewState.flash[0] = 1.0f;
    const juce::Image lit = paint ("flash_1");
    EXPECT_GT (brightness (lit.getPixelAt (264 + 18, 34)), brightness (dark.getPixelAt (264 + 18, 34)) + 30);
    viewState.flash[0] = 0.01f;
    // A flash of 0.01 leaves the ring within 2 of the unlit image.
    EXPECT_TRUE (sameColour (paint ("flash_001").getPixelAt (264 + 18, 34), dark.getPixelAt (264 + 18, 34), 2));

    // Kick pulse at diameter 2R + 8, only above 0.02.
    processor->setParameterPlain (shapeParamID (0, ParamIDs::on), 0.0f);
    viewState.flash[0] = 0.0f;
    const juce::Image rest = paint ("kick_0");
    engine().kickFlash.store (0.02f);
    // 0.02 draws nothing, so the pulse needs a value strictly above it.
    EXPECT_TRUE (sameColour (paint ("kick_002").getPixelAt (264, 30), rest.getPixelAt (264, 30)));
    engine().kickFlash.store (0.5f);
    EXPECT_GT (brightness (paint ("kick_05").getPixelAt (264, 30)), brightness (rest.getPixelAt (264, 30)) + 10);
}

TEST_F (WheelTest, GlowLayerGivesThePixelsOfTheDirectFill)
{
    // At its place in the panel and at places far off it, at the placed size and at an
    // odd one, painted afresh and with the layer kept from the paint before.
    setShape (*processor, 0, 7);
    setShape (*processor, 2, 16, 0.3f, 0.5f);
    struct Case
    {
        juce::Point<int> size, place;
        double position;
    };
    // The cases cover places far outside the wheel's bounds and the odd size 401 x 333.
    for (const Case& c :
         {Case{{528, 480}, {22, 110}, 0.1}, Case{{528, 480}, {22, 110}, 2.9}, Case{{528, 480}, {3, 777}, 0.35},
          Case{{401, 333}, {1001, 5}, 0.6}, Case{{401, 333}, {17, 1500}, 1.6}})
    {
        wheel.setSize (c.size.x, c.size.y);
        Backdrop panel (wheel, c.place);
        publish (c.position);
        // With reuse off, the render is the direct fill that serves as the reference.
        wheel.setLayerReuse (false);
        const juce::Image direct = panel.render();
        wheel.setLayerReuse (true);
        // The first render with reuse builds the layer, and the second uses the kept layer. Both
        // must equal the direct fill pixel for pixel.
        const juce::Image first = panel.render();
        const juce::Image again = panel.render();
        EXPECT_EQ (differingPixels (direct, first), 0) << c.place.toString();
        EXPECT_EQ (differingPixels (direct, again), 0) << c.place.toString();
    }
}

TEST_F (WheelTest, BadInputDrawsSomethingSaneOrNothing)
{
    // Extreme settings: 1 and 16 corners, spin at both ends, turn 0 and 1, chaos and groove full.
    setShape (*processor, 0, 16, 1.0f, -1.0f);
    setShape (*processor, 1, 1, 0.0f, 1.0f);
    setShape (*processor, 2, 16, 0.0f, 1.0f, 7);
    setShape (*processor, 3, 2, 1.0f, -1.0f, 9);
    processor->setParameterPlain (ParamIDs::kaos, 1.0f);
    processor->setParameterPlain (ParamIDs::svang, 1.0f);
    processor->setParameterPlain (ParamIDs::loop, 5.0f);
    processor->setParameterPlain (ParamIDs::dejavu, 0.5f);

    // Each of the 8 positions is painted with each of the 4 tempos, 32 paints in all.
    for (const double position : {notANumber, infinity, -infinity, -1.0e9, 1.0e9, -0.5, 1.0e300, -1.0e300})
        for (const double bpm : {0.0, notANumber, infinity, 400.0})
        {
            publish (position, bpm);
            const juce::Image image = paint ("bad_input");
            // 1.0e300 is finite, so the hand is still drawn, but it lies beyond 1.0e12, so it is
            // not placeable.
            const bool placeable = std::isfinite (position) && std::abs (position) < 1.0e12;
            EXPECT_EQ (countPixels (image, image.getBounds(), Palette::white) > 0, std::isfinite (position))
                << "hand at " << position;
            // Shape 2's spoke (one corner, cyan): drawn for every position that has a place, none otherwise.
            const auto cyan = [] (juce::Colour c)
            { return c.getGreen() > c.getRed() + 60 && c.getBlue() > c.getRed() + 60; };
            // More than 20 strongly cyan pixels must appear exactly when the position is
            // placeable.
            EXPECT_EQ (countWhere (image, image.getBounds(), cyan) > 20, placeable) << position;
        }

    // Too small to hold a wheel: nothing at all, and no crash at zero size.
    publish (0.3);
    // At each of these sizes, including zero, nothing but background may be painted.
    for (const auto& size : {juce::Point<int>{60, 60}, juce::Point<int>{68, 400}, juce::Point<int>{0, 0}})
    {
        wheel.setSize (size.x, size.y);
        const juce::Image tiny = paint ("tiny");
        EXPECT_EQ (countWhere (tiny, tiny.getBounds(), [] (juce::Colour c) { return c != Palette::background; }), 0)
            << size.toString();
    }
}
} // namespace
