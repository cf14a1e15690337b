/*
 * Binds sliders and toggle buttons to host parameters in both directions. A ParameterLink listens
 * to its parameter: a change arriving on the message thread goes straight to the control's setter,
 * while one from any other thread only stores the value and raises a flag, which deliverPending
 * later consumes on the message thread. User changes travel the other way through the gesture
 * methods, which write to the parameter only when the normalised value differs. SliderLink and
 * ButtonLink each own a ParameterLink and set ignoreCallbacks while pushing a parameter value into
 * their control, so their own listener does not send that value back as a user change.
 */
#include "ParameterLinks.h"

#include <cmath>

ParameterLink::ParameterLink (juce::RangedAudioParameter& p, std::function<void (float)> setter)
    : parameter (p), setControl (std::move (setter))
{
    parameter.addListener (this);
}

ParameterLink::~ParameterLink()
{
    parameter.removeListener (this);
}

void ParameterLink::sendInitialUpdate()
{
    // The index argument is ignored; on the message thread this sets the control at once from the
    // current normalised value.
    parameterValueChanged ({}, parameter.getValue());
}

void ParameterLink::parameterValueChanged (int, float hostValue)
{
    // A host's value reaches the listeners as it was sent, even one the parameter refused (not a
    // number) or held in range (an infinity): the control shows what the parameter holds.
    const auto newValue = std::isfinite (hostValue) ? hostValue : parameter.getValue();
    lastValue.store (newValue, std::memory_order_relaxed);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // lastValue already holds this value, so a flag raised earlier would only deliver it
        // again.
        pending.store (false, std::memory_order_relaxed);
        setControl (parameter.convertFrom0to1 (newValue));
    }
    else
    {
        // The value first, then the flag: the message thread that sees the flag reads this value
        // or a later one.
        pending.store (true, std::memory_order_release);
    }
}

void ParameterLink::deliverPending()
{
    if (pending.exchange (false, std::memory_order_acquire))
        setControl (parameter.convertFrom0to1 (lastValue.load (std::memory_order_relaxed)));
}

void ParameterLink::beginGesture()
{
    parameter.beginChangeGesture();
}

void ParameterLink::setValueAsPartOfGesture (float plainValue)
{
    setIfChanged (plainValue);
}

void ParameterLink::endGesture()
{
    parameter.endChangeGesture();
}

void ParameterLink::setValueAsCompleteGesture (float plainValue)
{
    // A click that leaves the parameter unchanged sends the host no begin and end gesture pair.
    if (parameter.getValue() == parameter.convertTo0to1 (plainValue))
        return;

    beginGesture();
    setIfChanged (plainValue);
    endGesture();
}

void ParameterLink::setIfChanged (float plainValue)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);

    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

//==============================================================================
SliderLink::SliderLink (juce::RangedAudioParameter& parameter, juce::Slider& s)
    : slider (s), link (parameter, [this] (float v) { setValue (v); })
{
    // Typed text and displayed text both go through the parameter's own conversions, with the
    // slider's plain values normalised on the way in and out.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text) {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };
    slider.textFromValueFunction = [&parameter] (double value) {
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The parameter's own mapping, over whatever range the slider is given.
    const auto range = parameter.getNormalisableRange();
    // Copies the parameter's range, including its mapping functions, and replaces only the ends,
    // so the slider's lambdas map over whatever start and end the slider passes.
    const auto withBounds = [range] (double start, double end) {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };

    juce::NormalisableRange<double> sliderRange { (double) range.start, (double) range.end,
                                                  [withBounds] (double start, double end, double normalised) { return (double) withBounds (start, end).convertFrom0to1 ((float) normalised); },
                                                  [withBounds] (double start, double end, double plain) { return (double) withBounds (start, end).convertTo0to1 ((float) plain); },
                                                  [withBounds] (double start, double end, double plain) { return (double) withBounds (start, end).snapToLegalValue ((float) plain); } };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // Runs before this listener is added and with ignoreCallbacks set inside setValue, so the
    // initial value is never written back.
    link.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderLink::~SliderLink()
{
    slider.removeListener (this);
}

void SliderLink::setValue (float plainValue)
{
    // The synchronous notification runs every slider listener, this one included, inside setValue
    // while the flag is true, so a host change is not echoed back to the parameter.
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void SliderLink::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        link.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ButtonLink::ButtonLink (juce::RangedAudioParameter& parameter, juce::Button& b)
    : button (b), link (parameter, [this] (float v) { setValue (v); })
{
    link.sendInitialUpdate();
    button.addListener (this);
}

ButtonLink::~ButtonLink()
{
    button.removeListener (this);
}

void ButtonLink::setValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    // For example, a plain value of 0.4 shows the button off, while 0.5 and above show it on.
    button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonLink::buttonClicked (juce::Button*)
{
    // The toggle state maps to 1 or 0; ignoreCallbacks screens out the notification that setValue
    // itself triggers.
    if (! ignoreCallbacks)
        link.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
