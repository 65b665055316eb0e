// The text table, tr and applyTranslation. The tests stand in for the editor and set the
// language state themselves, as the editor does when it opens and when the user switches.

#include "EditorTestBed.h"

#include "FontCompat.h"
#include "Texts.h"

#include <atomic>

using namespace testbed;

namespace
{
// Builds a juce::String by reading the bytes as UTF-8, so the å, ä, ö, É and À in these literals
// come out as letters rather than going through the plain const char* constructor.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Converts each literal in order, so the result can be compared with a StringArray element by
// element.
juce::StringArray utf8List (std::initializer_list<const char*> texts)
{
    juce::StringArray list;
    for (const auto* text : texts)
        list.add (utf8 (text));
    return list;
}

// Sets languageResolved as well as the flag, because the flag alone leaves every text Swedish.
// Even chooseLanguage (false) leaves the language resolved for the rest of the process.
void chooseLanguage (bool english)
{
    uiLanguageIsEnglish() = english;
    languageResolved = true;
}

// Each test in this fixture starts in English. TearDown returns to Swedish so the next test does
// not inherit English, whatever its fixture.
class InEnglish : public ::testing::Test
{
protected:
    void SetUp() override { chooseLanguage (true); }
    void TearDown() override { chooseLanguage (false); }
};

// Counts comboBoxChanged calls, so a test can show that translating a box sends no change
// notification.
struct CountingListener : juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

// A small panel with one of each kind of translated component, nested as panels nest.
struct Panel : juce::Component
{
    // The save button sits directly on the panel and the rest sit one level down in inner, so
    // applyTranslation passes only if it recurses into children of children.
    Panel()
    {
        save.setButtonText ("SPARA");
        save.setTooltip (utf8 ("Tryck SPARA och sedan en siffra för att spara läget som en scen"));
        toggle.setButtonText ("FYLL");
        label.setText ("KAOS", juce::sendNotification);
        slider.setTooltip (utf8 ("Hur hårt effekten hugger"));

        box.addSectionHeading (utf8 ("STÖK"));
        box.addItem ("LOOP AV", 1);
        box.addItem ("1 varv", 2);
        box.addSeparator();
        box.addItem ("POP", 3);
        // The selection is made without a notification, so the listener count and onChangeCalls
        // both start at zero.
        box.setSelectedId (2, juce::dontSendNotification);
        box.setTextWhenNothingSelected (utf8 ("Eget läge"));
        // A key ("FYLL") in the no-choices text checks that this field is translated too, although
        // the box has items and never shows it.
        box.setTextWhenNoChoicesAvailable ("FYLL");
        box.setTooltip (utf8 ("Hur många varv DÉJÀ VU-loopen är"));
        // Two separate notification paths are counted: the Listener interface and the onChange
        // callback.
        box.addListener (&listener);
        box.onChange = [this] { ++onChangeCalls; };

        addAndMakeVisible (save);
        addAndMakeVisible (inner);
        inner.addAndMakeVisible (toggle);
        inner.addAndMakeVisible (label);
        inner.addAndMakeVisible (slider);
        inner.addAndMakeVisible (box);
    }

    juce::TextButton save;
    juce::Component inner;
    juce::ToggleButton toggle;
    juce::Label label;
    juce::Slider slider;
    juce::ComboBox box;
    CountingListener listener;
    int onChangeCalls = 0;
};
} // namespace

// A key must match exactly, including case and trailing blanks. "Ton" and "TON" have different
// pairs, and "fyll" has none. "LINJÄRT" passes unchanged although "LINJÄR" has a pair, so there is
// no prefix matching. "VRID" and "VARV" both give "TURN", so the English side need not be unique.
TEST_F (InEnglish, KeysAreCaseSensitive)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Ton", "Pitch"},     {"TON", "TONE"},        {"Fyll", "Fill"}, {"FYLL", "FILL"},
        {"LINJÄR", "LINEAR"}, {"LINJÄRT", "LINJÄRT"}, {"fyll", "fyll"}, {"Scen ", "Scene "},
        {"SCEN", "SCENE"},    {"VRID", "TURN"},       {"VARV", "TURN"}, {"ZORV", "PHRASE"},
    };

    for (const auto& [swedish, english] : cases)
    {
        EXPECT_EQ (tr (swedish), utf8 (english)) << swedish;
        // The juce::String overload must give the same result as the const char* overload for
        // every case.
        EXPECT_EQ (tr (utf8 (swedish)), utf8 (english)) << swedish;
    }
}

