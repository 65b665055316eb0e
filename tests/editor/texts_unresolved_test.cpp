// Before the first editor of the process has decided the language, every text stays Swedish,
// whatever the English flag holds. This needs a process in which no editor has opened yet.

#include "EditorTestBed.h"

#include "Texts.h"

using namespace testbed;

TEST (TextsBeforeAnyEditor, EverythingStaysSwedishAndNothingIsAsked)
{
    ASSERT_FALSE (languageResolved);

    // The flag alone does not switch the language on.
    uiLanguageIsEnglish() = true;
    EXPECT_FALSE (englishActive());
    EXPECT_EQ (tr ("SPARA"), "SPARA");
    EXPECT_EQ (tr (juce::String::fromUTF8 ("SKÄR")), juce::String::fromUTF8 ("SKÄR"));

    juce::TextButton button ("SPARA");
    button.setButtonText ("SPARA");
    button.setTooltip (juce::String::fromUTF8 ("Slumpa ett helt nytt läge"));
    applyTranslation (&button);
    EXPECT_EQ (button.getButtonText(), "SPARA");
    EXPECT_EQ (button.getTooltip(), juce::String::fromUTF8 ("Slumpa ett helt nytt läge"));
}
