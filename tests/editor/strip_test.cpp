// The strip at its placed size 516 x 150, painted from a real processor whose
// published values the tests set: cells, marks, the KICK row and the play line.

#include "DisplayTestBed.h"

#include "LanePanel.h"
#include "Strip.h"

#include <set>

namespace
{
using namespace displays;

// Cell 31 starts at 66 + 14.125 x 31 = 503.875 and ends by 514, so all 32 cells fit inside the
// 516-pixel width.
constexpr float cellWidth = 14.125f; // (516 - 64) / 32

// Each test gets a fresh quiet processor and a strip bound to it. The strip is declared after the
// processor, so it is built after it and destroyed before it.
class StripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip.setSize (516, 150);
        // PlayLineAndLabels shows position 0.5 puts the play line at x 64 + 0.5 x 452 = 290,
        // mid-strip.
        engine().turnPosition.store (0.5);
    }

    ChopEngine& engine() { return processor->chopEngine; }
    juce::Image paint (const juce::String& name) { return paintOnBackground (strip, "strip_" + name); }

    // Fills every slot of the published KICK row with one value, so the whole row paints alike.
    void setKickRow (float value)
    {
        for (auto& v : engine().publishedKickRow)
            v.store (value);
    }

    std::unique_ptr<ZorvProcessor> processor = quietProcessor();
    Strip strip{*processor};
};

enum class Mark
{
    filled,
    outlined,
    dot
};

// What cell c of a row shows. The cell is 10.125 x 13.2 at x 66 + 14.125 c and
// y 8.4 + 30 x row: filled, its inside is the colour at alpha 0.85; outlined, the
// inside stays background while its left border is lit; otherwise a dot sits in
// its middle, away from both probes.
Mark markOf (const juce::Image& image, int row, int c, juce::Colour colour)
{
    const float left = 66.0f + cellWidth * c;
    const int y = 15 + 30 * row;
    // Probes two pixels right of the rounded-up left edge, past any blended border pixel. For c =
    // 1, left is 80.125, so the probe is at x 83.
    const juce::Colour inside = image.getPixelAt (static_cast<int> (std::ceil (left)) + 2, y);
    if (sameColour (inside, over (colour, 0.85f), 2))
        return Mark::filled;
    int border = 0;
    // Scans the three columns around the left edge and keeps the brightest one. For c = 1 these
    // are x 79 to 81.
    for (int x = static_cast<int> (std::floor (left)) - 1; x <= static_cast<int> (std::floor (left)) + 1; ++x)
        border = std::max (border, brightness (image.getPixelAt (x, y)));
    // A looser tolerance of 6 applies here because an outlined cell's inside must only match the
    // background, not an exact fill.
    if (sameColour (inside, Palette::background, 6) && border > brightness (Palette::background) + 20)
        return Mark::outlined;
    return Mark::dot;
}

// Checks all 32 cells of one row and collects those showing the requested mark, so tests compare
// whole sets.
std::set<int> cellsMarked (const juce::Image& image, int row, juce::Colour colour, Mark mark)
{
    std::set<int> cells;
    for (int c = 0; c < 32; ++c)
        if (markOf (image, row, c, colour) == mark)
            cells.insert (c);
    return cells;
}

TEST_F (StripTest, CellGeometryAtThePlacedSize)
{
    // Shapes 0 and 3 both get four corners. At the fixture's position 0.5 their rows fill cells 0,
    // 8, 16 and 24.
    setShape (*processor, 0, 4);
    setShape (*processor, 3, 4);
    const juce::Image image = paint ("four_corners");
    const juce::Colour filled = over (laneColour (0), 0.85f);
    for (const int c : {0, 8, 16, 24})
    {
        // The expected box holds only the fully covered pixels. From y 8.4 to 21.6 that gives rows
        // 9 to 20 (12 rows), and 10 columns from the rounded-up left edge.
        const int x = static_cast<int> (std::ceil (66.0f + cellWidth * c));
        EXPECT_EQ (boundsOfColour (image, {x - 4, 0, 18, 30}, filled, 2), juce::Rectangle<int> (x, 9, 10, 12))
            << "cell " << c;
    }
    // Shape 4's row starts at 90; the KICK row at 120.
    const juce::Colour purple = over (laneColour (3), 0.85f);
    // Row 3 begins at 90, so its cell top is 98.4 and its first full row is 99.
    EXPECT_EQ (boundsOfColour (image, {62, 90, 18, 30}, purple, 2), juce::Rectangle<int> (66, 99, 10, 12));
    // A dot in an empty cell: dim on every eighth column, outline elsewhere.
    EXPECT_EQ (markOf (image, 1, 8, laneColour (1)), Mark::dot);
    // y 45 is the middle of row 1 (30 + 15). Cell 8's dot must be brighter than cell 9's by more
    // than 20.
    EXPECT_GT (brightness (image.getPixelAt (static_cast<int> (66 + cellWidth * 8 + 5), 45)),
               brightness (image.getPixelAt (static_cast<int> (66 + cellWidth * 9 + 5), 45)) + 20);
}

