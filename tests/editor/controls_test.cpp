// Knob and die: layout, drawing, binding to the processor's parameters, defaults on
// double-click and Alt-click, and the die's faces, plate and colours.

#include "EditorTestBed.h"

#include "DiceButton.h"
#include "Knob.h"
#include "Palette.h"
#include "Texts.h"

#include <set>

using namespace testbed;

namespace
{
// Counts the change gestures and value changes a host would see on one parameter.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Registers itself on the parameter as it is made and unregisters as it goes, so each HostView
    // counts only what happens during its own scope; it keeps a reference, so the parameter must
    // outlive it.
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    // Counts every reported change, whatever the value, so one gesture that reports several
    // intermediate values adds more than one.
    void parameterValueChanged (int, float) override { ++values; }
    // The conditional yields a reference to one of the two counters, so a begin and an end are
    // tallied separately and a matched pair leaves begins equal to ends.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int values = 0, begins = 0, ends = 0;
};

// Builds the event a real press would deliver, so the slider's mouse handlers can be called
// directly without a window, a peer or the desktop's input queue.
juce::MouseEvent clickOn (juce::Component& target, juce::ModifierKeys mods, int clicks)
{
    const juce::Point<float> at{20.0f, 20.0f};
    const auto now = juce::Time::getCurrentTime();
    // In JUCE's argument order: source, position, modifiers, full pressure, zero orientation,
    // rotation and tilts, the target as both event and originating component, the same time and
    // position for the press, the click count, and no drag.
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            mods,
            1.0f,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &target,
            &target,
            now,
            at,
            now,
            clicks,
            false};
}

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto altLeftButton =
    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

// Reads the plain value, in the parameter's own units rather than 0..1, straight from the tree's
// atomic.
float plainValue (ZorvProcessor& processor, const char* id)
{
    return processor.parameterTree.getRawParameterValue (id)->load();
}

class KnobOnProcessor : public ::testing::Test
{
protected:
    // The language test changes the global language flag; putting it back to Swedish keeps later
    // tests from inheriting English, and pumping runs any posted update while the knob still
    // exists.
    void TearDown() override
    {
        uiLanguageIsEnglish() = false;
        pumpMessages();
    }

    // Declared first, so HOME is private before the processor is made and comes back only after
    // everything else is gone.
    ScopedUser user;
    std::unique_ptr<ZorvProcessor> processor = makeProcessor();
    // Declared last, so it is destroyed first and its binding on the tree ends before the
    // processor does.
    Knob knob;
};
} // namespace

TEST (KnobLayout, SliderAboveTwoTextRows)
{
    // Each case pairs a knob size with the slider bounds it must produce.
    struct Case
    {
        int width, height;
        juce::Rectangle<int> slider;
    };

    // The slider takes the height less 26 pixels (12 for the caption row, 14 for the value row):
    // 82 gives 56, 54 gives 28, 75 gives 49, and 20 clamps to 0 instead of going negative.
    for (const auto& c : {Case{85, 82, {0, 0, 85, 56}}, Case{80, 54, {0, 0, 80, 28}}, Case{69, 75, {0, 0, 69, 49}},
                          Case{80, 20, {0, 0, 80, 0}}})
    {
        Knob knob;
        knob.setSize (c.width, c.height);
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.width << " x " << c.height;
        EXPECT_TRUE (knob.slider.isVisible());
    }

    Knob knob;
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = knob.slider.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269910f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.6393805f);
    EXPECT_TRUE (rotary.stopAtEnd);
    // Double-click return stays off until a parameter is attached and supplies its default.
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_TRUE (knob.caption.isEmpty());
}

