// The look-and-feel drawn for real: knobs, text buttons and combo boxes rendered into images
// and checked at the pixels the geometry puts them.

#include "EditorTestBed.h"

#include "Knob.h"
#include "Palette.h"

using namespace testbed;

namespace
{
// Pixels on the ring of a knob drawn in 54 x 54 at (0, 0): centre (27, 27), arc radius 22.75,
// line width 4.5. Angles are clockwise from twelve o'clock.
struct RingPoint
{
    // The name is printed when a check at this point fails.
    const char* name;
    int x, y;
};

// Each point is the centre moved 22.75 px along its angle and rounded down. Left is 27 - 22.75 =
// 4.25, giving 4. Upper left is 27 - 22.75 × sin 45° ≈ 10.9 on both axes, giving 10.
const RingPoint ringLeft{"left (270°)", 4, 27};
const RingPoint ringUpperLeft{"upper left (315°)", 10, 10};
const RingPoint ringUpperRight{"upper right (45°)", 43, 10};
// Here x is 27 + 22.75 × sin 22° ≈ 35.5 and y is 27 - 22.75 × cos 22° ≈ 5.9.
const RingPoint ringNearTop{"near the top (22°)", 35, 5};
const RingPoint ringRight{"right (90°)", 49, 27};
// The bottom point lies in the gap of the ring and is used only to check that nothing is drawn
// there.
const RingPoint ringBottom{"bottom (180°)", 27, 49};

struct KnobCase
{
    const char* name;
    double minimum, maximum, value;
    // Points in lit must show the fill colour, and points in unlit must show only the track.
    std::vector<RingPoint> lit, unlit;
};

// Anti-aliased edges aside, a pixel inside the stroke has the stroke's colour exactly.
constexpr int strokeTolerance = 3;

// The fixture places the knob alone on a 54 x 80 stage, so a render of the stage shows the slider
// square at the top left.
class KnobDrawing : public ::testing::Test
{
protected:
    KnobDrawing()
    {
        knob.setBounds (0, 0, 54, 80); // the slider gets 54 x 54
        stage.addAndMakeVisible (knob);
    }

    // Every render is passed to saveImage under imageName, then returned for pixel checks.
    juce::Image drawn (const juce::String& imageName)
    {
        auto image = render (stage);
        saveImage (image, imageName);
        return image;
    }

    Stage stage{54, 80};
    Knob knob;
};

// The name is made lower case, characters other than letters, digits and spaces are dropped, and
// spaces become hyphens. For example, "output gain at 0 dB" becomes "output-gain-at-0-db".
juce::String fileNameOf (const char* caseName)
{
    return juce::String (caseName)
        .toLowerCase()
        .retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ")
        .replaceCharacter (' ', '-');
}
} // namespace

