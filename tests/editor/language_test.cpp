// Choosing, storing and switching the interface language, with HOME and the locale variables
// set per case so that the real user's settings file is never touched.

#include "EditorTestBed.h"

#include "SystemLocale.h"
#include "Texts.h"
#include "Watchdog.h"
#include "XmlTextCheck.h"
#include "ZorvContent.h"

using namespace testbed;

namespace
{
// What the panel says tells which language it was built for: the scene save button.
juce::String saveButtonText (ZorvEditor& editor)
{
    auto* content = findFirst<ZorvContent> (editor);
    return content != nullptr ? content->saveButton.getButtonText() : juce::String();
}

// Judged by the case names in the table below, the four fields are, in order, LC_ALL, LC_MESSAGES,
// LANG and a colon-separated display-language list. For example, "LC_ALL before LANG" sets the
// first field to en_US and the third to sv_SE. These two values set only LANG.
const LocaleVars swedishLocale{{}, {}, "sv_SE.UTF-8", {}};
const LocaleVars englishLocale{{}, {}, "en_US.UTF-8", {}};

// Each row names a case for the failure trace, gives the value stored before the editor opens, the
// environment it opens in, and whether it must come up in English.
struct ResolutionCase
{
    const char* name;
    const char* stored; // nullptr: nothing stored
    LocaleVars locale;
    bool english;
};

// A stored value wins only when it is exactly "en"; any other stored text, even "EN" or " en",
// means Swedish. With nothing stored, Swedish applies when the locale or the display list is
// Swedish. Otherwise English applies, including with no locale or the C locale.
const ResolutionCase resolutionCases[] = {
    {"stored en beats a Swedish locale", "en", swedishLocale, true},
    {"stored sv beats an English locale", "sv", englishLocale, false},
    {"stored EN is not en", "EN", englishLocale, false},
    {"stored garbage means Swedish", "english please", englishLocale, false},
    {"stored en with blanks is not en", " en", englishLocale, false},
    {"nothing stored, Swedish locale", nullptr, swedishLocale, false},
    {"nothing stored, Finnish locale, Swedish display", nullptr, {{}, {}, "fi_FI.UTF-8", "sv_FI"}, false},
    {"nothing stored, Swedish locale, English display", nullptr, {{}, {}, "sv_SE.UTF-8", "en_US:en"}, false},
    {"nothing stored, English locale and display", nullptr, {{}, {}, "en_GB.UTF-8", "en_GB"}, true},
    {"nothing stored, no locale at all", nullptr, {}, true},
    {"nothing stored, C locale", nullptr, {"C.UTF-8", {}, {}, {}}, true},
    {"LC_ALL before LANG", nullptr, {"en_US.UTF-8", {}, "sv_SE.UTF-8", {}}, true},
    {"LC_MESSAGES before LANG", nullptr, {{}, "sv_FI.UTF-8", "en_US.UTF-8", {}}, false},
    {"LC_ALL before LC_MESSAGES", nullptr, {"sv_SE@euro", "en_US.UTF-8", {}, {}}, false},
    {"Finnish display is not Swedish", nullptr, {{}, {}, "fi_FI.UTF-8", "fi_FI"}, true},
};
} // namespace

TEST (LanguageResolution, StoredChoiceElseSystemLanguage)
{
    for (const auto& c : resolutionCases)
    {
        SCOPED_TRACE (c.name);
        // ScopedUser points HOME at a temporary folder and sets the locale variables for this pass
        // only. Each case therefore starts with no settings file unless it stores one.
        const ScopedUser user (c.locale);

        if (c.stored != nullptr)
            user.storeLanguage (c.stored);

        // The system's answer is checked only when nothing is stored. With a stored value the
        // expected language says nothing about the locale, as "stored en beats a Swedish locale"
        // shows.
        if (c.stored == nullptr)
        {
            EXPECT_EQ (systemLanguageIsSwedish(), ! c.english);
        }

        auto processor = makeProcessor();
        auto editor = makeEditor (*processor);
        ASSERT_NE (editor, nullptr);

        // These flags are read after makeEditor, because opening the editor is what resolves the
        // language.
        EXPECT_TRUE (languageResolved);
        EXPECT_EQ (englishActive(), c.english);
        EXPECT_EQ (saveButtonText (*editor), c.english ? "SAVE" : "SPARA");

        // Opening reads only: nothing is written, nothing created.
        EXPECT_EQ (user.storedLanguage(), c.stored != nullptr ? juce::String (c.stored) : juce::String());
        // Resolving must not create the settings file. It exists afterwards only when the case
        // itself stored a value.
        EXPECT_EQ (user.settingsFile().existsAsFile(), c.stored != nullptr);
    }
}

