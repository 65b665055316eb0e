// The main panel's geometry and painting: where every child lands, the section panels, the
// shape panels' colour bar, the about card, and the two screenshots of the README.

#include "MainPanelFixture.h"

#include "FontCompat.h"

using namespace mainpanel;

namespace
{
using R = juce::Rectangle<int>;

// Each row pairs a label for failure messages with a getter into the panel and the rectangle
// expected at full size.
struct Placement
{
    const char* what;
    std::function<juce::Rectangle<int> (ZorvContent&)> bounds;
    R expected;
};

// This is shorthand for a child component's bounds in its parent's coordinates.
juce::Rectangle<int> of (juce::Component& c)
{
    return c.getBounds();
}

// These are the expected rectangles at the fixed 1120 x 790 size. Header controls sit in the row y
// = 14 to 46, the left column runs from x = 16 and the right column from x = 570.
std::vector<Placement> placementsAtFullSize()
{
    std::vector<Placement> rows = {
        {"titleRect", [] (ZorvContent& c) { return c.titleRect; }, {18, 8, 300, 44}},
        {"prevButton", [] (ZorvContent& c) { return of (c.prevButton); }, {502, 14, 30, 32}},
        {"presetBox", [] (ZorvContent& c) { return of (c.presetBox); }, {536, 14, 170, 32}},
        {"nextButton", [] (ZorvContent& c) { return of (c.nextButton); }, {710, 14, 30, 32}},
        {"diceButton", [] (ZorvContent& c) { return of (c.diceButton); }, {822, 14, 90, 32}},
        {"mixKnob", [] (ZorvContent& c) { return of (c.mixKnob); }, {950, 4, 80, 54}},
        {"outKnob", [] (ZorvContent& c) { return of (c.outKnob); }, {1030, 4, 80, 54}},
        {"scenesRect", [] (ZorvContent& c) { return c.scenesRect; }, {16, 60, 540, 36}},
        {"wheelRect", [] (ZorvContent& c) { return c.wheelRect; }, {16, 104, 540, 492}},
        {"stripRect", [] (ZorvContent& c) { return c.stripRect; }, {16, 606, 540, 170}},
        {"wheel", [] (ZorvContent& c) { return of (c.wheel); }, {22, 110, 528, 480}},
        {"strip", [] (ZorvContent& c) { return of (c.strip); }, {28, 616, 516, 150}},
        {"saveButton", [] (ZorvContent& c) { return of (c.saveButton); }, {478, 65, 70, 26}},
        {"globalsRect", [] (ZorvContent& c) { return c.globalsRect; }, {570, 606, 534, 170}},
        {"rateBox", [] (ZorvContent& c) { return of (c.rateBox); }, {582, 616, 108, 28}},
        {"linearButton", [] (ZorvContent& c) { return of (c.linearButton); }, {582, 654, 108, 30}},
        {"kickGuardButton", [] (ZorvContent& c) { return of (c.kickGuardButton); }, {582, 694, 108, 30}},
        {"loopBox", [] (ZorvContent& c) { return of (c.loopBox); }, {700, 616, 108, 28}},
        {"fillButton", [] (ZorvContent& c) { return of (c.fillButton); }, {700, 654, 108, 30}},
        {"phraseFillBox", [] (ZorvContent& c) { return of (c.phraseFillBox); }, {700, 694, 108, 30}},
        {"grooveKnob", [] (ZorvContent& c) { return of (c.grooveKnob); }, {816, 616, 69, 75}},
        {"chaosKnob", [] (ZorvContent& c) { return of (c.chaosKnob); }, {885, 616, 69, 75}},
        {"dejavuKnob", [] (ZorvContent& c) { return of (c.dejavuKnob); }, {816, 691, 69, 75}},
        {"pumpKnob", [] (ZorvContent& c) { return of (c.pumpKnob); }, {885, 691, 69, 75}},
        {"macroKnob", [] (ZorvContent& c) { return of (c.macroKnob); }, {958, 616, 130, 150}},
        {"aboutOverlay", [] (ZorvContent& c) { return of (*c.aboutOverlay); }, {0, 0, 1120, 790}},
    };

    // The names are static so the pointers kept in each row outlive this call.
    static const char* const sceneNames[8] = {"scene 1", "scene 2", "scene 3", "scene 4",
                                              "scene 5", "scene 6", "scene 7", "scene 8"};
    for (int i = 0; i < 8; ++i)
        rows.push_back (
            {sceneNames[i], [i] (ZorvContent& c) { return of (c.sceneButtons[i]); }, {88 + 47 * i, 65, 43, 26}});

    static const char* const laneNames[4] = {"lane 1", "lane 2", "lane 3", "lane 4"};
    for (int i = 0; i < 4; ++i)
        rows.push_back (
            {laneNames[i], [i] (ZorvContent& c) { return of (*c.lanes[i]); }, {570, 60 + 136 * i, 534, 128}});

    return rows;
}

class MainPanelLayout : public MainPanelTest
{
};
} // namespace