TEST_F (KnobDrawing, ValueArcStartsAtTheLowerLeftOrInTheMiddleForBipolarRanges)
{
    // A unipolar arc grows clockwise from the start of travel, so at half it reaches twelve
    // o'clock. A bipolar arc starts at the range's middle. For -24..12 the middle is -6, so 0 dB
    // lies just clockwise of the top, and only the point near the top is lit.
    const KnobCase cases[] = {
        {"unipolar at half", 0.0, 1.0, 0.5, {ringLeft, ringUpperLeft}, {ringUpperRight, ringRight}},
        {"unipolar at three quarters", 0.0, 1.0, 0.75, {ringLeft, ringUpperLeft, ringUpperRight}, {ringRight}},
        {"bipolar to the right", -1.0, 1.0, 0.5, {ringUpperRight}, {ringLeft, ringUpperLeft, ringRight}},
        {"bipolar to the left", -1.0, 1.0, -0.5, {ringUpperLeft}, {ringLeft, ringUpperRight, ringRight}},
        {"output gain at 0 dB", -24.0, 12.0, 0.0, {ringNearTop}, {ringLeft, ringUpperLeft, ringRight}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The range is set before the value so that the value is not clamped into the previous
        // case's range.
        knob.slider.setRange (c.minimum, c.maximum);
        knob.slider.setValue (c.value, juce::dontSendNotification);
        const auto image = drawn ("knob-" + fileNameOf (c.name));

        for (const auto& p : c.lit)
            EXPECT_TRUE (pixelIs (image, p.x, p.y, Palette::accent, strokeTolerance)) << p.name;

        for (const auto& p : c.unlit)
            EXPECT_TRUE (pixelIs (image, p.x, p.y, Palette::track, strokeTolerance)) << p.name;

        // The gap at the bottom holds no ring at all.
        EXPECT_TRUE (pixelIs (image, ringBottom.x, ringBottom.y, Palette::background)) << ringBottom.name;
    }
}

TEST_F (KnobDrawing, BipolarKnobInTheMiddleDrawsNoValueArc)
{
    // Both values sit exactly at the middle of their range, -1..1 and -24..12, so there is nothing
    // to draw between the start point and the value.
    for (const auto& [minimum, maximum, value] : {std::tuple{-1.0, 1.0, 0.0}, std::tuple{-24.0, 12.0, -6.0}})
    {
        knob.slider.setRange (minimum, maximum);
        knob.slider.setValue (value, juce::dontSendNotification);
        const auto image = drawn ("knob-bipolar-centre");

        // A tolerance of 60 is wide enough that even faint anti-aliased edges of an arc would be
        // counted.
        EXPECT_EQ (countPixels (image, {0, 0, 54, 54}, Palette::accent, 60), 0);
        EXPECT_TRUE (pixelIs (image, ringLeft.x, ringLeft.y, Palette::track, strokeTolerance));
        EXPECT_TRUE (pixelIs (image, ringRight.x, ringRight.y, Palette::track, strokeTolerance));
    }
}

TEST_F (KnobDrawing, PointerFollowsTheValueInsideTheBody)
{
    knob.slider.setRange (0.0, 1.0);
    knob.slider.setValue (0.5, juce::dontSendNotification); // straight up
    auto image = drawn ("knob-pointer-up");

    // Body: diameter 34.7 around (27, 27); the pointer runs from 3 px inside its top edge
    // (y 12.65) 11.1 px towards the centre, 3 px wide.
    EXPECT_TRUE (pixelIs (image, 26, 15, Palette::pointer, strokeTolerance));
    // The top edge of the body is 27 - 17.35 = 9.65. The pointer therefore spans y 12.65 to 12.65
    // + 11.1 = 23.75, which puts rows 15 and 22 on it and rows 11 and 25 off it.
    EXPECT_TRUE (pixelIs (image, 27, 22, Palette::pointer, strokeTolerance));
    EXPECT_TRUE (pixelIs (image, 27, 11, Palette::panel, strokeTolerance)); // the 3 px above it
    EXPECT_TRUE (pixelIs (image, 27, 25, Palette::panel, strokeTolerance)); // short of the centre
    // The point (20, 33) is body here but lies on the pointer at the start of travel, as checked
    // below.
    EXPECT_TRUE (pixelIs (image, 20, 33, Palette::panel, strokeTolerance));
    // A pointer centred on x 27 is pointing straight up.
    EXPECT_EQ (boundsOfColour (image, {0, 0, 54, 54}, Palette::pointer, 3).getCentreX(), 27);

    knob.slider.setValue (0.0, juce::dontSendNotification); // the start of the travel, lower left
    image = drawn ("knob-pointer-start");
    // At value 0 the pointer swings to the lower left, and a unipolar arc has no length.
    EXPECT_TRUE (pixelIs (image, 20, 33, Palette::pointer, strokeTolerance));
    EXPECT_TRUE (pixelIs (image, 27, 18, Palette::panel, strokeTolerance));
    EXPECT_EQ (countPixels (image, {0, 0, 54, 54}, Palette::accent, 60), 0);
}

TEST_F (KnobDrawing, OwnFillColourAndDisabledKnobs)
{
    knob.slider.setRange (0.0, 1.0);
    knob.slider.setValue (0.5, juce::dontSendNotification);

    // A colour set on the slider itself overrides the palette accent for the value arc.
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::cyan);
    auto image = drawn ("knob-cyan");
    EXPECT_TRUE (pixelIs (image, ringLeft.x, ringLeft.y, Palette::cyan, strokeTolerance));

    // The knob is disabled once directly and once through its parent. Both must draw the disabled
    // look.
    for (auto* disabled : {static_cast<juce::Component*> (&knob), static_cast<juce::Component*> (&stage)})
    {
        disabled->setEnabled (false);
        image = drawn (disabled == &knob ? "knob-disabled" : "knob-in-disabled-parent");
        // When disabled, only the arc changes, to the dim colour; the track and the pointer stay
        // as they were.
        EXPECT_TRUE (pixelIs (image, ringLeft.x, ringLeft.y, Palette::dim, strokeTolerance));
        EXPECT_TRUE (pixelIs (image, ringRight.x, ringRight.y, Palette::track, strokeTolerance));
        EXPECT_TRUE (pixelIs (image, 26, 15, Palette::pointer, strokeTolerance));
        // The component is enabled again, so the next pass disables only its own component.
        disabled->setEnabled (true);
    }
}

