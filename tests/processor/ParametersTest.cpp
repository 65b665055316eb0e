/*
 * Checks the processor's host-facing parameter layout against a hand-written table, then the
 * pieces behind it: the skewed length default, how shape IDs are built, the shared choice lists
 * and their UTF-8 bytes, the value-text functions, and how typed text reads back. Each test builds
 * its own ZorvProcessor, so no state carries from one test to the next. A parameter's kind is
 * found with kindOf, which tries JUCE's parameter classes by dynamic_cast, and each entry of the
 * table is compared field by field with the parameter at the same host index.
 */
#include "ParameterReads.h"
#include "ZorvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The four JUCE parameter classes the layout uses; kindOf maps a parameter onto one of them.
enum class Kind
{
    Bool,
    Choice,
    Int,
    Float
};

// One expected parameter definition; start, end and skew are the fields of its NormalisableRange,
// and version is its version hint.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, skew;
    int version;
    // Decoded through utf8 before comparing, so the degree sign in "0°" is matched as its two
    // UTF-8 bytes rather than as single bytes read as Latin-1.
    const char* defaultText; // UTF-8, as a host shows the default value
};

// Every host parameter in host order, with the text a host shows for its default.
const ParameterRow parameterRows[] = {
    {"l1_on", "Form 1 Pa", Kind::Bool, 0, 1, 1, 1, "On"},
    {"l1_fx", "Form 1 Effekt", Kind::Choice, 0, 8, 1, 1, "POP"},
    {"l1_sides", "Form 1 Horn", Kind::Int, 1, 16, 1, 1, "4"},
    {"l1_rot", "Form 1 Vrid", Kind::Float, 0, 1, 1, 1, u8"0°"},
    {"l1_spin", "Form 1 Snurr", Kind::Float, -1, 1, 1, 1, "0"},
    {"l1_amt", "Form 1 Djup", Kind::Float, 0, 1, 1, 1, "80%"},
    {"l1_tone", "Form 1 Ton", Kind::Float, 0, 1, 1, 1, "50%"},
    {"l1_cond", "Form 1 Villkor", Kind::Choice, 0, 9, 1, 2, "ALLTID"},
    {"l1_len", "Form 1 Langd", Kind::Float, 0.02f, 1, 0.6f, 1, "35%"},
    {"l2_on", "Form 2 Pa", Kind::Bool, 0, 1, 1, 1, "On"},
    {"l2_fx", "Form 2 Effekt", Kind::Choice, 0, 8, 1, 1, "STUTT"},
    {"l2_sides", "Form 2 Horn", Kind::Int, 1, 16, 1, 1, "3"},
    {"l2_rot", "Form 2 Vrid", Kind::Float, 0, 1, 1, 1, u8"0°"},
    {"l2_spin", "Form 2 Snurr", Kind::Float, -1, 1, 1, 1, "0"},
    {"l2_amt", "Form 2 Djup", Kind::Float, 0, 1, 1, 1, "80%"},
    {"l2_tone", "Form 2 Ton", Kind::Float, 0, 1, 1, 1, "50%"},
    {"l2_cond", "Form 2 Villkor", Kind::Choice, 0, 9, 1, 2, "ALLTID"},
    {"l2_len", "Form 2 Langd", Kind::Float, 0.02f, 1, 0.6f, 1, "35%"},
    {"l3_on", "Form 3 Pa", Kind::Bool, 0, 1, 1, 1, "Off"},
    {"l3_fx", "Form 3 Effekt", Kind::Choice, 0, 8, 1, 1, "KRASCH"},
    {"l3_sides", "Form 3 Horn", Kind::Int, 1, 16, 1, 1, "5"},
    {"l3_rot", "Form 3 Vrid", Kind::Float, 0, 1, 1, 1, u8"0°"},
    {"l3_spin", "Form 3 Snurr", Kind::Float, -1, 1, 1, 1, "0"},
    {"l3_amt", "Form 3 Djup", Kind::Float, 0, 1, 1, 1, "80%"},
    {"l3_tone", "Form 3 Ton", Kind::Float, 0, 1, 1, 1, "50%"},
    {"l3_cond", "Form 3 Villkor", Kind::Choice, 0, 9, 1, 2, "ALLTID"},
    {"l3_len", "Form 3 Langd", Kind::Float, 0.02f, 1, 0.6f, 1, "35%"},
    {"l4_on", "Form 4 Pa", Kind::Bool, 0, 1, 1, 1, "Off"},
    {"l4_fx", "Form 4 Effekt", Kind::Choice, 0, 8, 1, 1, "KAM"},
    {"l4_sides", "Form 4 Horn", Kind::Int, 1, 16, 1, 1, "7"},
    {"l4_rot", "Form 4 Vrid", Kind::Float, 0, 1, 1, 1, u8"0°"},
    {"l4_spin", "Form 4 Snurr", Kind::Float, -1, 1, 1, 1, "0"},
    {"l4_amt", "Form 4 Djup", Kind::Float, 0, 1, 1, 1, "80%"},
    {"l4_tone", "Form 4 Ton", Kind::Float, 0, 1, 1, 1, "50%"},
    {"l4_cond", "Form 4 Villkor", Kind::Choice, 0, 9, 1, 2, "ALLTID"},
    {"l4_len", "Form 4 Langd", Kind::Float, 0.02f, 1, 0.6f, 1, "35%"},
    {"takt", "Takt", Kind::Choice, 0, 3, 1, 1, "1 takt"},
    {"svang", "Svang", Kind::Float, 0, 1, 1, 1, "0%"},
    {"kaos", "Kaos", Kind::Float, 0, 1, 1, 1, "0%"},
    {"makro", "Makro", Kind::Float, 0, 1, 1, 1, "50%"},
    {"linjar", "Linjar", Kind::Bool, 0, 1, 1, 1, "Off"},
    {"loop", "Loop", Kind::Choice, 0, 5, 1, 2, "2 varv"},
    {"dejavu", "Deja vu", Kind::Float, 0, 1, 1, 2, "0%"},
    {"fyll", "Fyll", Kind::Bool, 0, 1, 1, 2, "Off"},
    {"zorvfyll", "Zorvfyll", Kind::Choice, 0, 4, 1, 2, "ZORVFYLL AV"},
    {"kspar", "Kickspar", Kind::Bool, 0, 1, 1, 2, "Off"},
    {"pump", "Pump", Kind::Float, 0, 1, 1, 2, "0%"},
    {"mix", "Mix", Kind::Float, 0, 1, 1, 1, "100%"},
    {"ut", "Ut", Kind::Float, -24, 12, 1, 1, "0.0 dB"},
};