TEST_F (StripTest, FilledAndOutlinedCells)
{
    struct Case
    {
        const char* name;
        int sides;
        float rot;
        float svang;
        int cond;
        double position;
        std::set<int> filled, outlined;
    };
    // The first number after the name is sides, then rot, svang, cond and position. The cond 1
    // cases show that only the integer turn's parity decides filled or outlined, and that -0.5
    // falls in turn -1.
    const Case cases[] = {
        {"four corners", 4, 0.0f, 0.0f, 0, 3.5, {0, 8, 16, 24}, {}},
        {"groove 0.5", 4, 0.0f, 0.5f, 0, 0.5, {0, 9, 16, 25}, {}},
        {"three corners turned by a quarter", 3, 0.25f, 0.0f, 0, 0.5, {8, 18, 29}, {}},
        {"1:2 in an even turn", 4, 0.0f, 0.0f, 1, 2.5, {0, 8, 16, 24}, {}},
        {"1:2 in an odd turn", 4, 0.0f, 0.0f, 1, 1.5, {}, {0, 8, 16, 24}},
        {"1:2 in turn -1", 4, 0.0f, 0.0f, 1, -0.5, {}, {0, 8, 16, 24}},
    };
    for (const Case& c : cases)
    {
        setShape (*processor, 0, c.sides, c.rot, 0.0f, c.cond);
        processor->setParameterPlain (ParamIDs::svang, c.svang);
        engine().turnPosition.store (c.position);
        // Spaces, colons and dots become underscores, so "1:2 in an odd turn" becomes
        // "1_2_in_an_odd_turn".
        const juce::Image image = paint (juce::String (c.name).replaceCharacters (" :.", "___"));
        EXPECT_EQ (cellsMarked (image, 0, laneColour (0), Mark::filled), c.filled) << c.name;
        EXPECT_EQ (cellsMarked (image, 0, laneColour (0), Mark::outlined), c.outlined) << c.name;
    }
}

TEST_F (StripTest, KickGuardAndTheKickRow)
{
    setShape (*processor, 0, 4);
    // With the first KICK row slot at 0.5 and kspar at 1, cell 0 changes from filled to outlined
    // while 8, 16 and 24 stay filled. With kspar at 0, all four fill again.
    engine().publishedKickRow[0].store (0.5f);
    processor->setParameterPlain (ParamIDs::kspar, 1.0f);
    const juce::Image guarded = paint ("kick_guard_on");
    EXPECT_EQ (cellsMarked (guarded, 0, laneColour (0), Mark::filled), (std::set<int>{8, 16, 24}));
    EXPECT_EQ (cellsMarked (guarded, 0, laneColour (0), Mark::outlined), (std::set<int>{0}));
    processor->setParameterPlain (ParamIDs::kspar, 0.0f);
    EXPECT_EQ (cellsMarked (paint ("kick_guard_off"), 0, laneColour (0), Mark::filled), (std::set<int>{0, 8, 16, 24}));

    // Row values: 0.1 is a dot, 0.5 a block at alpha byte 128, 1.0 one at 217.
    for (const auto& [value, alpha] : {std::pair{0.5f, 128}, std::pair{1.0f, 217}})
    {
        setKickRow (value);
        const juce::Image image = paint ("kick_row_" + juce::String (value));
        // The expected pixel is the text colour at the given alpha byte laid over the background.
        const juce::Colour expected = Palette::background.overlaidWith (Palette::text.withAlpha (juce::uint8 (alpha)));
        // y 135 is the middle of the KICK row, which starts at 120. x 70 lies inside its first
        // block.
        EXPECT_TRUE (sameColour (image.getPixelAt (70, 135), expected, 2)) << value;
    }
    setKickRow (0.1f);
    EXPECT_LT (brightness (paint ("kick_row_01").getPixelAt (70, 135)), 40);

    // Cells per turn length: 8 of 56.5 pixels at half a bar, 16 at one bar, 32 at two and four.
    setKickRow (1.0f);
    engine().turnPosition.store (0.0); // the play line at x 64, left of the first cell
    struct Case
    {
        int takt;
        int cells;
    };
    // takt 2 and 3 both expect 32 cells.
    for (const Case c : {Case{0, 8}, Case{1, 16}, Case{2, 32}, Case{3, 32}})
    {
        processor->setParameterPlain (ParamIDs::takt, static_cast<float> (c.takt));
        const juce::Image image = paint ("kick_cells_takt" + juce::String (c.takt));
        int blocks = 0, firstWidth = 0, run = 0;
        // x 516 is forced unlit so a run reaching the right edge still ends and gets counted.
        for (int x = 65; x <= 516; ++x)
        {
            const bool lit = x < 516 && brightness (image.getPixelAt (x, 135)) > 120;
            if (lit)
                ++run;
            else if (run > 0)
            {
                // Only the first run's width is kept. Later runs are just counted.
                firstWidth = firstWidth == 0 ? run : firstWidth;
                ++blocks;
                run = 0;
            }
        }
        EXPECT_EQ (blocks, c.cells) << "takt " << c.takt;
        // Each cell gets 452 divided by the count, minus 4. At takt 1 that is 28.25 - 4 = 24.25
        // pixels, within one pixel.
        EXPECT_NEAR (firstWidth, 452.0 / c.cells - 4.0, 1.0) << "takt " << c.takt;
    }
}