TEST_F (KnobDrawing, TinyAreasDrawNothingAndDoNotFail)
{
    for (const auto height : {30, 28, 26}) // slider 4, 2 and 0 px high
    {
        knob.setBounds (0, 0, 54, height);
        const auto image = drawn ("knob-tiny-" + juce::String (height));
        // The first height - 26 rows are the slider's area and must stay pure background. At
        // height 26 that area is empty, so that pass only checks that drawing does not fail.
        EXPECT_EQ (countPixels (image, {0, 0, 54, height - 26}, Palette::background), 54 * (height - 26));
    }
}

// ---- Text buttons

namespace
{
// The over colour is made opaque and mixed into under by coverage times over's alpha. For example,
// accent at alpha 0.6 with coverage 1 gives 60 % accent.
juce::Colour blend (juce::Colour under, juce::Colour over, float coverage)
{
    return under.interpolatedWith (over.withAlpha ((juce::uint8)255), coverage * over.getFloatAlpha());
}

// The fixture places the button at (10, 10), 100 x 30, on a 120 x 50 stage, with the text "SPARA".
class ButtonDrawing : public ::testing::Test
{
protected:
    ButtonDrawing()
    {
        button.setButtonText ("SPARA");
        button.setBounds (10, 10, 100, 30);
        stage.addAndMakeVisible (button);
    }

    juce::Image drawn (juce::Button::ButtonState state, bool toggled, const juce::String& name)
    {
        // The toggle state and the button state are both set here, so each case can draw hover or
        // pressed looks without a mouse.
        button.setToggleState (toggled, juce::dontSendNotification);
        button.setState (state);
        auto image = render (stage);
        saveImage (image, "button-" + name);
        return image;
    }

    Stage stage{120, 50};
    juce::TextButton button;
};

const juce::Point<int> fillPixel{16, 25};    // inside the button, left of its text
const juce::Point<int> topEdgePixel{60, 10}; // the outline's row
} // namespace

