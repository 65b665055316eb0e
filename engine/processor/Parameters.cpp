#include "Parameters.h"

#include "NumberText.h"

#include <atomic>
#include <cmath>
#include <type_traits>
#include <utility>

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::StringArray utf8List (std::initializer_list<const char*> texts)
{
    juce::StringArray list;
    for (auto* t : texts)
        list.add (utf8 (t));
    return list;
}

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using StringFromValue = juce::AudioParameterFloatAttributes::StringFromValue;

// A host may hand a parameter a value that is not a number: a broken modulator, a script, a
// damaged automation lane. JUCE's parameters would store it (a choice or an integer as its first
// entry), and from then on the engine, the editor's controls and the saved state would go with it.
// Ours keep the value that stands. Infinities and other values outside 0..1 are JUCE's to clamp,
// as before.
//
// JUCE keeps its parameters' setValue private. A float, choice or integer parameter stores what its
// range makes of the value sent, so its range is the guard: a copy of JUCE's range whose snapping
// turns a value that is not a number into the value that stands, before anything is stored.
float plainValueOf (const juce::AudioParameterFloat& p)
{
    return p.get();
}

float plainValueOf (const juce::AudioParameterChoice& p)
{
    return static_cast<float> (p.getIndex());
}

float plainValueOf (const juce::AudioParameterInt& p)
{
    return static_cast<float> (p.get());
}

template <typename JuceParameter> class KeepingTheValueThatStands : public JuceParameter
{
public:
    template <typename... Arguments>
    explicit KeepingTheValueThatStands (Arguments&&... arguments)
        : JuceParameter (std::forward<Arguments> (arguments)...),
          guarded (keeping (JuceParameter::getNormalisableRange()))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return guarded; }

private:
    // The copy maps as JUCE's range does: a float parameter's by its bounds and skew alone, a
    // choice's or an integer's through JUCE's own functions, which the copy calls. The range never
    // changes, so the bounds handed to these are JUCE's own.
    juce::NormalisableRange<float> keeping (const juce::NormalisableRange<float>& base)
    {
        juce::NormalisableRange<float>::ValueRemapFunction from0To1, to0To1;
        if constexpr (! std::is_same_v<JuceParameter, juce::AudioParameterFloat>)
        {
            from0To1 = [base] (float, float, float normalised) { return base.convertFrom0to1 (normalised); };
            to0To1 = [base] (float, float, float plain) { return base.convertTo0to1 (plain); };
        }
        juce::NormalisableRange<float> range (base.start, base.end, std::move (from0To1), std::move (to0To1),
                                              [this, base] (float, float, float plain) {
                                                  return std::isnan (plain) ? plainValueOf (*this)
                                                                            : base.snapToLegalValue (plain);
                                              });
        range.interval = base.interval;
        range.skew = base.skew;
        range.symmetricSkew = base.symmetricSkew;
        return range;
    }

    const juce::NormalisableRange<float> guarded;
};

// A switch stores the normalised value as it comes, past any range: it puts the value that stood
// back from valueChanged, which JUCE calls right after storing and before any listener hears of
// the change. Stored again, that value is exactly the one before.
class BoolParameter final : public juce::AudioParameterBool
{
public:
    BoolParameter (const juce::String& id, const juce::String& name, bool defaultValue, int version)
        : juce::AudioParameterBool (juce::ParameterID{id, version}, name, defaultValue),
          standing (defaultValue ? 1.0f : 0.0f)
    {
    }

private:
    static float stored (const juce::AudioProcessorParameter& p) { return p.getValue(); }

    void valueChanged (bool) override
    {
        const auto now = stored (*this);
        if (! std::isnan (now))
            standing.store (now, std::memory_order_relaxed);
        else
            static_cast<juce::AudioProcessorParameter&> (*this).setValue (standing.load (std::memory_order_relaxed));
    }

    // JUCE's own texts; a VST3 host keeps the value it sent and asks for the text of that.
    juce::String getText (float normalised, int) const override
    {
        const auto value = std::isnan (normalised) ? standing.load (std::memory_order_relaxed) : normalised;
        return value >= 0.5f ? TRANS ("On") : TRANS ("Off");
    }