TEST (LanguageResolution, LocaleNamesGiveTheirLanguageCode)
{
    // The language code is the part of the name before '_', '.' or '@'. For example,
    // "sv_SE.UTF-8@euro" gives "sv". C, C.UTF-8, POSIX and the empty name give an empty code,
    // which means no language.
    const std::pair<const char*, const char*> cases[] = {
        {"sv_SE.UTF-8@euro", "sv"},
        {"sv", "sv"},
        {"fi_FI", "fi"},
        {"en_US.ISO-8859-1", "en"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
    };

    for (const auto& [name, language] : cases)
        EXPECT_EQ (SystemLocale::languageOfLocaleName (name), language) << name;

    // Here the user locale comes from LANG, "fi". The display language is the first entry of the
    // colon list, "sv_FI.UTF-8", returned as "sv-FI" with its encoding dropped and a hyphen in
    // place of the underscore.
    const ScopedUser user ({{}, {}, "fi_FI.UTF-8", "sv_FI.UTF-8:fi:en"});
    EXPECT_EQ (SystemLocale::userLocaleLanguage(), "fi");
    EXPECT_EQ (SystemLocale::preferredDisplayLanguage(), "sv-FI");
}

TEST (LanguageResolution, AskingTheSystemLeavesTheProcessLocaleAlone)
{
    // The C.UTF-8 locale names no language, so a Swedish answer can only come from the display
    // list.
    const ScopedUser user ({{}, {}, "C.UTF-8", "sv_SE"});
    // The text is copied at once, because the buffer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string before = std::setlocale (LC_ALL, nullptr);
    EXPECT_TRUE (systemLanguageIsSwedish());
    // Querying the system must leave the process's C locale exactly as it found it.
    EXPECT_EQ (std::string (std::setlocale (LC_ALL, nullptr)), before);
}

TEST (SettingsFile, LivesInTheUsersVandrelleFolder)
{
    const ScopedUser user;
    const auto options = makeSettingsOptions();

    EXPECT_EQ (options.applicationName, "GLIMMERSAL");
    EXPECT_EQ (options.folderName, "Vandrelle");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    // The three-second delay covers ordinary saves. A language switch is written sooner, as the
    // next test checks.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    // XML storage matters because the reading code refuses the binary formats, as the hostile-file
    // cases show.
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

    // Because ScopedUser has moved HOME, the default file resolves under the temporary home.
    EXPECT_EQ (options.getDefaultFile(), user.home().getChildFile ("Vandrelle/GLIMMERSAL.settings"));
}

TEST (LanguageSwitch, WritesTheFileAtOnceAsXml)
{
    const ScopedUser user (swedishLocale);
    auto processor = makeProcessor();
    auto editor = makeEditor (*processor);
    ASSERT_FALSE (englishActive());

    // toggleLanguage writes the file before it returns, so the file can be parsed immediately
    // after.
    editor->toggleLanguage();

    // Saved at once, not after the file's 3 s delay.
    const auto xml = juce::parseXML (user.settingsFile());
    ASSERT_NE (xml, nullptr);
    // In JUCE's XML layout each setting is a VALUE child of PROPERTIES, with the key in "name" and
    // the value in "val". The language key is "sprak".
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute ("name", "sprak");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "en");

    // Rebuilding the panel is posted to the message loop, so the button text changes only after
    // the messages are pumped.
    pumpMessages();
    EXPECT_EQ (saveButtonText (*editor), "SAVE");

    editor->toggleLanguage();
    // The second switch is stored at once as well. Only the panel waits for the message loop.
    EXPECT_EQ (user.storedLanguage(), "sv");
    pumpMessages();
    EXPECT_EQ (saveButtonText (*editor), "SPARA");
}

