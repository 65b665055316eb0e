/*
 * Swedish interface texts map to English through one fixed pair table, looked up by exact UTF-8
 * bytes in a hash map built once on first use. The language choice rests on two pieces of
 * process-wide state, languageResolved and the flag behind uiLanguageIsEnglish, and englishActive
 * needs both to be true. tr is the single lookup path. applyTranslation walks a component tree and
 * passes each button, label, combo box and tooltip text through tr. The fixed description lists
 * hold Swedish keys that tr turns into English while English is active.
 */
#include "Texts.h"

#include "SystemLocale.h"

#include <string_view>
#include <unordered_map>

// Until this is set true, englishActive is false whatever the flag holds, so tr returns every text
// unchanged and applyTranslation does nothing.
bool languageResolved = false;

// The about card's story. The narrative runs are keys of the table below; the club's name
// and the product name are accent runs and read the same in both languages.
const char* const aboutStoryNarrative1 =
    "Det här började i ett båtvarv. Om vintrarna stod båtarna uppallade på land, och i snickarboden "
    "vid slipen träffades vi några kvällar i veckan med hörlurar, en gammal mixer och en vedkamin. "
    "Vi kallade oss ";
const char* const aboutStoryClubName = "Klubben Kölsvin";
const char* const aboutStoryNarrative2 =
    ".\n\nUtanför drog vinden i riggarna och ett löst fall slog mot masten, aldrig riktigt i takt men "
    "alltid i sin egen groove. Jag ritade cirklar i ett skissblock och satte ett hörn där varje slag "
    "föll: fyra former som snurrade åt var sitt håll.\n\nEn natt kopplade jag formerna till ett filter "
    "och lät dem hugga i en trumslinga. Det lät som varvet en blåsig kväll, och ingen av oss ville gå "
    "hem.\n\n";
const char* const aboutStoryProductName = "ZÖRV";
const char* const aboutStoryNarrative3 =
    " är det som blev kvar: ett hjul, fyra former och ett hugg i taget, byggt bräda för bräda som "
    "en klinkbyggd eka.";

