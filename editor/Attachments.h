#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The bindings of the editor's controls to their parameters. They do what JUCE's slider, combo-box
// and button attachments do (the same range, texts, gestures and thread hand-over), with one
// difference: a control shows the value its parameter holds, never the value a change announces.
// JUCE announces the value a host sent even when the parameter refused it (a value that is not a
// number), and a JUCE attachment hands that on: a slider given NaN and its value object post the
// change to each other for ever, which hangs the message thread.

// Follows one parameter for one control: each change reaches `show` as the parameter's plain value,
// on the message thread (at once when the change is made there, else through a posted message).
class ParameterFollower : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    ParameterFollower (juce::RangedAudioParameter& parameter, std::function<void (float)> show);
    ~ParameterFollower() override;

    void sendInitialUpdate();

    // Changes from the control, as plain values; the parameter is only set when the value differs.
    void setValueAsCompleteGesture (float plainValue);
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();

    juce::RangedAudioParameter& parameter;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    bool differs (float plainValue, float& normalised) const;

    std::function<void (float)> show;
};

// A slider gets the parameter's range, value-to-text and text-to-value, its default on
// double-click, and a change gesture around each drag.
class SliderAttachment : private juce::Slider::Listener
{
public:
    // Binds nothing when the tree has no parameter with this id.
    SliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Slider& slider);
    ~SliderAttachment() override;

private:
    void show (float plainValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    const std::unique_ptr<ParameterFollower> follower;
    bool ignoreCallbacks = false;
};

// A combo box whose items are the parameter's choices in order (item id = choice index + 1);
// each choice made is one complete gesture.
class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                        juce::ComboBox& comboBox);
    ~ComboBoxAttachment() override;

private:
    void show (float plainValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    const std::unique_ptr<ParameterFollower> follower;
    bool ignoreCallbacks = false;
};

// A toggle button: on at one half or more of the parameter's normalised value; each click is one
// complete gesture.
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void show (float plainValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    const std::unique_ptr<ParameterFollower> follower;
    bool ignoreCallbacks = false;
};
