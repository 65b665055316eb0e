/*
 * Shared machinery for the editor tests, plus their own main. It builds processors and editors
 * through the plug-in's entry point, pumps messages a bounded number of times, renders, saves and
 * compares images, and provides ScopedUser, which points HOME and the locale variables at a
 * private folder and puts them back afterwards. main first puts the whole process in a private
 * HOME with the locale variables unset. It then initialises JUCE's GUI, replaces Xlib's error
 * handler and runs the tests. Every private folder lies under one per-process run directory, which
 * is deleted after the run.
 */
#include "EditorTestBed.h"

#include "Palette.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

// The JUCE clients obtain the processor here; the tests do the same.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// JUCE's own Linux message pump (juce_events); the plug-in clients call it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// ScopedUser pairs these by index with its values array, so the two orders must match; main unsets
// all four.
const char* const localeVariableNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

// Test programs run side by side: each one works in a folder of its own, named after its
// process, and makes the per-test homes inside it.
const juce::File& runDirectory()
{
    // The lambda runs once, on the first call; every later call returns the same folder.
    static const juce::File dir = []
    {
        auto d = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zorv-editor-" + juce::String ((int)::getpid()) + "-" +
                                    juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        d.createDirectory();
        return d;
    }();
    return dir;
}

juce::File makePrivateDirectory (const juce::String& prefix)
{
    // getNonexistentChildFile adds a number to the prefix when that name is taken, so repeated
    // calls with "user" get distinct folders.
    auto dir = runDirectory().getNonexistentChildFile (prefix, {}, false);
    dir.createDirectory();
    return dir;
}

void setVariable (const char* name, const juce::String& value)
{
    // An empty value means the variable is removed, not set to an empty string.
    if (value.isEmpty())
        ::unsetenv (name);
    else
        ::setenv (name, value.toRawUTF8(), 1);
}
} // namespace

namespace testbed
{
// HOME comes first, then the four locale variables, matched to values by index.
ScopedUser::ScopedUser (const LocaleVars& locale) : homeDir (makePrivateDirectory ("user"))
{
    const juce::String values[] = {locale.lcAll, locale.lcMessages, locale.lang, locale.language};
    std::vector<std::pair<const char*, juce::String>> wanted{{"HOME", homeDir.getFullPathName()}};

    for (size_t i = 0; i < std::size (localeVariableNames); ++i)
        wanted.emplace_back (localeVariableNames[i], values[i]);

    for (const auto& [name, value] : wanted)
    {
        // Each variable's earlier state is recorded before it changes, either as a value to
        // restore or as a name to unset; the destructor replays both lists.
        if (const auto* previous = std::getenv (name))
            savedVariables.emplace_back (name, juce::String::fromUTF8 (previous));
        else
            unsetVariables.emplace_back (name);

        setVariable (name, value);
    }
}

ScopedUser::~ScopedUser()
{
    for (const auto& [name, value] : savedVariables)
        ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);

    for (const auto& name : unsetVariables)
        ::unsetenv (name.toRawUTF8());

    // Deleting the home also removes any settings file that storeLanguage wrote inside it.
    homeDir.deleteRecursively();
}

juce::File ScopedUser::settingsFile() const
{
    return homeDir.getChildFile ("Vandrelle").getChildFile ("GLIMMERSAL.settings");
}

void ScopedUser::storeLanguage (const juce::String& value) const
{
    juce::PropertiesFile settings (makeSettingsOptions());
    settings.setValue ("sprak", value);
    // Fails the test if the settings file cannot be written.
    EXPECT_TRUE (settings.saveIfNeeded());
}

juce::String ScopedUser::storedLanguage() const
{
    // With no settings file the result is empty, the same as for a file without the key.
    if (! settingsFile().existsAsFile())
        return {};

    const juce::PropertiesFile settings (settingsFile(), makeSettingsOptions());
    return settings.getValue ("sprak", {});
}

Stage::Stage (int width, int height)
{
    setLookAndFeel (&lnf);
    setOpaque (true);
    setSize (width, height);
}

Stage::~Stage()
{
    // Detaches the look-and-feel set in the constructor, so the component no longer refers to it.
    setLookAndFeel (nullptr);
}

void Stage::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