TEST_F (MainPanelLayout, EveryChildLandsOnItsRectangleAtTheEditorsSize)
{
    open (false);
    // The panel fills the whole editor at the editor's size.
    ASSERT_EQ (content->getBounds(), R (0, 0, 1120, 790));

    for (const auto& row : placementsAtFullSize())
        EXPECT_EQ (row.bounds (*content), row.expected) << row.what;

    // The right column is filled exactly: four lanes, three gaps, a gap and the globals.
    EXPECT_EQ (content->globalsRect.getBottom(), content->lanes[0]->getY() + 4 * 128 + 3 * 8 + 10 + 170);
    EXPECT_EQ (content->sceneButtons[7].getRight(), 460);
}

TEST_F (MainPanelLayout, ShapePanelPlacesItsControlsInside)
{
    open (false);
    auto& panel = lane (*content, 1);
    // The panel's own children are checked in its local coordinates, from the top-left of the
    // panel.
    ASSERT_EQ (panel.getLocalBounds(), R (0, 0, 534, 128));

    EXPECT_EQ (panel.onButton.getBounds(), R (12, 8, 84, 26));
    EXPECT_EQ (panel.effectBox.getBounds(), R (104, 8, 112, 26));
    EXPECT_EQ (panel.conditionBox.getBounds(), R (222, 8, 88, 26));
    EXPECT_EQ (panel.dice.getBounds(), R (496, 8, 26, 26));
    EXPECT_EQ (panel.descriptionArea, R (320, 8, 170, 26));

    // The six knobs share one row, each 85 wide, starting at x = 12 and y = 38. The last knob ends
    // at 12 + 6 * 85 = 522, which is 12 short of the 534 width.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (panel.knobs[i].getBounds(), R (12 + 85 * i, 38, 85, 82)) << "knob " << i;
}

TEST_F (MainPanelLayout, BelowTheFixedSizeEveryCutTakesOnlyWhatIsLeft)
{
    open (false);
    // At 400 x 300 the layout cannot fit, so the header controls and lanes are squeezed to zero
    // width.
    content->setSize (400, 300);

    for (auto* c : std::initializer_list<juce::Component*>{&content->diceButton, &content->presetBox,
                                                           &content->prevButton, &content->nextButton})
        EXPECT_EQ (c->getWidth(), 0) << c->getName();

    for (auto& l : content->lanes)
        EXPECT_EQ (l->getWidth(), 0);

    // Scene buttons shrink to 22 wide rather than vanishing.
    for (auto& b : content->sceneButtons)
        EXPECT_EQ (b.getWidth(), 22);

    // The two output knobs keep their 80 x 54 size and stay anchored to the right edge. Out ends
    // at 390, ten short of 400, just as it ends at 1110 at full size.
    EXPECT_EQ (content->mixKnob.getBounds(), R (230, 4, 80, 54));
    EXPECT_EQ (content->outKnob.getBounds(), R (310, 4, 80, 54));
    EXPECT_EQ (content->aboutOverlay->getBounds(), R (0, 0, 400, 300));
    EXPECT_EQ (content->titleRect, R (18, 8, 300, 44));

    // Nothing ever gets a negative size, and the panel still paints.
    for (auto* child : content->getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);

    // The squeezed panel is also rendered, and its corner must still show the background.
    const auto image = render (*content);
    saveImage (image, "main-panel-400x300");
    EXPECT_TRUE (pixelIs (image, 2, 2, Palette::background));
}

