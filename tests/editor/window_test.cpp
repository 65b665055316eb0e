// The editor window: size, the language button's place, look and order, the posted rebuild.

#include "EditorTestBed.h"

#include "Palette.h"
#include "Texts.h"
#include "ZorvContent.h"

using namespace testbed;

namespace
{
// In editor coordinates the button spans x 278 to 316 and y 12 to 26.
const juce::Rectangle<int> languageButtonBounds{278, 12, 38, 14};

// Returns the first Knapp found under the editor. The tests treat null as "not found".
sprak::Knapp* languageButtonOf (ZorvEditor& editor)
{
    return findFirst<sprak::Knapp> (editor);
}

ZorvContent* contentOf (ZorvEditor& editor)
{
    return findFirst<ZorvContent> (editor);
}

// The lit and the dim half of the button: each half holds text pixels of exactly one colour.
void expectLitHalf (const juce::Image& image, bool englishLit)
{
    // The left box spans x 280 to 295 and the right box x 299 to 314, both over y 14 to 24. The 4
    // px gap between them leaves out the middle of the button.
    const juce::Rectangle<int> left{languageButtonBounds.getX() + 2, languageButtonBounds.getY() + 2, 15, 10};
    const juce::Rectangle<int> right{languageButtonBounds.getX() + 21, languageButtonBounds.getY() + 2, 15, 10};
    const auto& lit = englishLit ? right : left;
    const auto& unlit = englishLit ? left : right;

    EXPECT_GT (countPixels (image, lit, Palette::accent, 6), 6);
    EXPECT_EQ (countPixels (image, lit, Palette::dim, 6), 0);
    EXPECT_GT (countPixels (image, unlit, Palette::dim, 6), 6);
    // The wider tolerance of 40 on the dim half rejects even near-accent pixels.
    EXPECT_EQ (countPixels (image, unlit, Palette::accent, 40), 0);
}

class EditorWindow : public ::testing::Test
{
protected:
    // The language is stored before the editor is made, because the editor decides its language
    // when it opens.
    void openIn (const juce::String& stored)
    {
        user.storeLanguage (stored);
        editor = makeEditor (*processor);
        ASSERT_NE (editor, nullptr);
    }

    ScopedUser user;
    std::unique_ptr<ZorvProcessor> processor = makeProcessor();
    std::unique_ptr<ZorvEditor> editor;

    // Pumping after destroying the editor lets any message it posted run while the processor still
    // exists.
    void TearDown() override
    {
        editor.reset();
        pumpMessages();
    }
};
} // namespace

// The editor and the content panel must both use ArmLnF, and the panel must fill the editor
// exactly.
TEST_F (EditorWindow, HostGetsAFixedSizeEditorWithTheLookAndFeelInstalled)
{
    ASSERT_TRUE (processor->hasEditor());
    openIn ("sv");

    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 790);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (processor->getActiveEditor(), editor.get());
    EXPECT_NE (dynamic_cast<ArmLnF*> (&editor->getLookAndFeel()), nullptr);

    auto* content = contentOf (*editor);
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 1120, 790));
    EXPECT_NE (dynamic_cast<ArmLnF*> (&content->getLookAndFeel()), nullptr);
}

TEST_F (EditorWindow, LanguageButtonSitsInFrontInTheHeaderAndTakesTheClick)
{
    openIn ("sv");
    auto* button = languageButtonOf (*editor);
    ASSERT_NE (button, nullptr);

    EXPECT_EQ (button->getBounds(), languageButtonBounds);
    // As the last child, the button is painted in front of the panel and is found first by
    // hit-testing.
    EXPECT_EQ (editor->getChildren().getLast(), button);
    EXPECT_EQ (button->getButtonText(), "SV | EN");
    EXPECT_EQ (button->getTooltip(), "Svenska / English");
    EXPECT_FALSE (button->getClickingTogglesState());
    editor->setVisible (true); // as a host shows it; hit-testing skips hidden components
    EXPECT_EQ (editor->getComponentAt (languageButtonBounds.getCentre()), button);

    // The button lies inside the title block, whose click opens the about card: being in front,
    // the button gets the click.
    auto* content = contentOf (*editor);
    ASSERT_NE (content, nullptr);
    // The button lies inside the title block, which opens the about card. Only its place in front
    // sends the click to the button.
    EXPECT_TRUE (content->titleRect.contains (languageButtonBounds))
        << content->titleRect.toString() << " " << content->getBounds().toString();
}