namespace
{
// One row of the table. Both members point to string literals or to the story constants above,
// which last for the whole program, so the map can keep views into them.
struct TextPair
{
    const char* swedish;
    const char* english;
};

// Swedish source text to English, byte for byte. Some keys carry blanks of their own
// ("Scen ", "·  LINJÄR", the first story run); those blanks are part of the key.
const TextPair textTable[] = {
    {"DEMO · GLIMMERSAL", "DEMO · GLIMMERSAL"},
    {"Byggt i ett båtvarv.", "Built in a boatyard."},
    {aboutStoryNarrative1,
     "This began in a boatyard. In winter the boats stood propped up on land, and in the joinery shed "
     "by the slipway a few of us met some evenings a week with headphones, an old mixer and a wood "
     "stove. We called ourselves "},
    {aboutStoryNarrative2,
     ".\n\nOutside, the wind pulled at the rigging and a loose halyard slapped against the mast, never "
     "quite in time but always in its own groove. I drew circles in a sketchbook and put a corner "
     "wherever a beat fell: four shapes spinning each their own way.\n\nOne night I wired the shapes "
     "to a filter and let them chop into a drum loop. It sounded like the boatyard on a windy evening, "
     "and none of us wanted to go home.\n\n"},
    {aboutStoryNarrative3,
     " is what was left: a wheel, four shapes and one chop at a time, built plank by plank like a "
     "clinker-built dinghy."},
    {"Klicka för att stänga", "Click to close"},
    {"SKÄR", "CUT"},
    {"KRASCH", "CRASH"},
    {"KAM", "COMB"},
    {"TYST", "MUTE"},
    {"TEJPSTOPP", "TAPE STOP"},
    {"BAKLÄNGES", "REVERSE"},
    {"FRYS", "FREEZE"},
    {"Resonant lowpass som öppnar och smäller igen", "Resonant lowpass that opens and slams shut"},
    {"Highpass som skär bort botten i ett hugg", "Highpass that cuts away the bottom in one chop"},
    {"Hackar upp en bit ljud och upprepar den", "Chops up a piece of sound and repeats it"},
    {"Bitkross och sänkt samplerate", "Bitcrush and lowered sample rate"},
    {"Kamfilter med tonhöjd, metalliskt", "Comb filter with pitch, metallic"},
    {"Tystar ljudet: hål i grooven", "Mutes the sound: holes in the groove"},
    {"Bandet bromsar in. Ton = hur snabbt", "The tape brakes. Tone = how fast"},
    {"Spelar senaste biten baklänges", "Plays the last piece reversed"},
    {"Fryser ett litet korn till en ton som står kvar", "Freezes a small grain into a tone that lingers"},
    {"1/2 takt", "1/2 bar"},
    {"1 takt", "1 bar"},
    {"2 takter", "2 bars"},
    {"4 takter", "4 bars"},
    {"ALLTID", "ALWAYS"},
    {"FYLL", "FILL"},
    {"EJ FYLL", "NOT FILL"},
    {"GRANNE", "NEIGHBOUR"},
    {"Hugger varje varv", "Chops every turn"},
    {"Bara första varvet av två", "Only the first turn of two"},
    {"Bara andra varvet av två", "Only the second turn of two"},
    {"Bara varv 1 av 4", "Only turn 1 of 4"},
    {"Bara varv 2 av 4", "Only turn 2 of 4"},
    {"Bara varv 3 av 4", "Only turn 3 of 4"},
    {"Bara varv 4 av 4", "Only turn 4 of 4"},
    {"Bara när FYLL är på", "Only when FILL is on"},
    {"Bara när FYLL är av", "Only when FILL is off"},
    {"Bara när formen ovanför nyss huggit", "Only when the shape above just chopped"},
    {"LOOP AV", "LOOP OFF"},
    {"1 varv", "1 turn"},
    {"2 varv", "2 turns"},
    {"4 varv", "4 turns"},
    {"8 varv", "8 turns"},
    {"16 varv", "16 turns"},
    {"ZORVFYLL AV", "PHRASE FILL OFF"},
    {"var 2:a takt", "every 2nd bar"},
    {"var 4:e takt", "every 4th bar"},
    {"var 8:e takt", "every 8th bar"},
    {"var 16:e takt", "every 16th bar"},
    {"Ton", "Pitch"},
    {"Villkor", "Condition"},
    {"Takt", "Rate"},
    {"Kaos", "Chaos"},
    {"Fyll", "Fill"},
    {"Ut", "Out"},
    {"·  LINJÄR", "·  LINEAR"},
    {"BROMS", "BRAKE"},
    {"BAKÅT", "BACKWARDS"},
    {"VARV", "TURN"},
    {"Fritt varv – starta transporten för synk", "Free turn – start the transport for sync"},
    {"FORM", "SHAPE"},
    {"Villkor: när formen får hugga", "Condition: when the shape may chop"},
    {"HÖRN", "CORNERS"},
    {"VRID", "TURN"},
    {"SNURR", "SPIN"},
    {"DJUP", "DEPTH"},
    {"TON", "TONE"},
    {"LÄNGD", "LENGTH"},
    {"Antal hörn = antal hugg per varv", "Number of corners = number of chops per turn"},
    {"Vrider formen: flyttar alla hugg", "Turns the shape: moves all chops"},
    {"Formen snurrar av sig själv. Plus medsols, minus motsols",
     "The shape spins by itself. Plus clockwise, minus anticlockwise"},
    {"Hur hårt effekten hugger", "How hard the effect chops"},
    {"Effektens färg: cutoff, bitens längd, tonhöjd eller krossgrad",
     "The effect's colour: cutoff, slice length, pitch or crush amount"},
    {"Hur länge hugget håller, som del av avståndet till nästa hörn",
     "How long the chop holds, as a share of the distance to the next corner"},
    {"Slumpa den här formen", "Randomize this shape"},
    {"Eget läge", "Custom"},
    {"UT", "OUT"},
    {"SVÄNG", "GROOVE"},
    {"KAOS", "CHAOS"},
    {"MAKRO", "MACRO"},
    {"Släpar vartannat hugg: funk och ghost-känsla", "Drags every other chop: funk and ghost feel"},
    {"Hörnen hoppar lite och hugg faller bort, nytt varje varv",
     "The corners jump a little and chops drop out, new every turn"},
    {"En ratt för allt: från lugn fyrkant till fullt zörv-kaos",
     "One knob for everything: from a calm square to full milling chaos"},
    {"Låser kaoset i en loop. 100 % = samma stök varje loop, 0 % = nytt varje varv",
     "Locks the chaos into a loop. 100 % = the same mess every loop, 0 % = new every turn"},
    {"Kicken trycker undan effekten och går igenom torr", "The kick pushes the effect aside and comes through dry"},
    {"Hur många varv DÉJÀ VU-loopen är", "How many turns the DÉJÀ VU loop is"},
    {"Slår på FYLL automatiskt sista takten i varje zorv",
     "Turns on FILL automatically in the last bar of every phrase"},
    {"Fyll: mer kaos, och former med villkor FYLL hugger. Mappa till en MIDI-knapp för live",
     "Fill: more chaos, and shapes with the FILL condition chop. Map to a MIDI button for live"},
    {"KICK-SPÄRR", "KICK GUARD"},
    {"Inga hugg där kicken slår. ZÖRV lär sig var kicken ligger (KICK-raden i remsan)",
     "No chops where the kick hits. ZÖRV learns where the kick is (the KICK row in the strip)"},
    {"Hur lång tid ett varv runt hjulet tar", "How long one turn around the wheel takes"},
    {"LINJÄR", "LINEAR"},
    {"Ett hugg åt gången. Nytt hugg tystar de andra, som linjärt trumspel",
     "One chop at a time. A new chop silences the others, like linear drumming"},
    {"Scen ", "Scene "},
    {": klicka för att hämta. Tryck SPARA först för att spara hit. MIDI:",
     ": click to recall. Press SAVE first to save here. MIDI:"},
    {"SPARA", "SAVE"},
    {"Tryck SPARA och sedan en siffra för att spara läget som en scen",
     "Press SAVE and then a number to save the state as a scene"},
    {"geometrisk filtermaskin", "geometric filter machine"},
    {"SCENER", "SCENES"},
    {"Slumpa ett helt nytt läge", "Randomize a whole new state"},
    {"ALLT", "ALL"},
    {"ZORV", "PHRASE"},
    {"SCEN", "SCENE"},
    {"STÖK", "MESS"},
    {"FABRIK", "FACTORY"},
};

// Adding or removing a pair means changing this count too, so a row deleted by accident fails the
// build instead of leaving a text untranslated.
static_assert (sizeof (textTable) / sizeof (textTable[0]) == 107, "the translation table has 107 pairs");

using TextMap = std::unordered_map<std::string_view, std::string_view>;

// Built on the first lookup made in English; the keys point into the table, so a lookup
// with a String's own UTF-8 bytes allocates nothing.
const TextMap& textMap()
{
    // A function-local static is initialised once, on the first call, and C++ runs that
    // initialisation exactly once even when several threads make the first call together.
    static const TextMap map = []
    {
        TextMap m;
        // Reserving room for every pair up front lets all the emplace calls run without a rehash.
        m.reserve (std::size (textTable));

        for (const auto& pair : textTable)
            m.emplace (pair.swedish, pair.english); // a repeated key would keep its first value

        return m;
    }();

    return map;
}

// Does an exact, case-sensitive lookup of the text's UTF-8 bytes, with no trimming; a null result
// means the table has no pair. The returned pointer is the start of a whole literal, so it ends in
// a terminator and can go to fromUTF8 without a length.
const char* findEnglish (const juce::String& text)
{
    const auto& map = textMap();
    const auto* bytes = text.toRawUTF8();
    // getNumBytesAsUTF8 counts the bytes without the terminator, which is how the keys' views were
    // measured from their literals.
    const auto found = map.find (std::string_view (bytes, text.getNumBytesAsUTF8()));
    return found != map.end() ? found->second.data() : nullptr;
}
} // namespace