// The blanks before and after the text are kept exactly. For example, "  SKÄR " keeps its two
// leading blanks and one trailing blank around "CUT", giving "  CUT ". A text made only of blanks
// comes back as it was.
TEST_F (InEnglish, SurroundingBlanksAreKeptAroundTheEnglishText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  SKÄR ", "  CUT "},
        {"\tFYLL\n", "\tFILL\n"},
        {"Scen", "Scen"},     // trimmed it is not "Scen ", and "Scen" has no pair
        {" Scen ", " Scen "}, // not a key itself, and trimmed it is "Scen": no pair
        {"  okänd text ", "  okänd text "},
        {"   ", "   "},
        {": klicka för att hämta. Tryck SPARA först för att spara hit. MIDI: ",
         ": click to recall. Press SAVE first to save here. MIDI: "},
        {"·  LINJÄR", "·  LINEAR"},
        {"  ·  LINJÄR", "  ·  LINEAR"},
    };

    // The brackets make leading and trailing blanks visible in a failure message.
    for (const auto& [swedish, english] : cases)
        EXPECT_EQ (tr (swedish), utf8 (english)) << "[" << swedish << "]";
}

// Names, ratios and the bare separator have no pair and come back as they were. The empty string,
// a default juce::String and a null pointer all give an empty string.
TEST_F (InEnglish, TextsWithoutAPairPassUnchanged)
{
    for (const auto* text : {"POP", "STUTT", "1:2", "2:2", "1:4", "2:4", "3:4", "4:4", "KICK", "FUNK", "DÉJÀ VU",
                             "KICKEN STYR", "ZÖRV", "GLIMMERSAL", "VANDRELLE AUDIO", "  ·  ", "Klubben Kölsvin"})
        EXPECT_EQ (tr (text), utf8 (text)) << text;

    EXPECT_EQ (tr ("DEMO · GLIMMERSAL"), utf8 ("DEMO · GLIMMERSAL"));
    EXPECT_EQ (tr (""), "");
    EXPECT_EQ (tr (juce::String()), "");
    EXPECT_EQ (tr (static_cast<const char*> (nullptr)), "");
}

TEST_F (InEnglish, KeysMatchByteForByte)
{
    // Precomposed É and À translate; the same letters built from combining accents do not.
    EXPECT_EQ (tr ("Hur många varv DÉJÀ VU-loopen är"), "How many turns the DÉJÀ VU loop is");
    // The combining-accent spelling is a different byte sequence. It matches no key and passes
    // through whole, so no Unicode normalisation takes place.
    EXPECT_EQ (tr ("Hur många varv DE\xcc\x81JA\xcc\x80 VU-loopen är"),
               utf8 ("Hur många varv DE\xcc\x81JA\xcc\x80 VU-loopen är"));

    // The en dash is part of the key; a hyphen is not it.
    EXPECT_EQ (tr ("Fritt varv – starta transporten för synk"), utf8 ("Free turn – start the transport for sync"));
    EXPECT_EQ (tr ("Fritt varv - starta transporten för synk"), utf8 ("Fritt varv - starta transporten för synk"));

    // The middle dot takes two blanks after it; one blank is another text.
    EXPECT_EQ (tr ("· LINJÄR"), utf8 ("· LINJÄR"));
}