TEST_F (KnobOnProcessor, CaptionAndValueRowsAreDrawnWhereTheyBelong)
{
    knob.attach (processor->parameterTree, "l1_amt", "DJUP");
    knob.setBounds (0, 0, 85, 82);
    Stage stage (85, 82);
    stage.addAndMakeVisible (knob);

    // The two rows below the 56 pixel slider of an 85 x 82 knob: caption at y 56..67, value at y
    // 68..81.
    const juce::Rectangle<int> captionRow{0, 56, 85, 12}, valueRow{0, 68, 85, 14};
    int swedishCaptionWidth = 0;

    // Swedish runs first so its caption width is recorded before the English pass compares against
    // it.
    for (const auto english : {false, true})
    {
        uiLanguageIsEnglish() = english;
        languageResolved = true;
        const auto image = render (stage);
        saveImage (image, english ? "knob-85x82-english" : "knob-85x82-swedish");

        // The caption is thin dim text: nothing in its row comes near the value's text colour,
        // and the value's fully covered pixels all lie in the value row.
        const auto caption = boundsOfInk (image, captionRow, Palette::background);
        // Tolerance 3 picks only pixels fully covered by the value's text colour; anti-aliased
        // edges are left out.
        const auto value = boundsOfColour (image, stage.getLocalBounds(), Palette::text, 3);
        EXPECT_FALSE (caption.isEmpty());
        EXPECT_EQ (countPixels (image, captionRow, Palette::text, 40), 0);
        EXPECT_TRUE (valueRow.contains (value)) << value.toString();
        // Both rows must be centred in the 85 pixel width, whose centre falls at 42.
        EXPECT_NEAR (caption.getCentreX(), 42, 2);
        EXPECT_NEAR (value.getCentreX(), 42, 2);

        // The caption is translated when drawn: "DEPTH" is wider than "DJUP".
        if (english)
            EXPECT_GT (caption.getWidth(), swedishCaptionWidth + 4);
        else
            swedishCaptionWidth = caption.getWidth();
    }

    // The translation happens only when drawing; the member still holds the Swedish text after the
    // English render.
    EXPECT_EQ (knob.caption, "DJUP"); // stored as given
}

TEST_F (KnobOnProcessor, ShowsAndFollowsTheParameter)
{
    knob.attach (processor->parameterTree, "l1_amt", "DJUP");
    EXPECT_DOUBLE_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 1.0);
    // The slider's text comes from the parameter, so the knob shows exactly what a host would
    // show.
    EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()),
               processor->parameterTree.getParameter ("l1_amt")->getCurrentValueAsText());

    // A change made elsewhere (host, preset, automation) reaches the knob.
    auto* parameter = processor->parameterTree.getParameter ("l1_amt");
    // The normalised 0.25 equals the plain value here because the range is 0..1, and it reads back
    // as "25%".
    parameter->setValueNotifyingHost (0.25f);
    pumpMessages();
    EXPECT_NEAR (knob.slider.getValue(), 0.25, 1e-6);
    EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()), "25%");

    // And the knob's own moves reach the parameter.
    knob.slider.setValue (0.6, juce::sendNotificationSync);
    // The slider works in plain values: 0.6 on the slider is 0.6 in the tree.
    EXPECT_NEAR (plainValue (*processor, "l1_amt"), 0.6f, 1e-6f);
}