// The static is initialised on the first call, so the system locale is queried only then. The
// returned reference lets callers overwrite the choice, and every later call sees the written
// value.
bool& uiLanguageIsEnglish()
{
    static bool english = ! systemLanguageIsSwedish();
    return english;
}

bool englishActive()
{
    return languageResolved && uiLanguageIsEnglish();
}

// An unknown locale becomes "en", so it never counts as Swedish and the preferred display language
// decides. For example, on Linux with only LANG=en_US.UTF-8 set among the locale variables and
// LANGUAGE=sv_SE:en, the locale gives "en", then the display language gives "sv-SE", so the result
// is true.
bool systemLanguageIsSwedish()
{
    auto localeLanguage = SystemLocale::userLocaleLanguage();

    if (localeLanguage.isEmpty())
        localeLanguage = "en";

    if (localeLanguage.startsWith ("sv"))
        return true;

    return SystemLocale::preferredDisplayLanguage().startsWith ("sv");
}

// Makes up to three tries in order: the text as it is, then its trimmed form with the surrounding
// blanks put back around the English. For "  SKÄR\n" the exact lookup misses, "SKÄR" gives "CUT",
// and the result is "  CUT\n". Keys that carry blanks of their own, such as "Scen ", match on the
// first try.
juce::String tr (const juce::String& swedish)
{
    if (! englishActive() || swedish.isEmpty())
        return swedish;

    if (const auto* english = findEnglish (swedish))
        return juce::String::fromUTF8 (english);

    const auto trimmed = swedish.trim();

    // Text that is only whitespace, or that has no blanks to trim, has already missed the only
    // lookup it could make.
    if (trimmed.isEmpty() || trimmed == swedish)
        return swedish;

    const auto* english = findEnglish (trimmed);

    if (english == nullptr)
        return swedish;

    // The trimmed text begins right after the leading blanks, and nothing before it can match
    // because it starts with a non-blank. So indexOf gives exactly the length of the leading
    // blanks.
    const auto start = swedish.indexOf (trimmed);
    return swedish.substring (0, start) + juce::String::fromUTF8 (english) +
           swedish.substring (start + trimmed.length());
}