// Each narrative run translates, and its English keeps a leading or trailing blank exactly where
// the Swedish has one. The runs are joined without separators, so this keeps the spaces around the
// accent runs. The club name never translates, and the product name stays "ZÖRV".
TEST_F (InEnglish, TheStoryRunsAreKeysAndTheAccentRunsStay)
{
    for (const auto* run : {aboutStoryNarrative1, aboutStoryNarrative2, aboutStoryNarrative3})
    {
        const auto english = tr (run);
        EXPECT_NE (english, utf8 (run));
        EXPECT_EQ (english.endsWithChar (' '), utf8 (run).endsWithChar (' '));
        EXPECT_EQ (english.startsWithChar (' '), utf8 (run).startsWithChar (' '));
    }

    // The first run ends with a blank, which separates it from the club name appended after it.
    EXPECT_TRUE (utf8 (aboutStoryNarrative1).endsWithChar (' '));
    EXPECT_EQ (tr (aboutStoryClubName), utf8 (aboutStoryClubName));
    EXPECT_EQ (tr (aboutStoryProductName), utf8 ("ZÖRV"));

    // Four paragraphs in both languages: the breaks are blank lines inside the narrative runs.
    for (const auto english : {false, true})
    {
        chooseLanguage (english);
        const auto story = tr (aboutStoryNarrative1) + tr (aboutStoryClubName) + tr (aboutStoryNarrative2) +
                           tr (aboutStoryProductName) + tr (aboutStoryNarrative3);
        juce::StringArray paragraphs;
        // addTokens splits on single characters, so each blank line is first turned into a
        // one-character marker. A triple newline would leave a stray "\n" at the start of a
        // paragraph, which the check below rules out.
        paragraphs.addTokens (story.replace ("\n\n", "\x01"), "\x01", "");
        ASSERT_EQ (paragraphs.size(), 4) << story;
        // The first paragraph ends with the club name and then a period, so the period must open
        // the second narrative run.
        EXPECT_TRUE (paragraphs[0].endsWith (utf8 (aboutStoryClubName) + "."));
        // The fourth paragraph opens with the product name, so the second narrative run must end
        // with a blank line.
        EXPECT_TRUE (paragraphs[3].startsWith (utf8 ("ZÖRV ")));
        EXPECT_FALSE (story.contains ("\n\n\n"));
    }
}

TEST_F (InEnglish, TheStoryFitsAboveTheAboutCardsFooter)
{
    // Laid out as the about card does (14.5 px, 592 wide, line spacing 5), the story must end
    // before the footer, 310 px below its top, in both languages.
    for (const auto english : {false, true})
    {
        chooseLanguage (english);
        juce::AttributedString story;
        story.setLineSpacing (5.0f);
        story.setWordWrap (juce::AttributedString::byWord);

        for (const auto& [run, accent] : {std::pair{aboutStoryNarrative1, false},
                                          {aboutStoryClubName, true},
                                          {aboutStoryNarrative2, false},
                                          {aboutStoryProductName, true},
                                          {aboutStoryNarrative3, false}})
            story.append (tr (run), editorFont (14.5f, accent ? juce::Font::bold : juce::Font::plain));

        juce::TextLayout layout;
        layout.createLayout (story, 592.0f);
        // The 4 px margin is added before the comparison. For example, a height of 300.6 truncates
        // to 300, and 304 ≤ 310 passes.
        EXPECT_LE ((int)layout.getHeight() + 4, 310) << (english ? "English" : "Swedish");
    }
}

// The lists hold Swedish even while English is active, so translation happens at use through tr
// and not when the lists are built. Every effect and condition entry has a pair. Among the
// headings, only "STÖK" and "FABRIK" have pairs; the other four pass unchanged.
TEST_F (InEnglish, FixedListsAreSwedishAndTheirEntriesHavePairs)
{
    ASSERT_EQ (effectDescriptions().size(), 9);
    ASSERT_EQ (conditionDescriptions().size(), 10);
    EXPECT_EQ (effectDescriptions()[0], utf8 ("Resonant lowpass som öppnar och smäller igen"));
    EXPECT_EQ (effectDescriptions()[8], utf8 ("Fryser ett litet korn till en ton som står kvar"));
    EXPECT_EQ (conditionDescriptions()[9], utf8 ("Bara när formen ovanför nyss huggit"));

    for (const auto& text : effectDescriptions())
        EXPECT_NE (tr (text), text) << text;

    for (const auto& text : conditionDescriptions())
        EXPECT_NE (tr (text), text) << text;

    EXPECT_EQ (presetCategoryHeadings(), utf8List ({"FUNK", "STÖK", "LINJÄRT", "FABRIK", "DÉJÀ VU", "KICKEN STYR"}));

    juce::StringArray translated;
    for (const auto& heading : presetCategoryHeadings())
        translated.add (tr (heading));

    EXPECT_EQ (translated, utf8List ({"FUNK", "MESS", "LINJÄRT", "FACTORY", "DÉJÀ VU", "KICKEN STYR"}));

    // The lists are built once: the same object every time.
    EXPECT_EQ (&effectDescriptions(), &effectDescriptions());
}