// The casts run from the most specific class down; anything that is not a bool, choice or int
// parameter is reported as Float rather than refused, so the Float rows also pass for any other
// ranged class.
Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
        return Kind::Bool;
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::Choice;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
        return Kind::Int;
    return Kind::Float;
}
} // namespace

TEST (ParameterLayout, HostSeesTheFortyNineParametersInOrderWithTheirDefinitions)
{
    ZorvProcessor processor;
    const auto& params = processor.getParameters();
    // An assertion, not an expectation, because the loop below indexes both params and
    // parameterRows up to 48; a shorter list would be read out of range.
    ASSERT_EQ (params.size(), 49);
    ASSERT_EQ (parameterIDs().size(), 49);

    for (int i = 0; i < 49; ++i)
    {
        const auto& row = parameterRows[i];
        SCOPED_TRACE (row.id);
        // Every row needs the range and paramID, which only RangedAudioParameter has; the
        // assertion ends the test at the first parameter that lacks them.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, row.id);
        EXPECT_EQ (parameterIDs()[i], row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), row.version);
        EXPECT_TRUE (kindOf (p) == row.kind);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // Compares the text at the normalised default, so the row states what a host shows; for
        // l1_len the default 0.5204 must show "35%".
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), utf8 (row.defaultText));
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), "");
    }
}

