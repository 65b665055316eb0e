#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers as text, the same in every locale. JUCE's own text for a floating-point number follows
// the process's C++ global locale, which a host or another plug-in in it may set to one with a
// decimal comma; a saved state, and the texts a host shows and reads back, must not change with it.
// Nothing here reads or changes the process's locale.
namespace numbertext
{
// `value` with exactly `decimals` decimals (0..20), as "%.*f" writes it in the "C" locale.
juce::String fixed (double value, int decimals);

// `value` as JUCE writes a double property into a value tree's XML in the "C" locale: the same
// digits, trimmed the same way ("0.5", "1.0", "1.0e-6").
juce::String forDocument (double value);

// The one finite number that `text` holds: blanks around it, an optional sign, digits with a
// decimal point or a decimal comma, an optional exponent, then at most `unit` (any case, blanks
// before it allowed) and nothing else. Anything else, or a number too large for a double, is none.
std::optional<double> read (const juce::String& text, const juce::String& unit);
} // namespace numbertext
