#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>

/** A listener that is told of every write of the parameters it is added to, on the writing thread.

    The value tree state's own listener call is skipped when a parameter's value equals the one it
    announced last; with two writers of one parameter the last write may then announce nothing,
    while what was derived from the other writer's value stays. Whatever is derived from
    parameters and must follow every write listens here instead and reads the parameters itself.

    [any thread] onWrite runs inside the parameter's listener call, on whichever thread wrote,
    the audio thread included. */
class ParameterWriteWatcher final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWriteWatcher (std::function<void()> onWriteToCall) : onWrite (std::move (onWriteToCall)) {}

    void parameterValueChanged (int, float) override { onWrite(); }
    void parameterGestureChanged (int, bool) override {}

private:
    const std::function<void()> onWrite;
};
