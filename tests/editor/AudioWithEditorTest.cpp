// The audio path with the editor open on screen: while the displays render and the timer and the
// attachments follow the parameters, the audio thread runs blocks with host automation of every
// parameter and allocates nothing.

#include "AllocationCounter.h"
#include "GLProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

TEST (AudioWithEditorOpen, BlocksWithAutomationOfEveryParameterAllocateNothingWhileTheEditorRenders)
{
    constexpr int blockSize = 512;
    OpenEditor open (true, [] (OrvantisProAudioProcessor& p) {
        p.prepareToPlay (44100.0, blockSize);
        p.setNamedParameter ("numEQ", 8.0f);
    });
    ASSERT_TRUE (waitFrames (*open.editor, 10));   // programs built, textures uploaded, timer running

    auto& parameters = open.processor.getParameters();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::size_t allocations = 0;

    // [audio thread] Everything it needs is made before counting starts.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::mt19937 random (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        AllocationCounter counter;

        while (! stop.load())
        {
            // Every parameter changed inside the callback, as a host's automation does.
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (unit (random));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) i) + 0.2f * (unit (random) - 0.5f));

            open.processor.processBlock (buffer, midi);
            blocks.fetch_add (1);

            // About real time for the host's block, so the message thread keeps up as it would.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        allocations = counter.count();
    });

    // [message thread] Frames and timer ticks while the automation runs: at least 120 frames
    // and 400 blocks (a few seconds).
    const auto framesRendered = waitFrames (*open.editor, 120);
    const auto blocksRun = pumpUntil ([&] { return blocks.load() >= 400; });
    stop.store (true);
    audio.join();

    ASSERT_TRUE (framesRendered);
    ASSERT_TRUE (blocksRun);
    EXPECT_EQ (allocations, 0u) << "over " << blocks.load() << " blocks";
    std::cout << "audio thread with the editor open: " << blocks.load() << " blocks with automation of "
              << parameters.size() << " parameters, " << allocations << " allocations\n";

    // The editor followed: the gain slider shows the parameter's last value once the queue is drained.
    auto* gain = open.processor.valueTreeState.getParameter ("parGain");
    auto* slider = dynamic_cast<juce::Slider*> (open.child ("parGain"));
    ASSERT_NE (slider, nullptr);
    const auto last = (double) gain->convertFrom0to1 (gain->getValue());
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (slider->getValue() - last) < 1.0e-6; }))
        << slider->getValue() << " against " << last;
}

TEST (AudioWithEditorOpen, ChangesFromAnotherThreadReachTheControlsOnTheTimersTick)
{
    OpenEditor open;
    auto& state = open.processor.valueTreeState;
    auto* shape = dynamic_cast<juce::Slider*> (open.child ("parShape"));
    auto* info = dynamic_cast<juce::Button*> (open.child ("parInfo"));
    ASSERT_NE (shape, nullptr);
    ASSERT_NE (info, nullptr);
    const auto shapeBefore = shape->getValue();
    const auto infoBefore = info->getToggleState();
    EditorTestAccess::shapePanel (*open.editor).setVisible (false);

    std::thread ([&] {
        state.getParameter ("parShape")->setValueNotifyingHost (shapeBefore > 0.5 ? 0.1f : 0.9f);
        state.getParameter ("parInfo")->setValueNotifyingHost (infoBefore ? 0.0f : 1.0f);
    }).join();

    // Nothing was posted from the other thread: the controls are as they were until the tick.
    EXPECT_EQ (shape->getValue(), shapeBefore);
    EXPECT_EQ (info->getToggleState(), infoBefore);

    open.editor->timerCallback();
    const auto* shapeParameter = state.getParameter ("parShape");
    EXPECT_DOUBLE_EQ (shape->getValue(), (double) shapeParameter->convertFrom0to1 (shapeParameter->getValue()));
    EXPECT_NE (info->getToggleState(), infoBefore);

    // The controls' other listeners heard it as a change made elsewhere (the Shape preview shows).
    EXPECT_TRUE (EditorTestAccess::shapePanel (*open.editor).isVisible());

    // A change on the message thread reaches the control at once.
    setParameter (open.processor, "parShape", 0.25f);
    EXPECT_DOUBLE_EQ (shape->getValue(), 0.25);
}

TEST (AudioWithEditorOpen, AValueThatIsNotANumberNeverReachesAControl)
{
    // The parameter refuses a NaN and holds an infinity in range; the host's raw value still goes to
    // the parameter's listeners, and the controls show what the parameter holds.
    OpenEditor open;
    auto* gain = dynamic_cast<juce::Slider*> (open.child ("parGain"));
    ASSERT_NE (gain, nullptr);
    auto* parameter = open.processor.valueTreeState.getParameter ("parGain");
    parameter->setValueNotifyingHost (0.25f);
    ASSERT_DOUBLE_EQ (gain->getValue(), 0.25);

    struct Case
    {
        float hostValue;
        double shown;
    };

    for (const auto c : { Case { std::numeric_limits<float>::quiet_NaN(), 0.25 }, Case { std::numeric_limits<float>::infinity(), 1.0 },
                          Case { -std::numeric_limits<float>::infinity(), 0.0 } })
    {
        parameter->setValueNotifyingHost (c.hostValue);   // on the message thread: at once
        EXPECT_DOUBLE_EQ (gain->getValue(), c.shown) << c.hostValue;

        parameter->setValueNotifyingHost (0.25f);
        std::thread ([&] { parameter->setValueNotifyingHost (c.hostValue); }).join();
        open.editor->timerCallback();   // from another thread: on the tick
        EXPECT_DOUBLE_EQ (gain->getValue(), c.shown) << c.hostValue << " from another thread";
        parameter->setValueNotifyingHost (0.25f);
    }
}