TEST (LanguageSwitch, TwoClicksBeforeTheRebuildEndInTheFinalLanguage)
{
    const ScopedUser user (swedishLocale);
    user.storeLanguage ("sv");
    auto processor = makeProcessor();
    auto editor = makeEditor (*processor);
    // The SafePointer turns null when the first panel is deleted, which proves that the rebuild
    // replaced it and did not merely relabel it.
    juce::Component::SafePointer<ZorvContent> firstPanel (findFirst<ZorvContent> (*editor));

    editor->toggleLanguage();
    EXPECT_TRUE (englishActive());
    EXPECT_EQ (user.storedLanguage(), "en");
    EXPECT_EQ (saveButtonText (*editor), "SPARA"); // the old panel stays until the rebuild runs

    editor->toggleLanguage();
    // The second click flips the language back before any rebuild has run. The stored value
    // follows each click.
    EXPECT_FALSE (englishActive());
    EXPECT_EQ (user.storedLanguage(), "sv");

    // Once the pending work runs, the first panel is gone and exactly one panel remains, showing
    // the final language rather than the first click's.
    pumpMessages();
    EXPECT_EQ (firstPanel.getComponent(), nullptr);
    EXPECT_EQ (saveButtonText (*editor), "SPARA");
    // Two direct children show that the second click did not leave a second panel beside the
    // first.
    EXPECT_EQ (editor->getNumChildComponents(), 2);
    EXPECT_EQ (findAll<ZorvContent> (*editor).size(), 1u);
}

TEST (LanguageSwitch, EditorClosedRightAfterAClick)
{
    const ScopedUser user (swedishLocale);
    auto processor = makeProcessor();
    auto editor = makeEditor (*processor);

    editor->toggleLanguage();
    editor.reset(); // the host closes the window before the posted rebuild runs
    pumpMessages(); // the rebuild finds no editor and does nothing

    // The choice survives the closed window because it was stored at the click, not at the
    // rebuild.
    EXPECT_EQ (user.storedLanguage(), "en");
    // Destroying the editor clears the processor's active-editor pointer.
    EXPECT_EQ (processor->getActiveEditor(), nullptr);

    // The next editor reads the stored choice again.
    editor = makeEditor (*processor);
    EXPECT_TRUE (englishActive());
    EXPECT_EQ (saveButtonText (*editor), "SAVE");
}

TEST (LanguageSwitch, RebuildsOnlyTheEditorThatWasClicked)
{
    const ScopedUser user (swedishLocale);
    auto firstProcessor = makeProcessor();
    auto secondProcessor = makeProcessor();
    auto clicked = makeEditor (*firstProcessor);
    // Both editors share one HOME, and englishActive() takes no editor, so the language state is
    // shared between them.
    auto other = makeEditor (*secondProcessor);
    juce::Component::SafePointer<ZorvContent> otherPanel (findFirst<ZorvContent> (*other));

    clicked->toggleLanguage();
    pumpMessages();

    EXPECT_EQ (saveButtonText (*clicked), "SAVE");
    // The same panel pointer shows that the editor that was not clicked kept its panel.
    EXPECT_EQ (otherPanel.getComponent(), findFirst<ZorvContent> (*other)); // untouched
    EXPECT_EQ (saveButtonText (*other), "SPARA");

    // Its language button follows the new language at its next paint.
    auto* button = findFirst<sprak::Knapp> (*other);
    ASSERT_NE (button, nullptr);
    const auto image = render (*button);
    // In the button's own image, more than 6 pixels within 6 of its active colour inside this
    // rectangle show that it repainted for the new language.
    EXPECT_GT (countPixels (image, {20, 1, 17, 12}, button->activeColour, 6), 6);
}

// ---- Bad input: the settings file cannot be read, cannot be written or holds rubbish.

TEST (SettingsFileFailures, UnreadableOrCorruptFileReadsAsNothingStored)
{
    // Each case pairs a name with a function that spoils the settings file at the given path
    // before the editor opens.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> spoil;
    };

    const Case cases[] = {
        {"file is a directory", [] (const juce::File& f) { f.createDirectory(); }},
        {"random bytes",
         [] (const juce::File& f)
         {
             // The folder is created first, so the spoiled file can be written even when the
             // settings folder does not yet exist.
             f.getParentDirectory().createDirectory();
             juce::MemoryBlock junk (4096);
             // The fixed seed 7 gives the same bytes on every run, so a failure can be repeated.
             juce::Random (7).fillBitsRandomly (junk.getData(), junk.getSize());
             f.replaceWithData (junk.getData(), junk.getSize());
         }},
        {"truncated xml",
         [] (const juce::File& f)
         {
             f.getParentDirectory().createDirectory();
             // The text breaks off inside the attribute value, so the document never closes.
             f.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"sprak\" val=\"e");
         }},
        {"other xml root",
         [] (const juce::File& f)
         {
             f.getParentDirectory().createDirectory();
             // The keys are right, but the root tag is not PROPERTIES.
             f.replaceWithText ("<SETTINGS><VALUE name=\"sprak\" val=\"en\"/></SETTINGS>");
         }},
        {"binary header with no body",
         [] (const juce::File& f)
         {
             f.getParentDirectory().createDirectory();
             // These are only the four header bytes of JUCE's plain binary format, with nothing
             // after them.
             f.replaceWithData ("PROP", 4);
         }},
        {"empty file",
         [] (const juce::File& f)
         {
             f.getParentDirectory().createDirectory();
             f.create();
         }},
    };

    for (const auto& c : cases)
    {
        // Each spoiled file is tried under both locales. An unreadable file must fall back to the
        // system language, whichever it is, and not to a fixed one.
        for (const auto* locale : {&swedishLocale, &englishLocale})
        {
            SCOPED_TRACE (juce::String (c.name) + (locale == &swedishLocale ? ", Swedish" : ", English"));
            const ScopedUser user (*locale);
            c.spoil (user.settingsFile());

            auto processor = makeProcessor();
            auto editor = makeEditor (*processor);
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (englishActive(), locale == &englishLocale);
        }
    }
}