// Single pixels are sampled with a tolerance of 1 to tell outline, fill and background apart. Each
// outline is drawn on the panel rectangle's own edge, for example at x = 16 for rectangles
// starting there.
TEST_F (MainPanelLayout, SectionPanelsAreFilledAndOutlinedAndTheHeaderHasNone)
{
    open (false);
    const auto image = render (*content);
    saveImage (image, "main-panel-sections");

    struct Probe
    {
        const char* what;
        int x, y;
        juce::Colour colour;
    };

    // The pairs at x = 15, 16 and 20 on the scene row show the outline one pixel wide, with fill
    // inside it and background outside.
    const Probe probes[] = {
        {"background left of the scene row", 15, 78, Palette::background},
        {"scene row outline", 16, 78, Palette::track},
        {"scene row fill", 20, 78, Palette::panelFill},
        {"gap between scene row and wheel", 300, 100, Palette::background},
        {"wheel panel outline, left", 16, 350, Palette::track},
        {"wheel panel outline, right", 555, 350, Palette::track},
        {"wheel panel fill", 19, 350, Palette::panelFill},
        {"wheel panel outline, top", 300, 104, Palette::track},
        {"strip panel outline", 16, 690, Palette::track},
        {"strip panel fill", 21, 690, Palette::panelFill},
        {"globals panel outline", 570, 700, Palette::track},
        {"globals panel fill", 575, 700, Palette::panelFill},
        {"below the panels", 300, 780, Palette::background},
        {"header, no panel", 450, 30, Palette::background},
        {"between the columns", 563, 300, Palette::background},
    };

    for (const auto& probe : probes)
        EXPECT_TRUE (pixelIs (image, probe.x, probe.y, probe.colour, 1)) << probe.what;

    // The rounded corner: the outermost corner pixel of a 6-px corner is not filled.
    EXPECT_TRUE (pixelIs (image, 570, 606, Palette::background, 3));

    // The title block: the accent title and the dim subtitle, nothing outside its rectangle.
    EXPECT_GT (countPixels (image, R (18, 8, 110, 44), Palette::accent, 8), 60);
    // The subtitle in the lower half is dim and the upper half holds accent. brightest picks the
    // strongest pixel in each area.
    EXPECT_TRUE (sameColour (brightest (image, R (128, 30, 190, 22)), Palette::dim, 16));
    EXPECT_TRUE (sameColour (brightest (image, R (128, 8, 190, 22)), Palette::accent, 16));
    // Within a loose tolerance of 60, no accent spills into the six rows just below the title
    // rectangle.
    EXPECT_EQ (countPixels (image, R (18, 52, 300, 6), Palette::accent, 60), 0);

    // The scene label sits left of the first scene button.
    EXPECT_GT (countPixels (image, R (28, 60, 58, 36), Palette::dim, 10), 10);
}

