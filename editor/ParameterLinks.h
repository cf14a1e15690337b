#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** A control's link to a host parameter, doing what the framework's parameter attachments do
    except on the thread a host automates from. A parameter calls its listeners on the thread that
    changed it; the framework's attachment then posts a message from there, which takes the message
    queue's lock and may grow the queue, on the host's audio thread when the host automates. Here
    that thread only stores the value and raises a flag (two atomics); the message thread passes the
    value on to the control when the editor's timer calls deliverPending(). A change made on the
    message thread itself reaches the control at once, as with the framework's attachments.

    Threads: everything runs on the message thread except parameterValueChanged [any thread]. */
class ParameterLink : private juce::AudioProcessorParameter::Listener
{
public:
    /** setControl receives the parameter's plain value [message thread]. */
    ParameterLink (juce::RangedAudioParameter&, std::function<void (float)> setControl);
    ~ParameterLink() override;

    /** Shows the parameter's present value on the control. */
    void sendInitialUpdate();

    /** Passes a value changed on another thread on to the control, once. */
    void deliverPending();

    /** The control's side: a user's change, with the host told of the gesture around it. Plain
        values; a value equal to the parameter's present one is not sent again. */
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();
    void setValueAsCompleteGesture (float plainValue);

private:
    /** [any thread] */
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    void setIfChanged (float plainValue);

    juce::RangedAudioParameter& parameter;
    std::function<void (float)> setControl;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterLink)
};

/** A slider bound to a parameter: the parameter's range, texts and default on the slider, drags as
    gestures. Host changes reach the slider with a synchronous notification (its other listeners
    hear of them), which the link itself does not send back. [message thread] */
class SliderLink : private juce::Slider::Listener
{
public:
    SliderLink (juce::RangedAudioParameter&, juce::Slider&);
    ~SliderLink() override;

    void deliverPending() { link.deliverPending(); }

private:
    void setValue (float plainValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    ParameterLink link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderLink)
};

/** A toggle button bound to a parameter: on from 0.5; a click is a complete gesture. Host changes
    reach the button with a synchronous notification. [message thread] */
class ButtonLink : private juce::Button::Listener
{
public:
    ButtonLink (juce::RangedAudioParameter&, juce::Button&);
    ~ButtonLink() override;

    void deliverPending() { link.deliverPending(); }

private:
    void setValue (float plainValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterLink link;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonLink)
};
