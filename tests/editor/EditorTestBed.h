#pragma once

// Shared fixture of the editor tests. Link zorv_editor_testbed (it supplies main): JUCE's GUI
// is initialised once per process, HOME points at a private directory for the whole run, and
// every helper below runs on the message thread, which is the test thread.

#include "ArmLnF.h"
#include "ZorvEditor.h"
#include "ZorvProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace testbed
{
// The user's environment for the lifetime of one object: HOME is a fresh empty directory and
// the locale variables are exactly the ones given (empty means unset). The previous values
// come back when it ends. Nothing a test does can reach the real user's settings file.
struct LocaleVars
{
    juce::String lcAll, lcMessages, lang, language;
};

class ScopedUser
{
public:
    explicit ScopedUser (const LocaleVars& locale = {});
    ~ScopedUser();

    juce::File home() const { return homeDir; }
    juce::File settingsFile() const; // where the editor keeps the language choice

    void storeLanguage (const juce::String& value) const; // writes "sprak" as the editor would
    juce::String storedLanguage() const;                  // empty when nothing is stored

private:
    juce::File homeDir;
    std::vector<std::pair<juce::String, juce::String>> savedVariables;
    std::vector<juce::String> unsetVariables;

    JUCE_DECLARE_NON_COPYABLE (ScopedUser)
};

// A parent for testing one widget on its own: it paints Palette::background and carries the
// editor's look-and-feel, which its children inherit. Add the widget, then render the stage.
class Stage : public juce::Component
{
public:
    Stage (int width, int height);
    ~Stage() override;

    void paint (juce::Graphics& g) override;

    ArmLnF lnf;
};

// A fresh processor from the plug-in's own entry point.
std::unique_ptr<ZorvProcessor> makeProcessor();

// The editor as a host gets it (createEditorIfNeeded), owned by the test; destroy it before
// the processor.
std::unique_ptr<ZorvEditor> makeEditor (ZorvProcessor& processor);

// Runs every message waiting on the message thread: posted callbacks, async updates.
void pumpMessages();

// The component and its children painted into an ARGB image at scale 1, as JUCE paints them.
juce::Image render (juce::Component& component);

// Writes the image as <name>.png into the build tree's test-images/editor folder.
juce::File saveImage (const juce::Image& image, const juce::String& name);

// Colour comparison with a per-channel tolerance (anti-aliasing, text rendering).
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 0);
::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0);

// Number of pixels inside area whose colour is within tolerance of colour.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);

// The smallest rectangle holding every pixel of that colour inside area (empty when none).
juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                                     int tolerance = 0);

// The smallest rectangle holding every pixel inside area that differs from background by more
// than tolerance in some channel: where anything at all was drawn (text, however thin).
juce::Rectangle<int> boundsOfInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                  int tolerance = 24);

// Every component of type T at or below root, in child order.
template <typename T> void collect (juce::Component& root, std::vector<T*>& found)
{
    if (auto* match = dynamic_cast<T*> (&root))
        found.push_back (match);

    for (auto* child : root.getChildren())
        collect (*child, found);
}

template <typename T> std::vector<T*> findAll (juce::Component& root)
{
    std::vector<T*> found;
    collect (root, found);
    return found;
}

template <typename T> T* findFirst (juce::Component& root)
{
    const auto all = findAll<T> (root);
    return all.empty() ? nullptr : all.front();
}
} // namespace testbed