    std::atomic<float> standing;
};

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue, int version)
{
    layout.add (std::make_unique<BoolParameter> (id, name, defaultValue, version));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                int defaultIndex, int version)
{
    layout.add (std::make_unique<KeepingTheValueThatStands<juce::AudioParameterChoice>> (juce::ParameterID{id, version},
                                                                                         name, choices, defaultIndex));
}

using ValueFromText = std::optional<double> (*) (const juce::String&);

// A float parameter reads a typed text as its own value text shows it, clamped into its range. A
// text that holds no number gives the value that stands, so a slip of the keyboard moves nothing.
class FloatParameter final : public KeepingTheValueThatStands<juce::AudioParameterFloat>
{
public:
    FloatParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                    float defaultValue, int version, StringFromValue text, ValueFromText reading)
        : KeepingTheValueThatStands (juce::ParameterID{id, version}, name, range, defaultValue,
                                     juce::AudioParameterFloatAttributes()
                                         .withStringFromValueFunction (std::move (text))
                                         .withValueFromStringFunction ([this, reading] (const juce::String& typed)
                                                                       { return valueOf (typed, reading); }))
    {
    }

private:
    float valueOf (const juce::String& typed, ValueFromText reading) const
    {
        const auto value = reading (typed);
        if (! value.has_value())
            return get();
        const auto& range = getNormalisableRange();
        return static_cast<float> (juce::jlimit<double> (range.start, range.end, *value));
    }
};

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
               float defaultValue, int version, StringFromValue text, ValueFromText reading)
{
    layout.add (std::make_unique<FloatParameter> (id, name, range, defaultValue, version, std::move (text), reading));
}

const juce::NormalisableRange<float> unitRange{0.0f, 1.0f, 0.0f, 1.0f};
} // namespace

juce::String shapeParamID (int shapeIndex, const char* suffix)
{
    return "l" + juce::String (shapeIndex + 1) + "_" + suffix;
}

const juce::StringArray& parameterIDs()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (int i = 0; i < ParamIDs::numShapes; ++i)
            for (auto* suffix : ParamIDs::shapeSuffixes)
                list.add (shapeParamID (i, suffix));
        for (auto* id : ParamIDs::globals)
            list.add (id);
        return list;
    }();
    return ids;
}

const juce::StringArray& effectChoices()
{
    static const juce::StringArray list =
        utf8List ({"POP", u8"SKÄR", "STUTT", "KRASCH", "KAM", "TYST", "TEJPSTOPP", u8"BAKLÄNGES", "FRYS"});
    return list;
}

const juce::StringArray& conditionChoices()
{
    static const juce::StringArray list =
        utf8List ({"ALLTID", "1:2", "2:2", "1:4", "2:4", "3:4", "4:4", "FYLL", "EJ FYLL", "GRANNE"});
    return list;
}

const juce::StringArray& rateChoices()
{
    static const juce::StringArray list = utf8List ({"1/2 takt", "1 takt", "2 takter", "4 takter"});
    return list;
}

const juce::StringArray& loopChoices()
{
    static const juce::StringArray list = utf8List ({"LOOP AV", "1 varv", "2 varv", "4 varv", "8 varv", "16 varv"});
    return list;
}

const juce::StringArray& phraseFillChoices()
{
    static const juce::StringArray list =
        utf8List ({"ZORVFYLL AV", "var 2:a takt", "var 4:e takt", "var 8:e takt", "var 16:e takt"});
    return list;
}

// The products are single precision, rounded halves-to-even by roundToInt, as hosts expect to see them.
juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

juce::String degreesText (float value, int)
{
    return juce::String (juce::roundToInt (value * 360.0f)) + utf8 (u8"°");
}

juce::String spinText (float value, int)
{
    return juce::String (value > 0.0f ? "+" : "") + juce::String (juce::roundToInt (value * 100.0f));
}

juce::String decibelText (float value, int)
{
    return numbertext::fixed (value, 1) + " dB";
}