std::unique_ptr<ZorvProcessor> makeProcessor()
{
    // created owns the object until the cast succeeds; if the cast fails, created deletes it and
    // nullptr is returned.
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* processor = dynamic_cast<ZorvProcessor*> (created.get());

    if (processor == nullptr)
        return nullptr;

    // Ownership passes to the typed pointer only after release, so the object is never deleted
    // twice.
    created.release();
    return std::unique_ptr<ZorvProcessor> (processor);
}

std::unique_ptr<ZorvEditor> makeEditor (ZorvProcessor& processor)
{
    // Same ownership pattern as makeProcessor, for the editor.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<ZorvEditor*> (created.get());

    if (editor == nullptr)
        return nullptr;

    created.release();
    return std::unique_ptr<ZorvEditor> (editor);
}

void pumpMessages()
{
    // A bounded number of rounds: a message that keeps posting itself must not hang the test.
    for (int round = 0; round < 1000; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}

juce::Image render (juce::Component& component)
{
    // Scale 1 gives one pixel per component unit; the ARGB conversion gives the pixel checks one
    // fixed format.
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    return image.convertedToFormat (juce::Image::ARGB);
}

juce::File saveImage (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (ZORV_EDITOR_IMAGE_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    // The old file is deleted first because FileOutputStream appends to an existing file rather
    // than replacing it.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const auto written = stream.openedOk() && png.writeImageToStream (image, stream);
    EXPECT_TRUE (written) << "could not write " << file.getFullPathName();
    return file;
}

bool sameColour (juce::Colour a, juce::Colour b, int tolerance)
{
    // Each channel, alpha included, must lie within tolerance; with tolerance 2, 100 matches 102
    // but not 103.
    const auto close = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int)x - (int)y) <= tolerance; };
    return close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue()) &&
           close (a.getAlpha(), b.getAlpha());
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    const auto actual = image.getPixelAt (x, y);

    if (sameColour (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << actual.toDisplayString (true)
                                         << ", expected 0x" << expected.toDisplayString (true) << " +-" << tolerance;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    const auto clipped = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (sameColour (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

namespace
{
template <typename Matches>
juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> area, Matches matches)
{
    const auto clipped = area.getIntersection (image.getBounds());
    // The bounds start inverted, so the first match sets them; e.g. a single match at (5, 7) gives
    // {5, 7, 1, 1}.
    int left = clipped.getRight(), top = clipped.getBottom(), right = clipped.getX(), bottom = clipped.getY();

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }

    // When nothing matched, the bounds stay inverted and the result is an empty rectangle.
    if (right <= left || bottom <= top)
        return {};

    return {left, top, right - left, bottom - top};
}
} // namespace

juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                                     int tolerance)
{
    return boundsWhere (image, area, [&] (juce::Colour c) { return sameColour (c, colour, tolerance); });
}

juce::Rectangle<int> boundsOfInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                  int tolerance)
{
    // Ink is any pixel that differs from the background by more than the tolerance.
    return boundsWhere (image, area, [&] (juce::Colour c) { return ! sameColour (c, background, tolerance); });
}
} // namespace testbed

namespace
{
// Xvfb runs without a window manager, so some atoms JUCE asks for do not exist. JUCE's own
// X error handler (which logs and goes on) is installed only in a standalone application;
// in a test, Xlib's default handler would end the process at the first such error.
int ignoreXError (void*, void*)
{
    // Returning 0 makes Xlib ignore the error and carry on.
    return 0;
}

void installLenientXErrorHandler()
{
    // The library and its symbol are looked up at run time; if either is missing, no handler is
    // installed and Xlib's default stays.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // No test may see the real user's home or locale: the whole run starts in a private HOME
    // with the locale variables unset; tests that need more make a ScopedUser of their own.
    const auto processHome = makePrivateDirectory ("home");
    ::setenv ("HOME", processHome.getFullPathName().toRawUTF8(), 1);

    for (const auto* name : localeVariableNames)
        ::unsetenv (name);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        // Installed inside the initialiser's scope, before any test runs.
        installLenientXErrorHandler();
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    // Removes the process home and any ScopedUser folders left behind, all of which lie inside the
    // run directory.
    runDirectory().deleteRecursively();
    return result;
}