TEST_F (KnobOnProcessor, DoubleClickAndAltClickReturnToTheDefaultInAGesture)
{
    // Not yet attached: a double-click changes nothing.
    knob.slider.setRange (0.0, 1.0);
    // Set silently, so nothing but the slider's own value changes before the double-click.
    knob.slider.setValue (0.3, juce::dontSendNotification);
    knob.slider.mouseDoubleClick (clickOn (knob.slider, leftButton, 2));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.3);

    struct Case
    {
        const char* id;
        double moved;
        float expectedDefault;
        const char* defaultText;
    };

    // Each case moves the knob away from the default and expects it back; for "ut" the slider
    // works in dB, so 6.0 is a plain value.
    for (const auto& c :
         {Case{"l1_amt", 0.3, 0.8f, "80%"}, Case{"l2_rot", 0.5, 0.0f, "0°"}, Case{"ut", 6.0, 0.0f, "0.0 dB"}})
    {
        SCOPED_TRACE (c.id);
        knob.attach (processor->parameterTree, c.id, "X");
        auto* parameter = processor->parameterTree.getParameter (c.id);
        EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (knob.slider.getDoubleClickReturnValue(), c.expectedDefault);

        for (const auto alt : {false, true})
        {
            knob.slider.setValue (c.moved, juce::sendNotificationSync);
            ASSERT_NEAR (plainValue (*processor, c.id), c.moved, 1e-5);

            // Made after the move, so its counts cover only the return to the default, and
            // destroyed at the end of each pass.
            HostView host (*parameter);

            if (alt)
            {
                // Alt with a single press returns to the default just as a double-click does, in
                // exactly one begin/end gesture.
                knob.slider.mouseDown (clickOn (knob.slider, altLeftButton, 1));
                knob.slider.mouseUp (clickOn (knob.slider, altLeftButton, 1));
            }
            else
            {
                knob.slider.mouseDoubleClick (clickOn (knob.slider, leftButton, 2));
            }

            EXPECT_NEAR (plainValue (*processor, c.id), c.expectedDefault, 1e-6)
                << (alt ? "alt-click" : "double-click");
            EXPECT_EQ (knob.slider.getTextFromValue (knob.slider.getValue()), juce::String::fromUTF8 (c.defaultText));
            EXPECT_EQ (host.begins, 1);
            EXPECT_EQ (host.ends, 1);
            // At least one change, because the return may report the value more than once inside
            // its gesture.
            EXPECT_GE (host.values, 1);
        }
    }

    // A plain click without Alt is the start of a drag, not a return to the default.
    knob.slider.setValue (3.0, juce::sendNotificationSync);
    knob.slider.mouseDown (clickOn (knob.slider, leftButton, 1));
    knob.slider.mouseUp (clickOn (knob.slider, leftButton, 1));
    EXPECT_NEAR (plainValue (*processor, "ut"), 3.0f, 1e-5f);
}

TEST_F (KnobOnProcessor, AttachingAgainReleasesTheFirstParameter)
{
    knob.attach (processor->parameterTree, "l1_amt", "DJUP");
    const auto depthBefore = plainValue (*processor, "l1_amt");

    knob.attach (processor->parameterTree, "l1_tone", "TON");
    EXPECT_EQ (knob.caption, "TON");
    knob.slider.setValue (0.1, juce::sendNotificationSync);

    // The first parameter must keep its value once the knob moves for the second.
    EXPECT_FLOAT_EQ (plainValue (*processor, "l1_amt"), depthBefore);
    EXPECT_NEAR (plainValue (*processor, "l1_tone"), 0.1f, 1e-6f);

    // A host change to the first parameter no longer moves the knob.
    processor->parameterTree.getParameter ("l1_amt")->setValueNotifyingHost (0.9f);
    pumpMessages();
    // The knob keeps showing the second parameter's 0.1.
    EXPECT_NEAR (knob.slider.getValue(), 0.1, 1e-6);
}

TEST_F (KnobOnProcessor, UnknownParameterBindsNothing)
{
    knob.slider.setValue (3.0, juce::dontSendNotification);
    knob.attach (processor->parameterTree, "no_such_id", "NAMN");

    EXPECT_EQ (knob.caption, "NAMN");
    // With nothing bound, the range stays JUCE's default 0..10, so 3.0 remains valid and
    // untouched.
    EXPECT_DOUBLE_EQ (knob.slider.getMaximum(), 10.0); // JUCE's own default range
    EXPECT_FALSE (knob.slider.isDoubleClickReturnEnabled());
    knob.slider.mouseDoubleClick (clickOn (knob.slider, leftButton, 2));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 3.0);
}

// ---- The die