TEST (ParameterLayout, NormalisedDefaultsAndTheSkewedLength)
{
    ZorvProcessor processor;
    auto* len = processor.parameterTree.getParameter ("l1_len");
    // Worked number: the plain default 0.35 in 0.02..1 is a proportion of (0.35 - 0.02) / 0.98 =
    // 0.3367, and the skew 0.6 raises it to 0.3367^0.6, about 0.5204.
    EXPECT_NEAR (len->getDefaultValue(), std::pow ((0.35 - 0.02) / 0.98, 0.6), 1e-6);
    EXPECT_NEAR (len->getDefaultValue(), 0.5204, 1e-4);
    // The other direction: 0.5 becomes 0.5^(1 / 0.6) = 0.315 of the span, and 0.02 + 0.98 × 0.315
    // is about 0.3287.
    EXPECT_NEAR (len->convertFrom0to1 (0.5f), 0.3287, 1e-4);
    // 0 dB in the range -24..12 sits (0 + 24) / 36 = 0.667 of the way up; the spin's default 0 in
    // -1..1 sits at 0.5.
    EXPECT_NEAR (processor.parameterTree.getParameter ("ut")->getDefaultValue(), 24.0 / 36.0, 1e-6);
    EXPECT_FLOAT_EQ (processor.parameterTree.getParameter ("l3_spin")->getDefaultValue(), 0.5f);
}

TEST (ParameterLayout, ShapeIdsAreBuiltFromTheZeroBasedIndex)
{
    // The index is zero-based: index 0 gives the prefix "l1_" and index 3 gives "l4_".
    EXPECT_EQ (shapeParamID (0, "amt"), "l1_amt");
    EXPECT_EQ (shapeParamID (3, "len"), "l4_len");
    // The suffix may be given through ParamIDs::cond and must produce the same ID as the
    // spelled-out text.
    EXPECT_EQ (shapeParamID (1, ParamIDs::cond), "l2_cond");
}

TEST (ParameterLayout, ChoiceListsAreSharedAndKeepTheirDiacritics)
{
    // Comparing addresses shows that each of these accessors hands back the same list object on
    // every call, not a new copy.
    EXPECT_EQ (&effectChoices(), &effectChoices());
    EXPECT_EQ (&phraseFillChoices(), &phraseFillChoices());

    // Joining with "|" checks the order and spelling of every entry in one comparison; an entry's
    // position is the index the choice parameter holds.
    EXPECT_EQ (effectChoices().joinIntoString ("|"),
               utf8 (u8"POP|SKÄR|STUTT|KRASCH|KAM|TYST|TEJPSTOPP|BAKLÄNGES|FRYS"));
    EXPECT_EQ (conditionChoices().joinIntoString ("|"), "ALLTID|1:2|2:2|1:4|2:4|3:4|4:4|FYLL|EJ FYLL|GRANNE");
    EXPECT_EQ (rateChoices().joinIntoString ("|"), "1/2 takt|1 takt|2 takter|4 takter");
    EXPECT_EQ (loopChoices().joinIntoString ("|"), "LOOP AV|1 varv|2 varv|4 varv|8 varv|16 varv");
    EXPECT_EQ (phraseFillChoices().joinIntoString ("|"),
               "ZORVFYLL AV|var 2:a takt|var 4:e takt|var 8:e takt|var 16:e takt");

    // The Ä must reach hosts as the two UTF-8 bytes C3 84, not as a Latin-1 byte.
    const auto bytes = effectChoices()[1].toStdString();
    EXPECT_EQ (bytes, std::string ("SK\xc3\x84R"));
}