// One call on the root panel reaches every kind of text it holds: button texts, tooltips, the
// label, the item texts and both placeholder texts of the box.
TEST_F (InEnglish, ApplyTranslationWalksTheWholeTree)
{
    Panel panel;
    applyTranslation (&panel);

    EXPECT_EQ (panel.save.getButtonText(), "SAVE");
    EXPECT_EQ (panel.save.getTooltip(), "Press SAVE and then a number to save the state as a scene");
    EXPECT_EQ (panel.toggle.getButtonText(), "FILL");
    EXPECT_EQ (panel.label.getText(), "CHAOS");
    EXPECT_EQ (panel.slider.getTooltip(), "How hard the effect chops");
    EXPECT_EQ (panel.box.getTooltip(), utf8 ("How many turns the DÉJÀ VU loop is"));

    // Item indices count items only, so the heading and separator are skipped. Index 2 is "POP",
    // which has no pair.
    EXPECT_EQ (panel.box.getItemText (0), "LOOP OFF");
    EXPECT_EQ (panel.box.getItemText (1), "1 turn");
    EXPECT_EQ (panel.box.getItemText (2), "POP");
    EXPECT_EQ (panel.box.getTextWhenNothingSelected(), "Custom");
    EXPECT_EQ (panel.box.getTextWhenNoChoicesAvailable(), "FILL");

    // The section heading is not an item and stays as it was.
    juce::StringArray headings;
    // The iterator walks the box's root menu to collect section headers. "STÖK" stays Swedish even
    // though tr maps it to "MESS", so only items are rewritten, not headings.
    for (juce::PopupMenu::MenuItemIterator it (*panel.box.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);
    EXPECT_EQ (headings, juce::StringArray (utf8 ("STÖK")));
}

// The box keeps selected ID 2 and shows the new text of that item, yet neither the listener nor
// onChange fires.
TEST_F (InEnglish, ComboBoxKeepsItsSelectionWithoutTellingAnyone)
{
    Panel panel;
    applyTranslation (&panel);
    // ComboBox delivers change notifications as posted messages, so the counts are checked only
    // after the queue has run.
    pumpMessages(); // a change message, had one been posted, would arrive now

    EXPECT_EQ (panel.box.getSelectedId(), 2);
    EXPECT_EQ (panel.box.getText(), "1 turn");
    EXPECT_EQ (panel.listener.changes, 0);
    EXPECT_EQ (panel.onChangeCalls, 0);

    // A box with nothing selected stays without a selection.
    juce::ComboBox empty;
    CountingListener listener;
    empty.addItem ("LOOP AV", 1);
    empty.addListener (&listener);
    applyTranslation (&empty);
    pumpMessages();
    EXPECT_EQ (empty.getSelectedId(), 0);
    EXPECT_EQ (empty.getText(), "");
    EXPECT_EQ (listener.changes, 0);
    // Both listeners are removed while the boxes and the listeners still exist.
    empty.removeListener (&listener);
    panel.box.removeListener (&panel.listener);
}

// No fixture is used, so the test sets the language itself. In resolved Swedish, even texts that
// have English pairs come back unchanged, and applyTranslation leaves the panel, the selection and
// the listener count as they were.
TEST (TextsInSwedish, EverythingIsReturnedUnchanged)
{
    chooseLanguage (false);

    for (const auto* text : {"Ton", "SKÄR", "  SKÄR ", "Scen ", "DEMO · GLIMMERSAL", "Eget läge"})
        EXPECT_EQ (tr (text), utf8 (text)) << text;

    Panel panel;
    applyTranslation (&panel);
    pumpMessages();
    EXPECT_EQ (panel.save.getButtonText(), "SPARA");
    EXPECT_EQ (panel.label.getText(), "KAOS");
    EXPECT_EQ (panel.box.getItemText (0), "LOOP AV");
    EXPECT_EQ (panel.box.getText(), "1 varv");
    EXPECT_EQ (panel.box.getTextWhenNothingSelected(), utf8 ("Eget läge"));
    EXPECT_EQ (panel.listener.changes, 0);
    panel.box.removeListener (&panel.listener);

    // Switching back and forth uses the same table each time.
    chooseLanguage (true);
    EXPECT_EQ (tr ("SKÄR"), "CUT");
    chooseLanguage (false);
    EXPECT_EQ (tr ("SKÄR"), utf8 ("SKÄR"));
}