// The bytes are decoded as UTF-8 before the lookup, so a literal with å or · matches the table's
// UTF-8 keys.
juce::String tr (const char* swedishUtf8)
{
    return tr (swedishUtf8 != nullptr ? juce::String::fromUTF8 (swedishUtf8) : juce::String());
}

// Each check stands on its own rather than as an else-if, because one component can be more than
// one of these types, such as a button that also holds a tooltip. Texts are read back from the
// components, so this must run after they have their Swedish texts. With English inactive it
// returns at once and leaves the tree untouched.
void applyTranslation (juce::Component* root)
{
    if (root == nullptr || ! englishActive())
        return;

    if (auto* button = dynamic_cast<juce::Button*> (root))
        button->setButtonText (tr (button->getButtonText()));

    if (auto* label = dynamic_cast<juce::Label*> (root))
        label->setText (tr (label->getText()), juce::dontSendNotification);

    if (auto* box = dynamic_cast<juce::ComboBox*> (root))
    {
        // Items are renamed through their ids, which changeItemText takes, while the loop walks
        // indices.
        for (int i = 0; i < box->getNumItems(); ++i)
            box->changeItemText (box->getItemId (i), tr (box->getItemText (i)));

        box->setTextWhenNothingSelected (tr (box->getTextWhenNothingSelected()));
        box->setTextWhenNoChoicesAvailable (tr (box->getTextWhenNoChoicesAvailable()));
        // setText re-selects the item whose (now English) text matches, keeping the selected id.
        box->setText (tr (box->getText()), juce::dontSendNotification);
    }

    if (auto* tooltipClient = dynamic_cast<juce::SettableTooltipClient*> (root))
        tooltipClient->setTooltip (tr (tooltipClient->getTooltip()));

    // Walks depth-first over the whole subtree; each child gets the same type checks and is then
    // walked in turn.
    for (auto* child : root->getChildren())
        applyTranslation (child);
}

const juce::StringArray& effectDescriptions()
{
    // Each entry is a key of the table, so tr on an entry gives its English form. fromUTF8 keeps
    // å, ä and ö intact, which that byte match needs.
    static const juce::StringArray list{
        juce::String::fromUTF8 ("Resonant lowpass som öppnar och smäller igen"),
        juce::String::fromUTF8 ("Highpass som skär bort botten i ett hugg"),
        juce::String::fromUTF8 ("Hackar upp en bit ljud och upprepar den"),
        juce::String::fromUTF8 ("Bitkross och sänkt samplerate"),
        juce::String::fromUTF8 ("Kamfilter med tonhöjd, metalliskt"),
        juce::String::fromUTF8 ("Tystar ljudet: hål i grooven"),
        juce::String::fromUTF8 ("Bandet bromsar in. Ton = hur snabbt"),
        juce::String::fromUTF8 ("Spelar senaste biten baklänges"),
        juce::String::fromUTF8 ("Fryser ett litet korn till en ton som står kvar"),
    };
    return list;
}

const juce::StringArray& conditionDescriptions()
{
    // The order matches the condition pairs in the table; the index is the condition number, and
    // each text is a key for tr.
    static const juce::StringArray list{
        juce::String::fromUTF8 ("Hugger varje varv"),
        juce::String::fromUTF8 ("Bara första varvet av två"),
        juce::String::fromUTF8 ("Bara andra varvet av två"),
        juce::String::fromUTF8 ("Bara varv 1 av 4"),
        juce::String::fromUTF8 ("Bara varv 2 av 4"),
        juce::String::fromUTF8 ("Bara varv 3 av 4"),
        juce::String::fromUTF8 ("Bara varv 4 av 4"),
        juce::String::fromUTF8 ("Bara när FYLL är på"),
        juce::String::fromUTF8 ("Bara när FYLL är av"),
        juce::String::fromUTF8 ("Bara när formen ovanför nyss huggit"),
    };
    return list;
}

const juce::StringArray& presetCategoryHeadings()
{
    // Only STÖK and FABRIK have pairs in the table; tr returns the other headings unchanged in
    // either language.
    static const juce::StringArray list{
        juce::String::fromUTF8 ("FUNK"),   juce::String::fromUTF8 ("STÖK"),    juce::String::fromUTF8 ("LINJÄRT"),
        juce::String::fromUTF8 ("FABRIK"), juce::String::fromUTF8 ("DÉJÀ VU"), juce::String::fromUTF8 ("KICKEN STYR"),
    };
    return list;
}