TEST (ParameterLayout, ValueTexts)
{
    // A value-text function under test, a plain value and the UTF-8 text it must give, with 2
    // passed as the int argument.
    struct Case
    {
        juce::String (*text) (float, int);
        float value;
        const char* expected;
    };
    // Percent halves go to the even neighbour: 12.5 shows as 12 and 37.5 as 38. The spin puts "+"
    // on positive values even when they round to zero (0.004 shows "+0"), but not on zero itself.
    const Case cases[] = {
        {percentText, 0.0f, "0%"},     {percentText, 1.0f, "100%"},     {percentText, 0.125f, "12%"},
        {percentText, 0.375f, "38%"},  {degreesText, 0.0f, u8"0°"},     {degreesText, 0.5f, u8"180°"},
        {degreesText, 1.0f, u8"360°"}, {spinText, 1.0f, "+100"},        {spinText, 0.0f, "0"},
        {spinText, -0.5f, "-50"},      {spinText, 0.004f, "+0"},        {decibelText, -24.0f, "-24.0 dB"},
        {decibelText, 0.0f, "0.0 dB"}, {decibelText, 12.0f, "12.0 dB"}, {decibelText, -6.5f, "-6.5 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text (c.value, 2), utf8 (c.expected)) << c.value;
}

// What a person types into a host's field for a float parameter reads as the parameter shows it.
TEST (ParameterLayout, TypedTextsReadAsTheyAreShown)
{
    constexpr float stands = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* id;
        const char* text; // UTF-8
        // The plain value the text must give, already clamped to the range: "150%" on mix gives 1
        // and "1%" on l1_len gives the range start 0.02.
        float plain;      // `stands`: the value that stands
    };
    const Case cases[] = {
        // percents, in their own range
        {"mix", "40%", 0.4f},
        {"mix", "40 %", 0.4f},
        {"mix", "40", 0.4f},
        {"mix", "  40%\t", 0.4f},
        {"mix", "40.5%", 0.405f},
        {"mix", "40,5 %", 0.405f},
        {"mix", "+4%", 0.04f},
        {"mix", "150%", 1.0f},
        {"mix", "-5%", 0.0f},
        {"l1_len", "2%", 0.02f},
        {"l1_len", "1%", 0.02f},
        {"l1_len", "35%", 0.35f},
        {"kaos", "100%", 1.0f},
        // degrees and spin
        {"l2_rot", u8"90°", 0.25f},
        {"l2_rot", "90", 0.25f},
        {"l2_rot", u8"400°", 1.0f},
        {"l3_spin", "+50", 0.5f},
        {"l3_spin", "50", 0.5f},
        {"l3_spin", "-50", -0.5f},
        {"l3_spin", "+0", 0.0f},
        {"l3_spin", "-170", -1.0f},
        // decibels, with a point or a comma
        {"ut", "-6.5 dB", -6.5f},
        {"ut", "-6.5dB", -6.5f},
        {"ut", "-6.5", -6.5f},
        {"ut", "-6,5 dB", -6.5f},
        {"ut", "-6,5", -6.5f},
        {"ut", "-6.5 db", -6.5f},
        {"ut", "20 dB", 12.0f},
        {"ut", "-30", -24.0f},
        // no finite number, or not the parameter's own text
        {"mix", "", stands},
        {"mix", "abc", stands},
        {"mix", "nan", stands},
        {"mix", "inf", stands},
        {"mix", "-inf%", stands},
        {"mix", "1e999", stands},
        {"mix", "%", stands},
        {"mix", "40%%", stands},
        {"mix", "40 dB", stands},
        {"mix", "4 0%", stands},
        {"mix", "0x10", stands},
        {"l2_rot", "90%", stands},
        {"l3_spin", "50%", stands},
        {"ut", "dB", stands},
        {"ut", "- 6.5 dB", stands},
        {"ut", "-6.5 dB dB", stands},
    };

    ZorvProcessor processor;
    for (const auto& c : cases)
    {
        auto* p = processor.parameterTree.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // Each case starts from the same normalised value 0.3, so a refused text can be checked
        // against a known value rather than whatever the previous case left.
        p->setValueNotifyingHost (0.3f);
        const auto before = p->convertFrom0to1 (p->getValue());
        const auto read = p->getValueForText (utf8 (c.text));
        // Even a refused text must read back as a finite normalised value; the test expects it to
        // be the parameter's current one.
        ASSERT_TRUE (std::isfinite (read)) << c.id << " \"" << c.text << "\"";
        EXPECT_NEAR (p->convertFrom0to1 (read), std::isnan (c.plain) ? before : c.plain, 1e-6f)
            << c.id << " \"" << c.text << "\"";
    }

    // Switches, choices and the corner count keep JUCE's own readings of their texts.
    const std::pair<const char*, const char*> ownTexts[] = {
        {"l1_fx", "STUTT"}, {"l1_fx", u8"BAKLÄNGES"}, {"l3_on", "On"}, {"l1_on", "Off"}, {"l1_sides", "11"},
        {"takt", "4 takter"},
    };
    for (const auto& [id, text] : ownTexts)
    {
        auto* p = processor.parameterTree.getParameter (id);
        // These parameters are only round-tripped: their text read back and shown again must be
        // the same text.
        EXPECT_EQ (p->getText (p->getValueForText (utf8 (text)), 128), utf8 (text)) << id;
    }
}
