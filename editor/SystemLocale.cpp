#include "SystemLocale.h"

#include <cstdlib>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace
{
juce::String environmentValue (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
} // namespace

juce::String SystemLocale::languageOfLocaleName (const juce::String& localeName)
{
    const auto language = localeName.initialSectionNotContaining ("_.@");

    if (language == "C" || language == "POSIX")
        return {};

    return language;
}

juce::String SystemLocale::userLocaleLanguage()
{
#if JUCE_WINDOWS
    wchar_t buffer[256] = {};

    if (GetLocaleInfoW (LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, buffer, 255) <= 0)
        return {};

    return juce::String (buffer);
#else
    // The environment is read directly, not through setlocale: the plug-in must not change
    // the host's C locale, and a user's language counts even when its locale data is missing.
    for (const auto* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const auto value = environmentValue (name);

        if (value.isNotEmpty())
            return languageOfLocaleName (value);
    }

    return {};
#endif
}

juce::String SystemLocale::preferredDisplayLanguage()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's display language on Linux is a language name ("Swedish-Sweden") and switches the
    // whole process to the environment's C locale while asking, so it is not used here.
    const auto first = environmentValue ("LANGUAGE").upToFirstOccurrenceOf (":", false, false);

    if (languageOfLocaleName (first).isEmpty())
        return {};

    return first.initialSectionNotContaining (".@").replaceCharacter ('_', '-');
#else
    return juce::SystemStats::getDisplayLanguage();
#endif
}
