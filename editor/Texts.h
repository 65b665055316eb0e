#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's texts are Swedish in the code; when English is chosen, tr gives each text's
// English form from one fixed table. The language state is process-wide and written only by
// ZorvEditor (when it opens and when the user switches).

// False until the first editor of the process has decided the language; never set back.
extern bool languageResolved;

// The process-wide English flag. Its first value is only a default (the negation of
// systemLanguageIsSwedish); nobody reads it before languageResolved is true.
bool& uiLanguageIsEnglish();

// English is in use: the language is resolved and the flag says English.
bool englishActive();

// Whether the user's system language is Swedish (the locale's ISO 639 code, or failing
// that the preferred display language, starts with "sv").
bool systemLanguageIsSwedish();

// The text to show for a Swedish source text: its English form while English is active and
// the table has one (surrounding blanks kept), otherwise the text itself. The C-string form
// decodes UTF-8; pass literals with å, ä, ö, é or · to it (or to juce::String::fromUTF8),
// never through juce::String's const char* constructor, which reads bytes as ASCII.
juce::String tr (const juce::String& swedish);
juce::String tr (const char* swedishUtf8); // a null pointer is the empty text

// Translates, in place, every button, label, combo box and tooltip at and below root.
void applyTranslation (juce::Component* root);

// Fixed Swedish lists: index = effect number, condition number, preset category.
const juce::StringArray& effectDescriptions();
const juce::StringArray& conditionDescriptions();
const juce::StringArray& presetCategoryHeadings();

// The about card's story, in the order it is told: narrative, club name (accent), narrative,
// product name (accent), narrative. The three narrative runs are keys of the table byte for
// byte (the first ends with a blank; the paragraph breaks are two line feeds inside them);
// the two accent runs have no pair and read the same in both languages.
extern const char* const aboutStoryNarrative1;
extern const char* const aboutStoryClubName;
extern const char* const aboutStoryNarrative2;
extern const char* const aboutStoryProductName;
extern const char* const aboutStoryNarrative3;