namespace
{
// Pip sites of a die square (left, top, side): the pixel fully inside each pip circle.
struct PipSites
{
    juce::Point<int> centre, topLeft, bottomRight, topRight, bottomLeft, middleLeft, middleRight;
};

// The 90 x 32 global die: square (5, 5, 22, 22), pips at 10.94, 16 and 21.06.
const PipSites plateDieSites{{15, 15}, {10, 10}, {21, 21}, {21, 10}, {10, 21}, {10, 15}, {21, 15}};

juce::Image paintDie (DiceButton& die, bool over, bool down)
{
    // Filled with the background first so pips, drawn as holes, read as background; paintButton is
    // called directly, so hover and press come from the arguments, not the button's state.
    juce::Image image (juce::Image::ARGB, die.getWidth(), die.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (Palette::background);
    die.paintButton (g, over, down);
    return image;
}

// An edge pixel about half covered by `over` lies near this mix, with a tolerance for how far the
// real coverage strays from half.
juce::Colour blend (juce::Colour under, juce::Colour over, float coverage)
{
    return under.interpolatedWith (over, coverage);
}
} // namespace

TEST (Die, StartsOnFiveWithItsNameAndTooltip)
{
    DiceButton die (tr ("Slumpa ett helt nytt läge"), "ALLT");
    EXPECT_EQ (die.face, 5);
    EXPECT_EQ (die.label, "ALLT");
    EXPECT_EQ (die.getName(), "dice");
    EXPECT_EQ (die.getTooltip(), juce::String::fromUTF8 ("Slumpa ett helt nytt läge"));
}

TEST (Die, PlateGeometryAtTheGlobalDiesSize)
{
    DiceButton die ({}, "ALLT");
    die.setSize (90, 32);
    const auto image = paintDie (die, false, false);
    saveImage (image, "die-plate-90x32");

    // Tolerance 0 finds only pure orange pixels; the rounded corners still leave pure pixels along
    // every edge, so the bounds are the full square.
    EXPECT_EQ (boundsOfColour (image, die.getLocalBounds(), Palette::dieOrange), juce::Rectangle<int> (5, 5, 22, 22));
    EXPECT_TRUE (pixelIs (image, 29, 16, Palette::panel)); // plate between die and text
    EXPECT_TRUE (pixelIs (image, 2, 16, Palette::panel));  // plate left of the die
    // Tolerance 90 because the corner pixel's coverage is only roughly half.
    EXPECT_TRUE (pixelIs (image, 5, 5, blend (Palette::panel, Palette::dieOrange, 0.5f), 90)); // rounded corner

    // The plate text sits in (31, 1, 58, 30), centred.
    const auto text = boundsOfColour (image, die.getLocalBounds(), Palette::text, 3);
    EXPECT_TRUE (juce::Rectangle<int> (31, 1, 58, 30).contains (text)) << text.toString();
    // The centre of (31, 1, 58, 30) is x 31 + 29 = 60 and y 1 + 15 = 16.
    EXPECT_NEAR (text.getCentreX(), 60, 2);
    EXPECT_NEAR (text.getCentreY(), 16, 2);
}

TEST (Die, ShapeDieWithoutPlate)
{
    DiceButton die ({}, {});
    die.setSize (26, 26);
    const auto image = paintDie (die, false, false);
    saveImage (image, "die-shape-26x26");

    // At 26 x 26 the square is inset by one pixel on every side, 24 x 24.
    EXPECT_EQ (boundsOfColour (image, die.getLocalBounds(), Palette::dieOrange), juce::Rectangle<int> (1, 1, 24, 24));
    // No pixel near the panel colour means no plate is drawn when the label is empty.
    EXPECT_EQ (countPixels (image, die.getLocalBounds(), Palette::panel, 2), 0); // no plate
    // Five: centre pip at (13, 13), radius 2.16; corners at 7.48 and 18.52.
    EXPECT_TRUE (pixelIs (image, 12, 12, Palette::background));
    EXPECT_TRUE (pixelIs (image, 13, 13, Palette::background));
    EXPECT_TRUE (pixelIs (image, 7, 7, Palette::background));
    EXPECT_TRUE (pixelIs (image, 18, 18, Palette::background));
    // (7, 12) sits at a middle pip's row, which a five leaves orange.
    EXPECT_TRUE (pixelIs (image, 7, 12, Palette::dieOrange)); // no middle pips on a five
}

TEST (Die, EachFaceShowsItsPips)
{
    DiceButton die ({}, "ALLT");
    die.setSize (90, 32);
    const auto& s = plateDieSites;

    struct Face
    {
        int face;
        std::vector<juce::Point<int>> pips;
    };

    const Face faces[] = {
        {1, {s.centre}},
        {2, {s.topLeft, s.bottomRight}},
        {3, {s.centre, s.topLeft, s.bottomRight}},
        {4, {s.topLeft, s.bottomRight, s.topRight, s.bottomLeft}},
        {5, {s.centre, s.topLeft, s.bottomRight, s.topRight, s.bottomLeft}},
        {6, {s.topLeft, s.bottomRight, s.topRight, s.bottomLeft, s.middleLeft, s.middleRight}},
    };

    for (const auto& f : faces)
    {
        SCOPED_TRACE ("face " + std::to_string (f.face));
        die.face = f.face;
        const auto image = paintDie (die, false, false);
        saveImage (image, "die-face-" + juce::String (f.face));

        for (const auto& site :
             {s.centre, s.topLeft, s.bottomRight, s.topRight, s.bottomLeft, s.middleLeft, s.middleRight})
        {
            // Each of the seven sites must be a hole when the face has a pip there and plain
            // orange otherwise.
            const auto pip = std::find (f.pips.begin(), f.pips.end(), site) != f.pips.end();
            EXPECT_TRUE (pixelIs (image, site.x, site.y, pip ? Palette::background : Palette::dieOrange))
                << site.toString();
        }
    }
}

TEST (Die, PlateAndDieColoursFollowHoverAndPress)
{
    struct Case
    {
        const char* name;
        bool over, down;
        juce::Colour plate, die, outline;
    };

    // Hover turns the die and outline to the accent and lightens the plate; press lightens the
    // plate further and the orange; with both, the press colours stay while the outline follows
    // hover alone.
    const Case cases[] = {
        {"normal", false, false, Palette::panel, Palette::dieOrange, Palette::outline},
        {"over", true, false, juce::Colour (0xff2f3133u), Palette::accent, Palette::accent},
        {"down", false, true, juce::Colour (0xff3f4143u), juce::Colour (0xffff9d44u), Palette::outline},
        {"down-over", true, true, juce::Colour (0xff3f4143u), juce::Colour (0xffff9d44u), Palette::accent},
    };

    DiceButton die ({}, "ALLT");
    die.setSize (90, 32);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paintDie (die, c.over, c.down);
        saveImage (image, juce::String ("die-") + c.name);

        EXPECT_TRUE (pixelIs (image, 29, 16, c.plate));
        EXPECT_TRUE (pixelIs (image, 16, 8, c.die));
        // The outline is centred on y 1: half of row 0 over the background.
        EXPECT_TRUE (pixelIs (image, 45, 0, blend (Palette::background, c.outline, 0.5f), 6));
    }

    // Through the button's own paint, hover and press come from its state.
    die.setState (juce::Button::buttonOver);
    EXPECT_TRUE (pixelIs (render (die), 16, 8, Palette::accent));
}

TEST (Die, RollGivesEveryFaceAndNothingElse)
{
    DiceButton die (tr ("Slumpa den här formen"), {});
    std::set<int> seen;

    // Every roll must give a face from 1 to 6; six distinct faces in the set mean each one came up
    // at least once.
    for (int i = 0; i < 600; ++i)
    {
        die.roll();
        ASSERT_GE (die.face, 1);
        ASSERT_LE (die.face, 6);
        seen.insert (die.face);
    }

    EXPECT_EQ (seen.size(), 6u);
    // Rolling changes only the face: the empty label and the tooltip given at construction stay.
    EXPECT_TRUE (die.label.isEmpty());
    EXPECT_EQ (die.getTooltip(), juce::String::fromUTF8 ("Slumpa den här formen"));
}
