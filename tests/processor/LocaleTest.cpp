#include "CommaLocales.h"
#include "NumberText.h"
#include "ParameterReads.h"
#include "StateBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// A host or another plug-in may set the process's locales to ones with a decimal comma. The state
// a host saves, the texts it shows and the values it reads back from typed text must stay the
// same as in the "C" locale.
namespace localeTest
{
using namespace commalocales;
using namespace stateblocks;

// Fractional values everywhere, three scene slots that differ from the live values and from each
// other, and a preset index.
void fillWithFractions (ZorvProcessor& p)
{
    std::mt19937 random (2024);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto scramble = [&]
    {
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (unit (random));
    };
    for (int slot : {0, 3, 7})
    {
        scramble();
        p.saveScene (slot);
    }
    scramble();
    p.setParameterPlain ("ut", -1.7f);
    p.currentPreset.store (-1);
}

void expectSameState (ZorvProcessor& actual, ZorvProcessor& expected)
{
    for (const auto& id : parameterIDs())
        EXPECT_EQ (raw (actual, id), raw (expected, id)) << id;
    EXPECT_EQ (actual.currentPreset.load(), expected.currentPreset.load());
    for (int s = 0; s < ZorvProcessor::numSceneSlots; ++s)
    {
        const auto a = actual.sceneEntries (s);
        const auto e = expected.sceneEntries (s);
        ASSERT_EQ (a.size(), e.size()) << "slot " << s;
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (a[i].parameterId, e[i].parameterId);
            EXPECT_EQ (a[i].value, e[i].value) << "slot " << s << ", " << a[i].parameterId;
        }
    }
}

// What one step of a parameter's text is worth in its plain value; 0 for the stepped parameters,
// which read back exactly.
float textStep (const juce::RangedAudioParameter& p)
{
    if (dynamic_cast<const juce::AudioParameterFloat*> (&p) == nullptr)
        return 0.0f;
    if (p.paramID == "ut")
        return 0.1f;
    if (p.paramID.endsWith ("_rot"))
        return 1.0f / 360.0f;
    return 0.01f; // percents and the spin
}

// Every parameter's text at a grid of values, in host order.
juce::StringArray textsOfTheGrid (ZorvProcessor& p)
{
    juce::StringArray texts;
    for (auto* param : p.getParameters())
        for (int g = 0; g <= 200; ++g)
            texts.add (param->getText (static_cast<float> (g) / 200.0f, 128));
    return texts;
}

// Every parameter's text at a grid of values, typed back in, lands within one step of the value
// shown; a switch, a choice and the corner count land on it exactly.
void expectTextsReadBackWithinAStep (ZorvProcessor& processor)
{
    for (auto* param : processor.getParameters())
    {
        auto& p = dynamic_cast<juce::RangedAudioParameter&> (*param);
        const auto step = textStep (p);
        for (int g = 0; g <= 200; ++g)
        {
            const auto shown = static_cast<float> (g) / 200.0f;
            const auto text = p.getText (shown, 128);
            const auto read = p.getValueForText (text);
            ASSERT_TRUE (std::isfinite (read)) << p.paramID << " \"" << text << "\"";
            const auto plainShown = p.convertFrom0to1 (shown);
            const auto plainRead = p.convertFrom0to1 (read);
            const bool lands = step == 0.0f ? plainRead == plainShown
                                            : std::abs (plainRead - plainShown) <= step + 1e-5f;
            if (! lands)
            {
                ADD_FAILURE() << p.paramID << " \"" << text << "\" shows " << plainShown << ", reads back as "
                              << plainRead;
                break; // the first value of a parameter that misses says enough
            }
        }
    }
}

class UnderACommaLocale : public ::testing::TestWithParam<Row>
{
};

TEST_P (UnderACommaLocale, TheStateIsTheBlockWrittenUnderC)
{
    ZorvProcessor original;
    fillWithFractions (original);
    const auto underC = stateOf (original);

    ScopedLocale locale (GetParam());
    // The row does what a host's locale does to JUCE's own number texts.
    ASSERT_EQ (juce::String (0.5, 1), "0,5");

    EXPECT_EQ (stateOf (original), underC);

    ZorvProcessor restored;
    load (restored, stateOf (original));
    expectSameState (restored, original);
    EXPECT_EQ (stateOf (restored), underC);

    ZorvProcessor fromC;
    load (fromC, underC);
    expectSameState (fromC, original);
}

TEST_P (UnderACommaLocale, TextsAreTheOnesShownUnderCAndReadBackWithinAStep)
{
    ZorvProcessor processor;
    const auto underC = textsOfTheGrid (processor);
    expectTextsReadBackWithinAStep (processor);

    ScopedLocale locale (GetParam());
    ASSERT_EQ (juce::String (0.5, 1), "0,5");

    EXPECT_EQ (decibelText (-1.7f, 8), "-1.7 dB");
    EXPECT_EQ (textsOfTheGrid (processor), underC);

    expectTextsReadBackWithinAStep (processor);
}

INSTANTIATE_TEST_SUITE_P (Locales, UnderACommaLocale, ::testing::ValuesIn (rows),
                          [] (const ::testing::TestParamInfo<Row>& row) { return std::string (row.param.name); });

// The document's numbers are JUCE's own text for them in the "C" locale, to the byte, so a state
// written today is the block written before.
TEST (NumberText, DocumentNumbersAreJucesTextsInTheCLocale)
{
    std::vector<double> values = {0.0,   -0.0,   1.0,    -1.0,   0.5,     0.1,    0.25,    1.0e-5, -1.0e-5,
                                  1.1e-5, 9.9e-6, 1.0e6,  -1.0e6, 999999.5, 1.0e-4, 1.0e-3, 0.01,    12.0,
                                  -24.0,  16.0,   33.0,   1.0e20, 1.0e-20, 123.456, 1234.5, 12345.6, 123456.7};
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent (-9, 9);
    for (int i = 0; i < 20000; ++i)
    {
        const auto f = unit (random); // the parameters' floats, as the tree keeps them
        values.push_back (static_cast<double> (f));
        values.push_back (static_cast<double> (f * 36.0f - 24.0f));
        values.push_back ((unit (random) - 0.5) * std::pow (10.0, exponent (random)));
    }
    for (const auto v : values)
        ASSERT_EQ (numbertext::forDocument (v), juce::var (v).toString()) << v;

    for (const auto v : {-24.0f, -1.7f, -0.05f, -0.04f, 0.0f, 0.05f, 0.15f, 0.25f, 11.95f, 12.0f})
        EXPECT_EQ (numbertext::fixed (v, 1), juce::String (v, 1)) << v;
}
} // namespace localeTest