namespace
{
// The number a text shows, in the plain value's own units: a percent is a hundredth.
std::optional<double> plainFromText (const juce::String& text, const juce::String& unit, double shownPerUnit)
{
    const auto number = numbertext::read (text, unit);
    return number ? std::optional<double> (*number / shownPerUnit) : std::nullopt;
}
} // namespace

std::optional<double> percentFromText (const juce::String& text)
{
    return plainFromText (text, "%", 100.0);
}

std::optional<double> degreesFromText (const juce::String& text)
{
    return plainFromText (text, utf8 (u8"°"), 360.0);
}

std::optional<double> spinFromText (const juce::String& text)
{
    return plainFromText (text, {}, 100.0);
}

std::optional<double> decibelsFromText (const juce::String& text)
{
    return plainFromText (text, "dB", 1.0);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    constexpr bool onDefaults[4] = {true, true, false, false};
    constexpr int fxDefaults[4] = {0, 2, 3, 4};
    constexpr int sidesDefaults[4] = {4, 3, 5, 7};

    for (int i = 0; i < ParamIDs::numShapes; ++i)
    {
        const auto id = [i] (const char* suffix) { return shapeParamID (i, suffix); };
        const auto name = [i] (const char* word) { return "Form " + juce::String (i + 1) + " " + word; };

        addBool (layout, id (ParamIDs::on), name ("Pa"), onDefaults[i], 1);
        addChoice (layout, id (ParamIDs::fx), name ("Effekt"), effectChoices(), fxDefaults[i], 1);
        layout.add (std::make_unique<KeepingTheValueThatStands<juce::AudioParameterInt>> (
            juce::ParameterID{id (ParamIDs::sides), 1}, name ("Horn"), 1, 16, sidesDefaults[i]));
        addFloat (layout, id (ParamIDs::rot), name ("Vrid"), unitRange, 0.0f, 1, degreesText, degreesFromText);
        addFloat (layout, id (ParamIDs::spin), name ("Snurr"), {-1.0f, 1.0f, 0.0f, 1.0f}, 0.0f, 1, spinText, spinFromText);
        addFloat (layout, id (ParamIDs::amt), name ("Djup"), unitRange, 0.8f, 1, percentText, percentFromText);
        addFloat (layout, id (ParamIDs::tone), name ("Ton"), unitRange, 0.5f, 1, percentText, percentFromText);
        addChoice (layout, id (ParamIDs::cond), name ("Villkor"), conditionChoices(), 0, 2);
        addFloat (layout, id (ParamIDs::len), name ("Langd"), {0.02f, 1.0f, 0.0f, 0.6f}, 0.35f, 1, percentText, percentFromText);
    }

    addChoice (layout, ParamIDs::takt, "Takt", rateChoices(), 1, 1);
    addFloat (layout, ParamIDs::svang, "Svang", unitRange, 0.0f, 1, percentText, percentFromText);
    addFloat (layout, ParamIDs::kaos, "Kaos", unitRange, 0.0f, 1, percentText, percentFromText);
    addFloat (layout, ParamIDs::makro, "Makro", unitRange, 0.5f, 1, percentText, percentFromText);
    addBool (layout, ParamIDs::linjar, "Linjar", false, 1);
    addChoice (layout, ParamIDs::loop, "Loop", loopChoices(), 2, 2);
    addFloat (layout, ParamIDs::dejavu, "Deja vu", unitRange, 0.0f, 2, percentText, percentFromText);
    addBool (layout, ParamIDs::fyll, "Fyll", false, 2);
    addChoice (layout, ParamIDs::zorvfyll, "Zorvfyll", phraseFillChoices(), 0, 2);
    addBool (layout, ParamIDs::kspar, "Kickspar", false, 2);
    addFloat (layout, ParamIDs::pump, "Pump", unitRange, 0.0f, 2, percentText, percentFromText);
    addFloat (layout, ParamIDs::mix, "Mix", unitRange, 1.0f, 1, percentText, percentFromText);
    addFloat (layout, ParamIDs::ut, "Ut", {-24.0f, 12.0f, 0.0f, 1.0f}, 0.0f, 1, decibelText, decibelsFromText);

    return layout;
}