// The lane's left bar is drawn in the lane colour: opaque-ish when the shape is on and faint when
// it is off.
TEST_F (MainPanelLayout, ColourBarShowsWhetherTheShapeIsOn)
{
    open (false);

    struct Case
    {
        const char* what;
        int shape;
        float normalised;
        juce::uint8 alpha;
    };

    const Case cases[] = {
        {"shape 1 on", 0, 1.0f, 230},
        {"shape 1 off", 0, 0.0f, 64},
        {"shape 3 on", 2, 1.0f, 230},
        {"shape 2 off", 1, 0.0f, 64},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* parameter = processor->parameterTree.getParameter (shapeParamID (c.shape, "on"));
        // The on parameter is set in normalised units, so 1.0 is on and 0.0 is off.
        parameter->setValueNotifyingHost (c.normalised);

        auto& panel = lane (*content, c.shape);
        const auto image = render (panel);
        saveImage (image, juce::String ("lane-bar-") + juce::String (c.shape + 1) + "-" + juce::String (c.alpha));

        const auto colour = laneColour (c.shape);
        // 0.9 * 255 = 229.5 rounds to 230, and 0.25 * 255 = 63.75 rounds to 64. These are the two
        // alphas in the table.
        EXPECT_EQ (colour.withAlpha (c.normalised > 0.5f ? 0.9f : 0.25f).getAlpha(), c.alpha);
        // The bar is blended over the panel fill, so the expected pixel is that blend rather than
        // the bare lane colour.
        const auto expected = Palette::panelFill.overlaidWith (colour.withAlpha (c.alpha));

        // The bar runs 4 px wide along the left edge, 6 px short of top and bottom.
        EXPECT_TRUE (pixelIs (image, 2, 64, expected, 3));
        EXPECT_TRUE (pixelIs (image, 2, 12, expected, 3));
        EXPECT_TRUE (pixelIs (image, 2, 115, expected, 3));
        // Rows 0 to 5 lie above the bar and column 5 lies to the right of it, so both show plain
        // panel fill.
        EXPECT_TRUE (pixelIs (image, 2, 3, Palette::panelFill, 3));
        EXPECT_TRUE (pixelIs (image, 5, 64, Palette::panelFill, 1));
    }

    EXPECT_EQ (laneColour (0), Palette::accent);
    EXPECT_EQ (laneColour (1), Palette::cyan);
    EXPECT_EQ (laneColour (2), Palette::yellow);
    EXPECT_EQ (laneColour (3), Palette::purple);
    // Out-of-range indices are clamped: -1 gets the first lane's colour and 7 gets the last.
    EXPECT_EQ (laneColour (-1), Palette::accent);
    EXPECT_EQ (laneColour (7), Palette::purple);
}

TEST_F (MainPanelLayout, DrawPanelDrawsItsTitleOnlyWhenItHasOne)
{
    // The panel is painted onto a 220 x 80 image with a 10-px margin, so the heading row can be
    // probed apart from the outline.
    const R area{10, 10, 200, 60};
    const auto paintWith = [&] (const juce::String& title, const juce::String& subtitle)
    {
        juce::Image image (juce::Image::ARGB, 220, 80, true);
        juce::Graphics g (image);
        g.fillAll (Palette::background);
        drawPanel (g, area, title, subtitle);
        return image;
    };

    const auto plain = paintWith ({}, {});
    const auto subtitleOnly = paintWith ({}, "UNDERTEXT");
    const auto titled = paintWith ("RUBRIK", {});
    const auto both = paintWith ("RUBRIK", "UNDERTEXT");
    saveImage (both, "draw-panel-title-subtitle");

    const R headingRow{22, 18, 176, 16};
    // With no title the heading row stays pure panel fill, even when a subtitle is given. A
    // subtitle alone is never drawn.
    EXPECT_EQ (countPixels (plain, headingRow, Palette::panelFill), headingRow.getWidth() * headingRow.getHeight());
    EXPECT_EQ (countPixels (subtitleOnly, headingRow, Palette::panelFill),
               headingRow.getWidth() * headingRow.getHeight());
    // The title is drawn in the text colour near the left. With no subtitle, nothing dim appears
    // past the first 100 px.
    EXPECT_GT (countPixels (titled, headingRow.withWidth (80), Palette::text, 10), 10);
    EXPECT_EQ (countPixels (titled, headingRow.withTrimmedLeft (100), Palette::dim, 10), 0);
    EXPECT_TRUE (sameColour (brightest (both, headingRow.withTrimmedLeft (100)), Palette::dim, 16));
    // The outline runs along the area's left edge at x = 10, with fill inside.
    EXPECT_TRUE (pixelIs (plain, 10, 40, Palette::track, 1));
    EXPECT_TRUE (pixelIs (plain, 100, 40, Palette::panelFill));
}