TEST (SettingsFileFailures, UnwritableFileKeepsTheChoiceForThisProcess)
{
    const ScopedUser user (swedishLocale);
    // The settings folder cannot be made: a plain file stands where it should be.
    user.home().getChildFile ("Vandrelle").replaceWithText ("not a folder");

    auto processor = makeProcessor();
    auto editor = makeEditor (*processor);
    ASSERT_FALSE (englishActive());

    editor->toggleLanguage();
    pumpMessages();

    // The choice holds in memory for this process even though saving failed.
    EXPECT_TRUE (englishActive());
    EXPECT_EQ (saveButtonText (*editor), "SAVE");
    // The failed save neither creates the settings file nor replaces the plain file blocking the
    // folder.
    EXPECT_FALSE (user.settingsFile().exists());
    EXPECT_EQ (user.home().getChildFile ("Vandrelle").loadFileAsString(), "not a folder");

    // Switching back also works from the in-memory choice alone.
    editor->toggleLanguage();
    pumpMessages();
    EXPECT_FALSE (englishActive());
    EXPECT_EQ (saveButtonText (*editor), "SPARA");
}

TEST (SettingsFileFailures, ADirectoryWhereTheFileShouldBeIsLeftAlone)
{
    const ScopedUser user (englishLocale);
    user.settingsFile().createDirectory();

    auto processor = makeProcessor();
    auto editor = makeEditor (*processor);
    ASSERT_TRUE (englishActive());

    editor->toggleLanguage();
    pumpMessages();

    // The switch takes effect even though nothing can be saved.
    EXPECT_FALSE (englishActive());
    // Saving neither removes nor overwrites the directory standing where the file should be.
    EXPECT_TRUE (user.settingsFile().isDirectory());
}

// ---- Hostile files: JUCE's reader must never see them. Where such a file names a language it is
// English, in a Swedish locale, so a file that got read shows; opening the editor and switching
// the language are bounded by a watchdog.

namespace
{
// The result is a settings document in JUCE's XML layout with the sprak VALUE last. The `more`
// text goes in verbatim just before it, so a case can place any bytes among the elements. For
// example, settingsText("  <?x?>\n") puts a processing instruction on its own line above sprak.
std::string settingsText (const std::string& more, const std::string& language = "en")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + more + "  <VALUE name=\"sprak\" val=\"" +
           language + "\"/>\n</PROPERTIES>\n";
}

// JUCE's binary settings format, plain ("PROP") or compressed ("CPRP"), holding sprak = en.
std::string binarySettings (bool compressed)
{
    juce::MemoryOutputStream values;
    values.writeInt (0x7fffffff); // far more values than the file holds
    // Only three sprak/en pairs follow, so the stated count can never be met by the data.
    for (int i = 0; i < 3; ++i)
    {
        values.writeString ("sprak");
        values.writeString ("en");
    }
    juce::MemoryOutputStream file;
    file.write (compressed ? "CPRP" : "PROP", 4);
    if (compressed)
    {
        // The GZIP stream lives in its own scope so its destructor finishes the compressed data
        // into `file` before `file` is read below.
        juce::GZIPCompressorOutputStream zip (file);
        zip.write (values.getData(), values.getDataSize());
    }
    else
    {
        file.write (values.getData(), values.getDataSize());
    }
    // Copying by explicit length keeps any zero bytes, which a conversion from a C string would
    // cut off.
    return std::string (static_cast<const char*> (file.getData()), file.getDataSize());
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

// Reading the file raw allows a byte-for-byte comparison that catches any rewrite, including of
// bytes that are not valid UTF-8.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}
} // namespace

