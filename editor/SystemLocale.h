#pragma once

#include <juce_core/juce_core.h>

// The two questions the editor asks the platform when no language is stored: the language of
// the user's locale, and the user's preferred interface language. Both answers are ISO 639
// codes (with a region where the platform gives one, such as sv-FI), empty when unknown.
namespace SystemLocale
{
// The language code of a POSIX locale name: "sv" for "sv_SE.UTF-8@euro"; empty for the
// C and POSIX locales and for an empty name.
juce::String languageOfLocaleName (const juce::String& localeName);

// The locale's language: LC_ALL, LC_MESSAGES and LANG in that order, the first one set and
// non-empty deciding (on Windows the user's default locale).
juce::String userLocaleLanguage();

// The first entry of GNU's LANGUAGE list, which is how a Linux desktop names the interface
// language (on other platforms JUCE's display language).
juce::String preferredDisplayLanguage();
} // namespace SystemLocale