TEST_F (ButtonDrawing, FillAndOutlineForEachState)
{
    struct Case
    {
        const char* name;
        juce::Button::ButtonState state;
        bool toggled;
        juce::Colour fill;
        bool hoverOutline;
    };

    // Off buttons get a lighter fill as they go from hover to pressed, plus an accent outline. On
    // buttons brighten the accent more for pressed than for hover.
    const Case cases[] = {
        {"normal", juce::Button::buttonNormal, false, Palette::panel, false},
        {"hover", juce::Button::buttonOver, false, juce::Colour (0xff2f3133u), true},
        {"down", juce::Button::buttonDown, false, juce::Colour (0xff3f4143u), true},
        {"on", juce::Button::buttonNormal, true, Palette::accent, false},
        {"on-hover", juce::Button::buttonOver, true, Palette::accent.brighter (0.06f), false},
        {"on-down", juce::Button::buttonDown, true, Palette::accent.brighter (0.15f), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawn (c.state, c.toggled, c.name);
        EXPECT_TRUE (pixelIs (image, fillPixel.x, fillPixel.y, c.fill, 1));

        // The top row is half covered by the fill, then fully by the 1 px outline.
        const auto underOutline = blend (Palette::background, c.fill, 0.5f);
        juce::Colour outline = Palette::outline;

        // A toggled button draws its outline in its own fill. A hovered or pressed one uses the
        // accent at 60 % alpha.
        if (c.toggled)
            outline = c.fill; // no separate outline
        else if (c.hoverOutline)
            outline = Palette::accent.withAlpha (0.6f);

        // A tolerance of 4 absorbs rounding through the two blends.
        EXPECT_TRUE (pixelIs (image, topEdgePixel.x, topEdgePixel.y, blend (underOutline, outline, 1.0f), 4));
    }

    // 0.6 × 255 = 153 pins the alpha that the outline blend assumes.
    EXPECT_EQ (Palette::accent.withAlpha (0.6f).getAlpha(), 153);
}

TEST_F (ButtonDrawing, ToggledOnUsesItsOwnOnColourAndDarkText)
{
    button.setColour (juce::TextButton::buttonColourId, Palette::red); // what the button passes in
    button.setColour (juce::TextButton::buttonOnColourId, Palette::sand);
    auto image = drawn (juce::Button::buttonNormal, true, "on-own-colour");
    EXPECT_TRUE (pixelIs (image, fillPixel.x, fillPixel.y, Palette::sand, 1));
    EXPECT_TRUE (pixelIs (image, topEdgePixel.x, topEdgePixel.y, Palette::sand, 4));
    // On an on-button the text is drawn in the background colour, so many dark pixels must appear
    // in the text area.
    EXPECT_GT (countPixels (image, {40, 15, 40, 20}, Palette::background, 10), 10); // the text

    image = drawn (juce::Button::buttonNormal, false, "off-passed-colour");
    EXPECT_TRUE (pixelIs (image, fillPixel.x, fillPixel.y, Palette::red, 1));
    // Off, the button uses the colour it was given and light text.
    EXPECT_GT (countPixels (image, {40, 15, 40, 20}, Palette::text, 10), 10);
}

TEST (LookAndFeelFonts, HeightsAndStyles)
{
    ArmLnF lnf;
    juce::TextButton button;
    juce::ComboBox box;

    // The heights follow half the button height, capped at 13. For example, 20 gives 10, and 32
    // gives 16, capped to 13.
    for (const auto& [height, expected] : {std::pair{32, 13.0f}, {20, 10.0f}, {26, 13.0f}, {14, 7.0f}})
    {
        const auto font = lnf.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), expected) << height;
        EXPECT_TRUE (font.isBold());
    }

    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 13.0f);
    EXPECT_TRUE (lnf.getComboBoxFont (box).isBold());
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_FALSE (lnf.getPopupMenuFont().isBold());
    // Popup menus use the default sans-serif face at 14, not bold.
    EXPECT_EQ (lnf.getPopupMenuFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (LookAndFeelColours, PaletteReplacesTheDarkSchemeWhereItSaysSo)
{
    const std::pair<int, juce::Colour> table[] = {
        {juce::ResizableWindow::backgroundColourId, Palette::background},
        {juce::TextButton::buttonColourId, Palette::panel},
        {juce::TextButton::buttonOnColourId, Palette::accent},
        {juce::TextButton::textColourOffId, Palette::text},
        {juce::TextButton::textColourOnId, Palette::background},
        {juce::ComboBox::backgroundColourId, Palette::panel},
        {juce::ComboBox::textColourId, Palette::text},
        {juce::ComboBox::outlineColourId, Palette::outline},
        {juce::ComboBox::arrowColourId, Palette::accent},
        {juce::PopupMenu::backgroundColourId, Palette::panelFill},
        {juce::PopupMenu::textColourId, Palette::text},
        {juce::PopupMenu::highlightedBackgroundColourId, Palette::accent},
        {juce::PopupMenu::highlightedTextColourId, Palette::background},
        {juce::PopupMenu::headerTextColourId, Palette::dim},
        {juce::Slider::rotarySliderFillColourId, Palette::accent},
        {juce::Slider::textBoxTextColourId, Palette::text},
        {juce::Slider::textBoxBackgroundColourId, Palette::panel},
        {juce::Slider::textBoxOutlineColourId, Palette::outline},
        {juce::Label::textColourId, Palette::text},
        {juce::ListBox::backgroundColourId, Palette::panelFill},
        {juce::ScrollBar::thumbColourId, Palette::outline},
        {juce::ToggleButton::textColourId, Palette::text},
        {juce::ToggleButton::tickColourId, Palette::accent},
    };

    ArmLnF lnf;
    juce::LookAndFeel_V4 dark;

    for (const auto& [id, colour] : table)
        EXPECT_EQ (lnf.findColour (id), colour) << std::hex << id;

    // These IDs are left out of the palette and must match the stock dark LookAndFeel_V4 scheme.
    for (const auto id : {(int)juce::Slider::thumbColourId, (int)juce::TextEditor::backgroundColourId,
                          (int)juce::Label::backgroundColourId, (int)juce::Slider::rotarySliderOutlineColourId})
        EXPECT_EQ (lnf.findColour (id), dark.findColour (id)) << std::hex << id;
}

// ---- Combo boxes

namespace
{
// The fixture places a 170 x 32 combo box at (10, 10) on a 190 x 52 stage, with its first item
// selected.
class ComboDrawing : public ::testing::Test
{
protected:
    ComboDrawing()
    {
        box.addItem ("1 takt", 1);
        box.addItem ("2 takter", 2);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (10, 10, 170, 32);
        stage.addAndMakeVisible (box);
    }

    Stage stage{190, 52};
    juce::ComboBox box;
};
} // namespace

TEST_F (ComboDrawing, ArrowInItsOwnColourBodyFromThePalette)
{
    // The arrow: (w - 18, h/2 - 2), (w - 10, h/2 - 2), (w - 14, h/2 + 3) in the box.
    const juce::Rectangle<int> arrowZone{10 + 170 - 20, 10 + 12, 12, 9};
    // In box coordinates the triangle runs from x 170 - 18 = 152 to 170 - 10 = 160 and from y 16 -
    // 2 = 14 down 5 rows. Offset by the box's (10, 10), that gives this rectangle. The arrow zone
    // above is a margin around it to search in.
    const juce::Rectangle<int> triangle{10 + 152, 10 + 14, 8, 5};

    for (const auto& [name, colour, own] :
         {std::tuple{"combo-default", Palette::accent, false}, std::tuple{"combo-purple-arrow", Palette::purple, true}})
    {
        SCOPED_TRACE (name);

        // The first pass uses the look-and-feel's own arrow colour. The second sets a colour on
        // the box, which must win.
        if (own)
            box.setColour (juce::ComboBox::arrowColourId, colour);

        const auto image = render (stage);
        saveImage (image, name);

        // Tolerance 3 picks up the arrow's solid pixels. Their bounding box must lie inside the
        // computed triangle.
        const auto arrow = boundsOfColour (image, arrowZone, colour, 3);
        EXPECT_FALSE (arrow.isEmpty());
        EXPECT_TRUE (triangle.contains (arrow)) << arrow.toString();
        EXPECT_TRUE (pixelIs (image, 10 + 155, 10 + 15, colour, 3));

        EXPECT_TRUE (pixelIs (image, 10 + 140, 10 + 26, Palette::panel, 1));
        // The top row of the box at x 95 is half-covered fill followed by a full outline, as with
        // the buttons.
        EXPECT_TRUE (pixelIs (image, 10 + 85, 10,
                              blend (blend (Palette::background, Palette::panel, 0.5f), Palette::outline, 1.0f), 4));
        EXPECT_GT (countPixels (image, {16, 14, 60, 24}, Palette::text, 10), 10); // "1 takt"
    }
}

TEST_F (ComboDrawing, TextLabelSitsLeftOfTheArrowInTheComboFont)
{
    auto* label = findFirst<juce::Label> (box);
    ASSERT_NE (label, nullptr);
    // The label is inset 6 px on the left and 1 px top and bottom. It ends at x 6 + 146 = 152,
    // exactly where the arrow begins.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (6, 1, 146, 30));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
    EXPECT_TRUE (label->getFont().isBold());
}

TEST_F (ComboDrawing, FocusInTheBoxOrInsideItGivesTheAccentOutline)
{
    // The stage is put on the desktop because only a showing component can take keyboard focus.
    stage.addToDesktop (0);
    stage.setVisible (true);
    pumpMessages();

    // Only the outline pixel in the top row is read after each render.
    const auto outlineRow = [this]
    {
        const auto image = render (stage);
        return image.getPixelAt (10 + 85, 10);
    };
    const auto plain = blend (blend (Palette::background, Palette::panel, 0.5f), Palette::outline, 1.0f);
    const auto focused = blend (blend (Palette::background, Palette::panel, 0.5f), Palette::accent, 1.0f);

    EXPECT_TRUE (sameColour (outlineRow(), plain, 4));

    box.grabKeyboardFocus();
    ASSERT_TRUE (box.hasKeyboardFocus (false));
    EXPECT_TRUE (sameColour (outlineRow(), focused, 4));

    box.giveAwayKeyboardFocus();
    EXPECT_TRUE (sameColour (outlineRow(), plain, 4));

    box.setEditableText (true); // now its text label takes the focus itself
    auto* label = findFirst<juce::Label> (box);
    ASSERT_NE (label, nullptr);
    label->grabKeyboardFocus();
    ASSERT_FALSE (box.hasKeyboardFocus (false));
    // Passing true counts focus held by a child, so focus inside the label still gives the box its
    // accent outline.
    ASSERT_TRUE (box.hasKeyboardFocus (true));
    saveImage (render (stage), "combo-focus-in-label");
    EXPECT_TRUE (sameColour (outlineRow(), focused, 4));

    // The stage leaves the desktop before the fixture destroys it.
    stage.removeFromDesktop();
}
