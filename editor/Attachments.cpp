/*
 * Binds sliders, combo boxes and buttons to parameters of an AudioProcessorValueTreeState. Each
 * attachment owns a ParameterFollower that listens to the parameter and calls the attachment's
 * show on the message thread. The follower also writes the control's edits back as host-notified
 * values inside change gestures, skipping writes that leave the normalised value unchanged. While
 * show moves the control, ignoreCallbacks is held true, so the control's own callbacks do not
 * write that value back. An unknown id gives a null follower and an unbound control.
 */
#include "Attachments.h"

#include <cmath>

namespace
{
// A follower for the tree's parameter with this id, or none when the tree has no such parameter
// (the control is then bound to nothing, as with JUCE's attachments).
std::unique_ptr<ParameterFollower> followerFor (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                std::function<void (float)> show)
{
    auto* parameter = tree.getParameter (id);
    return parameter != nullptr ? std::make_unique<ParameterFollower> (*parameter, std::move (show)) : nullptr;
}
} // namespace

ParameterFollower::ParameterFollower (juce::RangedAudioParameter& p, std::function<void (float)> showValue)
    : parameter (p), show (std::move (showValue))
{
    // The parameter is held by reference and must outlive the follower; nothing is shown until the
    // owner calls sendInitialUpdate.
    parameter.addListener (this);
}

ParameterFollower::~ParameterFollower()
{
    parameter.removeListener (this);
    // Cancelling after removing the listener drops any update queued from another thread.
    cancelPendingUpdate();
}

void ParameterFollower::sendInitialUpdate()
{
    handleAsyncUpdate();
}

// The announced value is not used: it is what was sent, which the parameter may have refused.
void ParameterFollower::parameterValueChanged (int, float)
{
    // On the message thread the control updates at once and any queued update is dropped as a
    // repeat; other threads queue one, and several changes before it runs collapse into a single
    // read of the latest value.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ParameterFollower::handleAsyncUpdate()
{
    const auto normalised = parameter.getValue();
    // Only in the instant between JUCE's store of a refused value on another thread and the
    // parameter putting the value that stood back; the announcement after it brings that value.
    if (std::isnan (normalised))
        return;
    show (parameter.convertFrom0to1 (normalised));
}

bool ParameterFollower::differs (float plainValue, float& normalised) const
{
    // Exact comparison in normalised form; convertTo0to1 clamps, so plain values beyond the range
    // compare as 0 or 1.
    normalised = parameter.convertTo0to1 (plainValue);
    return parameter.getValue() != normalised;
}

void ParameterFollower::setValueAsCompleteGesture (float plainValue)
{
    float normalised = 0.0f;
    // An unchanged value opens no gesture, so reselecting the current item sends nothing to the
    // host.
    if (! differs (plainValue, normalised))
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void ParameterFollower::beginGesture()
{
    parameter.beginChangeGesture();
}

void ParameterFollower::setValueAsPartOfGesture (float plainValue)
{
    float normalised = 0.0f;
    if (differs (plainValue, normalised))
        parameter.setValueNotifyingHost (normalised);
}

void ParameterFollower::endGesture()
{
    parameter.endChangeGesture();
}

SliderAttachment::SliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                    juce::Slider& s)
    : slider (s), follower (followerFor (tree, parameterID, [this] (float plain) { show (plain); }))
{
    if (follower == nullptr)
        return;
    auto& param = follower->parameter;

    // When the parameter gives NaN for typed text, the slider keeps its current value.
    slider.valueFromTextFunction = [&param, this] (const juce::String& text)
    {
        const auto normalised = param.getValueForText (text);
        return std::isnan (normalised) ? slider.getValue() : static_cast<double> (param.convertFrom0to1 (normalised));
    };
    slider.textFromValueFunction = [&param] (double value)
    { return param.getText (param.convertTo0to1 (static_cast<float> (value)), 0); };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // The slider works in doubles over the parameter's own range, its skew and its steps.
    auto range = param.getNormalisableRange();
    // Each lambda edits its own copy of the range, taking start and end from the slider but
    // keeping the parameter's mapping; mutable permits the writes.
    auto from0To1 = [range] (double start, double end, double normalised) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertFrom0to1 (static_cast<float> (normalised)));
    };
    auto to0To1 = [range] (double start, double end, double plain) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertTo0to1 (static_cast<float> (plain)));
    };
    auto snap = [range] (double start, double end, double plain) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.snapToLegalValue (static_cast<float> (plain)));
    };
    juce::NormalisableRange<double> sliderRange{static_cast<double> (range.start), static_cast<double> (range.end),
                                                std::move (from0To1), std::move (to0To1), std::move (snap)};
    // The constructor that takes functions leaves interval and skew at their defaults, so they are
    // copied across.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The range must be set before the first value is shown, or setValue would clamp it to the
    // slider's old range; the listener comes last so the first value is not written back.
    follower->sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::show (float plainValue)
{
    // The flag stays set through the synchronous notification, so sliderValueChanged sends nothing
    // back.
    const juce::ScopedValueSetter<bool> scope (ignoreCallbacks, true);
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks && follower != nullptr)
        follower->setValueAsPartOfGesture (static_cast<float> (slider.getValue()));
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    if (follower != nullptr)
        follower->beginGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (follower != nullptr)
        follower->endGesture();
}

ComboBoxAttachment::ComboBoxAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                        juce::ComboBox& c)
    : comboBox (c), follower (followerFor (tree, parameterID, [this] (float plain) { show (plain); }))
{
    if (follower == nullptr)
        return;
    follower->sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxAttachment::show (float plainValue)
{
    // Items are spread evenly over 0 to 1: with 5 items, normalised 0.5 gives index 2.
    const auto normalised = follower->parameter.convertTo0to1 (plainValue);
    const auto index = juce::roundToInt (normalised * static_cast<float> (comboBox.getNumItems() - 1));
    if (index == comboBox.getSelectedItemIndex())
        return;
    const juce::ScopedValueSetter<bool> scope (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks || follower == nullptr)
        return;
    const auto items = comboBox.getNumItems();
    const auto selected = static_cast<float> (comboBox.getSelectedItemIndex());
    // The inverse of show: index 3 of 5 gives 0.75; one or no items give 0.
    const auto normalised = items > 1 ? selected / static_cast<float> (items - 1) : 0.0f;
    follower->setValueAsCompleteGesture (follower->parameter.convertFrom0to1 (normalised));
}

ButtonAttachment::ButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                    juce::Button& b)
    : button (b), follower (followerFor (tree, parameterID, [this] (float plain) { show (plain); }))
{
    if (follower == nullptr)
        return;
    follower->sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::show (float plainValue)
{
    const juce::ScopedValueSetter<bool> scope (ignoreCallbacks, true);
    // Any plain value of 0.5 or more shows as on.
    button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks || follower == nullptr)
        return;
    follower->setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
