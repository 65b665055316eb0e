#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The 49 host parameters: their ids, the shared choice lists and the value texts hosts show.
// The creation order is the hosts' parameter order and never changes.

namespace ParamIDs
{
// Suffixes of a shape's nine parameters; the full id is built by shapeParamID.
inline constexpr const char* on = "on";
inline constexpr const char* fx = "fx";
inline constexpr const char* sides = "sides";
inline constexpr const char* rot = "rot";
inline constexpr const char* spin = "spin";
inline constexpr const char* amt = "amt";
inline constexpr const char* tone = "tone";
inline constexpr const char* cond = "cond";
inline constexpr const char* len = "len";

// The thirteen globals.
inline constexpr const char* takt = "takt";
inline constexpr const char* svang = "svang";
inline constexpr const char* kaos = "kaos";
inline constexpr const char* makro = "makro";
inline constexpr const char* linjar = "linjar";
inline constexpr const char* loop = "loop";
inline constexpr const char* dejavu = "dejavu";
inline constexpr const char* fyll = "fyll";
inline constexpr const char* zorvfyll = "zorvfyll";
inline constexpr const char* kspar = "kspar";
inline constexpr const char* pump = "pump";
inline constexpr const char* mix = "mix";
inline constexpr const char* ut = "ut";

inline constexpr int numShapes = 4;
inline constexpr int numParameters = 49;

// A shape's suffixes in creation order.
inline constexpr const char* shapeSuffixes[9] = {on, fx, sides, rot, spin, amt, tone, cond, len};

// The globals in creation order, after the last shape parameter.
inline constexpr const char* globals[13] = {takt, svang,    kaos,  makro, linjar, loop, dejavu,
                                            fyll, zorvfyll, kspar, pump,  mix,    ut};
} // namespace ParamIDs

// "l", shapeIndex + 1, "_", suffix: shape index 0 with "amt" gives "l1_amt". No range check.
juce::String shapeParamID (int shapeIndex, const char* suffix);

// All 49 ids in creation order (the hosts' order). One shared instance.
const juce::StringArray& parameterIDs();

// The shared choice lists; index = the parameter's choice index. One instance each per process.
const juce::StringArray& effectChoices();
const juce::StringArray& conditionChoices();
const juce::StringArray& rateChoices();
const juce::StringArray& loopChoices();
const juce::StringArray& phraseFillChoices();

// Value texts of the float parameters, given the plain value; the length limit is ignored. They
// are the same in every locale.
juce::String percentText (float value, int maximumLength);
juce::String degreesText (float value, int maximumLength);
juce::String spinText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);

// The plain value that a text typed into a host reads as, read the way the texts above show it,
// with or without the unit and with a decimal point or comma: "40%", "40 %" and "40" read as 0.4,
// "90°" as 0.25, "+50" as 0.5, "-6,5 dB" as -6.5. None when the text holds no finite number.
std::optional<double> percentFromText (const juce::String& text);
std::optional<double> degreesFromText (const juce::String& text);
std::optional<double> spinFromText (const juce::String& text);
std::optional<double> decibelsFromText (const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