TEST_F (StripTest, PlayLineAndLabels)
{
    // y 3 lies above every row's cells, which start at 8.4, so only the play line lights it.
    const auto lineColumns = [] (const juce::Image& image)
    {
        std::set<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            if (brightness (image.getPixelAt (x, 3)) > 40)
                columns.insert (x);
        return columns;
    };
    for (const auto& [position, x] :
         {std::pair{2.5, 290}, std::pair{3.0, 64}, std::pair{-1.0, 64}, std::pair{0.75, 403}})
    {
        engine().turnPosition.store (position);
        const std::set<int> columns = lineColumns (paint ("play_line"));
        ASSERT_FALSE (columns.empty()) << position;
        // The centre is taken from the first and last lit columns. For columns {289, 290} it is
        // (289 + 290 + 1) / 2 = 290.
        EXPECT_NEAR ((*columns.begin() + *columns.rbegin() + 1) * 0.5, x, 0.6) << position;
        // The line may be at most two columns wide.
        EXPECT_LE (columns.size(), 2u) << position;
    }

    // A shape that is off: its label dimmed, 32 dots. The labels stay Swedish in English,
    // and "KICK" has no other form: both languages paint the same strip.
    setShape (*processor, 0, 4);
    processor->setParameterPlain (shapeParamID (1, ParamIDs::fx), 1.0f); // "SKÄR"
    engine().turnPosition.store (0.5);
    juce::Image swedish, english;
    {
        // Each language is set inside its own braces, so each ScopedLanguage ends before the next
        // paint.
        const ScopedLanguage sv (false);
        swedish = paint ("labels_swedish");
    }
    {
        const ScopedLanguage en (true);
        english = paint ("labels_english");
    }
    EXPECT_EQ (differingPixels (swedish, english), 0);
    // The rectangle is row 1's label column. More than 10 pixels must be above 40 in brightness,
    // and none above 100.
    EXPECT_GT (countWhere (swedish, {0, 30, 64, 30}, [] (juce::Colour c) { return brightness (c) > 40; }), 10)
        << "the label of an off shape is drawn, dimmed";
    EXPECT_EQ (countWhere (swedish, {0, 30, 64, 30}, [] (juce::Colour c) { return brightness (c) > 100; }), 0)
        << "dimmed to half";
    EXPECT_EQ (cellsMarked (swedish, 1, laneColour (1), Mark::dot).size(), 32u);
}

TEST_F (StripTest, BadInputDrawsSomethingSaneOrNothing)
{
    // Every shape gets extreme corner counts, rotations, values and conditions, and the global
    // parameters below go to their ends.
    setShape (*processor, 0, 16, 1.0f, -1.0f);
    setShape (*processor, 1, 1, 0.0f, 1.0f);
    setShape (*processor, 2, 16, 0.0f, 1.0f, 3);
    setShape (*processor, 3, 2, 1.0f, -1.0f, 8);
    processor->setParameterPlain (ParamIDs::kaos, 1.0f);
    processor->setParameterPlain (ParamIDs::svang, 1.0f);
    processor->setParameterPlain (ParamIDs::kspar, 1.0f);
    processor->setParameterPlain (ParamIDs::takt, 3.0f);
    // Slots 0, 3, 6, 9, 12 and 15 get NaN. The rest get 0.7.
    for (int q = 0; q < 16; ++q)
        engine().publishedKickRow[q].store (q % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.7f);

    for (const double position : {notANumber, infinity, -infinity, -1.0e9, 1.0e9, -0.5, 1.0e300, 0.0, 1.0})
    {
        engine().turnPosition.store (position);
        const juce::Image image = paint ("bad_input");
        // The expectation counts NaN, both infinities and 1e300 as unplaceable, so they must draw
        // no marks. Plus and minus 1e9 must still place marks.
        const bool placeable = std::isfinite (position) && std::abs (position) < 1.0e12;
        int marks = 0;
        for (int row = 0; row < 4; ++row)
            marks += 32 - static_cast<int> (cellsMarked (image, row, laneColour (row), Mark::dot).size());
        EXPECT_EQ (marks > 0, placeable) << "cells of turn position " << position;
    }
}
} // namespace