TEST_F (MainPanelLayout, AboutCardCoversThePanelWithItsCentredCard)
{
    open (false);
    auto& card = *content->aboutOverlay;
    // The card is made visible directly, without going through a click, so it can be painted in
    // its open state.
    card.setVisible (true);
    const auto image = render (*content);
    saveImage (image, "about-card-sv");

    // Backdrop: the background at alpha 230 over whatever lies beneath; over the plain
    // background it stays the background.
    EXPECT_TRUE (pixelIs (image, 100, 780, Palette::background, 1));
    // Card body and its accent border at (220, 135, 680, 520).
    EXPECT_TRUE (pixelIs (image, 560, 400, Palette::panelFill, 1));
    EXPECT_TRUE (pixelIs (image, 218, 400, Palette::background, 8)); // a tenth of the wheel shows through
    EXPECT_GE (countPixels (image, R (219, 300, 3, 100), Palette::accent, 60), 100);
    // The hatch band along the top edge: accent stripes with gaps in the 10-px band.
    const auto accentInBand = countPixels (image, R (221, 136, 678, 9), Palette::accent, 30);
    // The band is 678 * 9 = 6102 px. Accent must cover between 2034 and 4068 of them, so the band
    // is striped rather than solid or empty.
    EXPECT_GT (accentInBand, 678 * 9 / 3);
    EXPECT_LT (accentInBand, 678 * 9 * 2 / 3);
    // Below the band, the card's top area holds no accent.
    EXPECT_EQ (countPixels (image, R (240, 150, 600, 20), Palette::accent, 30), 0);
    // The title in accent in (264, 173, 592, 48); the footer in dim in (264, 615, 592, 18).
    EXPECT_GT (countPixels (image, R (264, 173, 592, 48), Palette::accent, 20), 200);
    EXPECT_TRUE (sameColour (brightest (image, R (264, 615, 200, 18)), Palette::dim, 16));
    EXPECT_TRUE (sameColour (brightest (image, R (700, 615, 156, 18)), Palette::dim, 16));
    // The story: text and the two accent runs.
    EXPECT_GT (countPixels (image, R (264, 305, 592, 300), Palette::text, 30), 300);
    EXPECT_GT (countPixels (image, R (264, 305, 592, 300), Palette::accent, 30), 30);
}

TEST_F (MainPanelLayout, ScreenshotsForTheReadme)
{
    // Optional copy into the README's folder: ZORV_SCREENSHOT_DIR=<repo>/docs.
    const auto docsDir = juce::SystemStats::getEnvironmentVariable ("ZORV_SCREENSHOT_DIR", {});

    for (const auto english : {false, true})
    {
        SCOPED_TRACE (english ? "English" : "Swedish");
        open (english);

        // Some audio through the processor with a playing host, so the wheel and strip move.
        struct Host : juce::AudioPlayHead
        {
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                info.setBpm (120.0);
                info.setIsPlaying (true);
                info.setPpqPosition (ppq);
                return info;
            }

            double ppq = 0.0;
        } host;

        // The play head, sample rate and block size are set before any block is processed.
        processor->setPlayHead (&host);
        processor->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // A fixed seed makes the noise, and so the screenshots, the same on every run. Samples
        // fall in [-0.25, 0.25).
        juce::Random noise (7);

        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, (noise.nextFloat() - 0.5f) * 0.5f);

            processor->processBlock (buffer, midi);
            // At 48 kHz and 120 bpm, one 512-sample block is 512 * 2 / 48000 ≈ 0.0213 quarter
            // notes. Two hundred blocks advance about 4.27.
            host.ppq += 512.0 * 2.0 / 48000.0;

            // The panel ticks every fourth block, so the wheel and strip pick up the motion as it
            // happens.
            if (block % 4 == 0)
                content->timerCallback();
        }

        content->timerCallback();
        const auto image = render (*editor);
        const auto name = english ? juce::String ("zorv-en") : juce::String ("zorv-sv");
        saveImage (image, name);
        // The play head is cleared because host goes out of scope at the end of this loop pass.
        processor->setPlayHead (nullptr);

        EXPECT_EQ (image.getWidth(), 1120);
        EXPECT_EQ (image.getHeight(), 790);

        if (docsDir.isNotEmpty())
        {
            juce::File file (juce::File (docsDir).getChildFile (name + ".png"));
            // The old file is deleted first because a FileOutputStream on an existing file appends
            // to it.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;
            EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream));
        }

        // The editor is closed so the next language starts from a fresh open.
        closeEditor (*processor, editor);
    }
}