TEST_F (EditorWindow, LanguageButtonLightsTheLanguageInUse)
{
    for (const auto english : {false, true})
    {
        SCOPED_TRACE (english ? "English" : "Swedish");
        openIn (english ? "en" : "sv");
        EXPECT_EQ (englishActive(), english);

        const auto image = render (*editor);
        saveImage (image, english ? "editor-english" : "editor-swedish");
        saveImage (render (*languageButtonOf (*editor)), english ? "language-button-en" : "language-button-sv");

        expectLitHalf (image, english);

        // The outline, 1 px inside the button's rectangle (not hovered): Palette::outline.
        EXPECT_TRUE (
            pixelIs (image, languageButtonBounds.getCentreX(), languageButtonBounds.getY(), Palette::outline, 24));
        // Each editor is destroyed before the next openIn, so the processor never has two editors
        // at once.
        editor.reset();
    }
}

TEST_F (EditorWindow, LanguageButtonHoverOutlineIsTheActiveColourAt70Percent)
{
    openIn ("sv");
    auto* button = languageButtonOf (*editor);
    ASSERT_NE (button, nullptr);

    button->setState (juce::Button::buttonOver);
    const auto hovered = render (*button);
    saveImage (hovered, "language-button-hover");

    // The top edge of the outline: a 1 px line centred on y 0.5 covers pixel row 0 exactly.
    EXPECT_EQ (Palette::accent.withAlpha (0.7f).getAlpha(), 178);
    EXPECT_TRUE (pixelIs (hovered, 19, 0, Palette::accent.withAlpha ((juce::uint8)178), 3));

    button->setState (juce::Button::buttonNormal);
    EXPECT_TRUE (pixelIs (render (*button), 19, 0, Palette::outline, 3));
}

TEST_F (EditorWindow, ToggleRebuildsThePanelAfterTheClickAndKeepsTheButtonInFront)
{
    openIn ("sv");
    auto* button = languageButtonOf (*editor);
    auto* firstPanel = contentOf (*editor);
    ASSERT_NE (button, nullptr);
    ASSERT_NE (firstPanel, nullptr);

    juce::Component::SafePointer<juce::Component> oldPanel (firstPanel);
    // The click only posts the rebuild. The panel is replaced when the message queue runs.
    button->triggerClick();
    pumpMessages();

    EXPECT_TRUE (englishActive());
    EXPECT_EQ (user.storedLanguage(), "en");
    // The SafePointer becomes null once the old panel has been deleted.
    EXPECT_EQ (oldPanel.getComponent(), nullptr); // the old panel is gone, a new one stands
    auto* newPanel = contentOf (*editor);
    ASSERT_NE (newPanel, nullptr);
    EXPECT_EQ (newPanel->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (editor->getChildren().getLast(), button);
    EXPECT_EQ (button->getBounds(), languageButtonBounds);
    // Exactly two children remain: the new panel and the button.
    EXPECT_EQ (editor->getNumChildComponents(), 2);

    // The new panel is translated: the save button reads SAVE.
    bool sawSave = false;
    for (auto* textButton : findAll<juce::TextButton> (*newPanel))
        sawSave = sawSave || textButton->getButtonText() == "SAVE";
    EXPECT_TRUE (sawSave);

    const auto image = render (*editor);
    saveImage (image, "editor-after-toggle");
    expectLitHalf (image, true);
}

TEST_F (EditorWindow, ShownOnTheDesktopThePeerHasTheFixedSize)
{
    openIn ("sv");
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages();

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_EQ (peer->getBounds().getWidth(), 1120);
    EXPECT_EQ (peer->getBounds().getHeight(), 790);
    // (5, 780) lies near the bottom-left corner and must show plain background.
    EXPECT_TRUE (pixelIs (render (*editor), 5, 780, Palette::background));
    // The editor is taken off the desktop before the fixture destroys it.
    editor->removeFromDesktop();
}
