#pragma once

// The main panel's tests: a real editor on a real processor, with clicks delivered through the
// window's peer the way the windowing system delivers them, so hit testing and z-order count.

#include "EditorTestBed.h"

#include "AboutOverlay.h"
#include "LanePanel.h"
#include "Palette.h"
#include "Parameters.h"
#include "Texts.h"
#include "ZorvContent.h"

#include <map>

namespace mainpanel
{
using namespace testbed;

// Mouse input for one window on the desktop. Every press is a fresh click far enough in time
// from the last that no two make a double-click, unless `rapid` is asked for.
class Mouse
{
public:
    explicit Mouse (juce::Component& windowToUse) : window (windowToUse)
    {
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessages();
    }

    ~Mouse() { window.removeFromDesktop(); }

    void click (juce::Point<int> position, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier,
                bool rapid = false)
    {
        time += rapid ? 5 : 1000;
        send (position, button);
        time += 5;
        send (position, {});
    }

    void click (juce::Component& target, bool rapid = false)
    {
        click (window.getLocalPoint (&target, target.getLocalBounds().getCentre()),
               juce::ModifierKeys::leftButtonModifier, rapid);
    }

    // A press, a drag through `steps` moves and a release, as a hand turns a knob.
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 8)
    {
        time += 1000;
        send (from, juce::ModifierKeys::leftButtonModifier);

        for (int i = 1; i <= steps; ++i)
        {
            time += 20;
            send (from + (to - from) * i / steps, juce::ModifierKeys::leftButtonModifier);
        }

        time += 20;
        send (to, {});
    }

private:
    void send (juce::Point<int> position, juce::ModifierKeys buttons)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time);
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Every parameter's plain value, by id: what "the processor's state" means to these tests.
inline std::map<juce::String, float> parameterValues (ZorvProcessor& processor)
{
    std::map<juce::String, float> values;

    for (const auto& id : parameterIDs())
        values[id] = processor.parameterTree.getRawParameterValue (id)->load();

    return values;
}

inline float plainValue (ZorvProcessor& processor, const juce::String& id)
{
    return processor.parameterTree.getRawParameterValue (id)->load();
}

// The brightest pixel inside area: for small anti-aliased text, the colour the text was drawn in.
inline juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best;
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                best = image.getPixelAt (x, y);

    return best;
}

// The shape panels as the main panel holds them.
inline LanePanel& lane (ZorvContent& content, int index)
{
    return *content.lanes[index];
}

// Closes an editor the way a host does: the processor is told first, then the window goes.
inline void closeEditor (ZorvProcessor& processor, std::unique_ptr<ZorvEditor>& editor)
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());

    editor.reset();
}

class MainPanelTest : public ::testing::Test
{
protected:
    // An editor in the given language, as a host opens it. The panel's own timer is stopped so
    // that each test decides when a tick happens.
    void open (bool english)
    {
        user.storeLanguage (english ? "en" : "sv");
        editor = makeEditor (*processor);
        ASSERT_NE (editor, nullptr);
        content = findFirst<ZorvContent> (*editor);
        ASSERT_NE (content, nullptr);
        content->stopTimer();
    }

    // Picks up the panel the editor built after a language switch.
    void reacquire()
    {
        pumpMessages();
        content = findFirst<ZorvContent> (*editor);
        ASSERT_NE (content, nullptr);
        content->stopTimer();
    }

    sprak::Knapp& languageButton() { return *findFirst<sprak::Knapp> (*editor); }

    void TearDown() override
    {
        desktopMouse.reset();
        closeEditor (*processor, editor);
        pumpMessages();
    }

    Mouse& mouseOnEditor()
    {
        if (desktopMouse == nullptr)
            desktopMouse = std::make_unique<Mouse> (*editor);

        return *desktopMouse;
    }

    ScopedUser user;
    std::unique_ptr<ZorvProcessor> processor = makeProcessor();
    std::unique_ptr<ZorvEditor> editor;
    std::unique_ptr<Mouse> desktopMouse;
    ZorvContent* content = nullptr;
};
} // namespace mainpanel
