#include "ZorvEditor.h"

#include "FontCompat.h"
#include "Palette.h"
#include "Texts.h"
#include "XmlTextCheck.h"
#include "ZorvContent.h"

namespace sprak
{
Knapp::Knapp() : juce::Button ("SV | EN")
{
    activeColour = Palette::accent;
    inactiveColour = Palette::dim;
    outlineColour = Palette::outline;
    setTooltip ("Svenska / English");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Knapp::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (shouldDrawButtonAsHighlighted ? activeColour.withAlpha (0.7f) : outlineColour);
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    g.setFont (editorFont (juce::jmin (0.72f * area.getHeight(), 11.0f), juce::Font::bold));

    auto rightHalf = area;
    const auto leftHalf = rightHalf.removeFromLeft (area.getWidth() / 2.0f);
    const auto english = englishActive();

    g.setColour (english ? inactiveColour : activeColour);
    g.drawText ("SV", leftHalf, juce::Justification::centred, false);
    g.setColour (english ? activeColour : inactiveColour);
    g.drawText ("EN", rightHalf, juce::Justification::centred, false);
}
} // namespace sprak

namespace
{
// The settings file holds one short line of XML. JUCE reads the first 8 KiB of a file to find
// its root before it reads it all; a file no longer than that is the same text both times.
constexpr size_t maximumSettingsFileSize = 8192;

// Whether JUCE's PropertiesFile may read the file: only a short XML document that passes the
// text check. Its binary format goes unread too: the editor never writes it, and JUCE's binary
// reader trusts the counts inside.
bool settingsFileIsSafeToRead (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    juce::MemoryBlock text;
    if (in.readIntoMemoryBlock (text, static_cast<ssize_t> (maximumSettingsFileSize) + 1) > maximumSettingsFileSize)
        return false;
    const auto* bytes = static_cast<const char*> (text.getData());
    const auto size = text.getSize();
    size_t first = 0;
    while (first < size && juce::CharacterFunctions::isWhitespace (bytes[first]))
        ++first;
    return first < size && bytes[first] == '<' && xmlTextIsSafeToParse (bytes, size);
}

// When it saves, JUCE hands every stored value to its XML reader again to see whether it holds
// a document, so a value with markup in it has to pass the same check.
bool valueIsSafeToParse (const juce::String& value)
{
    return ! value.containsChar ('<') || xmlTextIsSafeToParse (value.toRawUTF8(), value.getNumBytesAsUTF8());
}
} // namespace

juce::PropertiesFile::Options makeSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "GLIMMERSAL";
    options.folderName = "Vandrelle";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

ZorvEditor::ZorvEditor (ZorvProcessor& processor) : juce::AudioProcessorEditor (processor), processorRef (processor)
{
    setLookAndFeel (&lnf);

    {
        // Read only: a missing, unreadable, corrupt or hostile file reads as nothing stored.
        const auto options = makeSettingsOptions();
        juce::String stored;
        if (settingsFileIsSafeToRead (options.getDefaultFile()))
            stored = juce::PropertiesFile (options).getValue ("sprak", {});
        uiLanguageIsEnglish() = stored.isNotEmpty() ? stored == "en" : ! systemLanguageIsSwedish();
        languageResolved = true;
    }

    rebuildContent();

    languageButton.activeColour = Palette::accent;
    languageButton.onClick = [this] { toggleLanguage(); };
    addAndMakeVisible (languageButton);

    setSize (1120, 790);
}

ZorvEditor::~ZorvEditor()
{
    setLookAndFeel (nullptr);
}

void ZorvEditor::resized()
{
    if (content != nullptr)
        content->setBounds (0, 0, getWidth(), getHeight());

    languageButton.setBounds (278, 12, 38, 14);
}

void ZorvEditor::rebuildContent()
{
    // The old panel goes first: two panels would both hold attachments and timers.
    content.reset();
    content = std::make_unique<ZorvContent> (processorRef);
    applyTranslation (content.get());
    addAndMakeVisible (*content);

    languageButton.toFront (false);
    languageButton.repaint();

    if (getWidth() > 0)
        resized();
}

void ZorvEditor::toggleLanguage()
{
    const auto english = ! englishActive();
    uiLanguageIsEnglish() = english;
    languageResolved = true;

    {
        // A save that fails leaves the new language in force for this process only. A file that
        // JUCE may not read is not read but replaced; one that cannot be removed cannot be
        // written either.
        const auto options = makeSettingsOptions();
        const auto file = options.getDefaultFile();
        if (! file.existsAsFile() || settingsFileIsSafeToRead (file) || file.deleteFile())
        {
            juce::PropertiesFile settings (options);
            const auto keys = settings.getAllProperties().getAllKeys(); // a copy: removing changes the list
            for (const auto& key : keys)
                if (! valueIsSafeToParse (settings.getValue (key)))
                    settings.removeValue (key);
            settings.setValue ("sprak", english ? "en" : "sv");
            settings.saveIfNeeded();
        }
    }

    // The panel is rebuilt after the click has finished, never from inside its own callback;
    // the editor may be gone by then.
    juce::MessageManager::callAsync (
        [editor = juce::Component::SafePointer<ZorvEditor> (this)]
        {
            if (editor != nullptr)
                editor->rebuildContent();
        });
}

// The processor's editor is defined here, with the editor, so the engine builds without it.
juce::AudioProcessorEditor* ZorvProcessor::createEditor()
{
    return new ZorvEditor (*this);
}

bool ZorvProcessor::hasEditor() const
{
    return true;
}