TEST (SettingsFileFailures, HostileFileIsNeverReadAndASwitchReplacesIt)
{
    Watchdog watchdog (ZORV_HOSTILE_INPUT_DIR);
    // Every case names English somewhere, and the user is in a Swedish locale. So an English
    // editor after opening would mean the file reached a reader.
    const std::pair<const char*, std::string> cases[] = {
        // JUCE's reader loops without end on the value: the editor never opened.
        {"malformed UTF-8 and a stray & in the value", settingsText ({}, "en&\xbb\xa1")},
        {"malformed UTF-8 between elements", settingsText ("  \xc3\n")},
        {"stray & between elements", settingsText ("  & b;\n")},
        {"document type whose entity refers to itself",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE PROPERTIES [P P <!ENTITY a \"&a;&a;\">]>\n"
         "<PROPERTIES>\n  <VALUE name=\"sprak\" val=\"&a;\"/>\n  <VALUE name=\"x\" val=\"en\"/>\n</PROPERTIES>\n"},
        {"comment", settingsText ("  <!-- x -->\n")},
        {"processing instruction", settingsText ("  <?x?>\n")},
        {"binary format", binarySettings (false)},
        {"compressed binary format", binarySettings (true)},
        {"longer than a settings file", settingsText (std::string (9000, ' '))},
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const ScopedUser user (swedishLocale);
        writeBytes (user.settingsFile(), bytes);

        auto processor = makeProcessor();
        std::unique_ptr<ZorvEditor> editor;
        // Opening the editor runs under the watchdog and is labelled with the case name.
        watchdog.time (bytes.data(), bytes.size(), std::string ("opening with ") + name,
                       [&] { editor = makeEditor (*processor); });
        ASSERT_NE (editor, nullptr);
        EXPECT_FALSE (englishActive());
        EXPECT_EQ (bytesOf (user.settingsFile()), bytes); // nothing changes until the user switches

        // Switching must replace the unread file with a new one, so it too runs under the
        // watchdog.
        watchdog.time (bytes.data(), bytes.size(), std::string ("switching with ") + name,
                       [&] { editor->toggleLanguage(); });
        pumpMessages();
        EXPECT_TRUE (englishActive());
        EXPECT_EQ (saveButtonText (*editor), "SAVE");
        const auto written = bytesOf (user.settingsFile());
        // The rewritten file must pass the same check that guards reading, so the next opening can
        // read it. The bytes are printed if it fails.
        EXPECT_TRUE (xmlTextIsSafeToParse (written.data(), written.size())) << written;
        EXPECT_EQ (user.storedLanguage(), "en");
    }
}

// JUCE hands every stored value to its XML reader again when it saves: a value that holds a
// hostile document (escaped, so the file itself passes) goes, the language choice stays.
TEST (SettingsFileFailures, StoredMarkupIsDroppedWhenTheFileIsWritten)
{
    Watchdog watchdog (ZORV_HOSTILE_INPUT_DIR);
    const ScopedUser user (swedishLocale);
    // The markup is escaped, so the file as a whole passes the check and is read. Unescaped, each
    // value is a document whose entity refers to itself.
    const std::string hostile = "&lt;!DOCTYPE ZORV [P P &lt;!ENTITY a &quot;&amp;a;&amp;a;&quot;&gt;]&gt;"
                                "&lt;ZORV a=&quot;&amp;a;&quot;/&gt;";
    // The keys x and z hold the hostile value. The key y holds harmless escaped markup that must
    // survive, so only hostile values are dropped, not every value containing markup.
    const auto bytes = settingsText ("  <VALUE name=\"x\" val=\"" + hostile + "\"/>\n  <VALUE name=\"z\" val=\"" +
                                     hostile + "\"/>\n  <VALUE name=\"y\" val=\"&lt;b&gt;kept&lt;/b&gt;\"/>\n");
    writeBytes (user.settingsFile(), bytes);

    auto processor = makeProcessor();
    auto editor = makeEditor (*processor);
    // Unlike the hostile cases, this file is read, so its stored "en" is used.
    EXPECT_TRUE (englishActive());

    // The watchdog bounds the save, during which the stored values would be handed to JUCE's
    // reader again.
    watchdog.time (bytes.data(), bytes.size(), "switching with stored markup", [&] { editor->toggleLanguage(); });
    EXPECT_FALSE (englishActive());
    // The file is read back with the same options the editor uses.
    const juce::PropertiesFile settings (user.settingsFile(), makeSettingsOptions());
    EXPECT_EQ (settings.getValue ("sprak"), "sv");
    EXPECT_FALSE (settings.containsKey ("x"));
    EXPECT_FALSE (settings.containsKey ("z"));
    EXPECT_EQ (settings.getValue ("y"), "<b>kept</b>");
}
