#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include "EditorLayout.h"
#include "EQlabel.h"
#include "Looks.h"
#include "ParameterLinks.h"
#include "ShapePanel.h"
#include "panels/EqualiserPanel.h"
#include "panels/MainPanel.h"
#include "panels/WidthPanel.h"
#include "PluginProcessor.h"

#include <atomic>
#include <functional>
#include <mutex>

/** The plug-in's editor: a resizable window at the face image's fixed aspect ratio, with the controls
    bound to the host parameters and three OpenGL displays behind the face's transparent windows.

    Threads: everything here runs on the message thread except the three renderer callbacks, which
    the framework calls on its render thread. The two threads share only atomics: glClearFrames,
    the published surface size and the processor's meter fields. */
class OrvantisProAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        private juce::Slider::Listener,
                                        private juce::Button::Listener,
                                        public juce::OpenGLRenderer,
                                        public juce::Timer
{
public:
    explicit OrvantisProAudioProcessorEditor (OrvantisProAudioProcessor&);
    ~OrvantisProAudioProcessorEditor() override;

    //==============================================================================
    /** [message thread] Called for every nested child the mouse enters or leaves (the editor
        listens to all of them): the readout and help text of the named child under the mouse. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** [message thread] */
    void paint (juce::Graphics&) override;
    void resized() override;

    /** [render thread] */
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** [message thread] Every 60 ms: parameter changes made on other threads reach the
        controls, then the countdowns and refreshes. */
    void timerCallback() override;

    //==============================================================================
    /** The face's width over its height; the processor's state restores size an open editor by it. */
    float aspectRatio = 0.0f;

    /** [any thread] The context of the three displays; the panels build their programs on it. */
    juce::OpenGLContext& getOpenGLContext() noexcept { return openGLContext; }

private:
    void sliderValueChanged (juce::Slider*) override;

    /** [message thread] A click of the menu button or of a switch, also when a switch's attachment
        passes on a change of its parameter made elsewhere. */
    void buttonClicked (juce::Button*) override;

    /** [message thread] The menu's choice; a null editor (deleted while the menu was open) does nothing. */
    static void menuCallback (int result, OrvantisProAudioProcessorEditor* editor);

    /** [message thread] Open the dialog of the Load or Save command; its choice is read or written
        when it closes. */
    void loadProgram();
    void saveProgram();

    /** [message thread] Sets an image button's three faces (normal, mouse-over with a light
        overlay, pressed or on). */
    static void setButtonImages (juce::ImageButton&, const juce::Image& normal, const juce::Image& down, bool keepProportions);

    void placeChild (juce::Component&, EditorLayout::Child);

    /** [message thread] Shows the value readout of a control just above it; a component without
        one leaves the readout as it is. */
    void setFloater (const juce::Component*);

    /** [message thread] Shows the display type t (a stored parImaging truncated; may exceed 5) in
        the main display and the spectrum panel. */
    void setDisplayType (int t);

    //==============================================================================
    // First, so that they outlive every control drawn with them.
    std::unique_ptr<RotaryTick> rotaryTick;
    std::unique_ptr<RotSelectorTick> rotSelectorTick;
    std::unique_ptr<SliderLookAndFeel> sliderLookAndFeel;

    int backgroundWidth = 0;
    int backgroundHeight = 0;

    juce::Image backgroundImage, toggleOffImage, toggleOnImage, widthThumbImage, gainThumbImage,
        eqGainThumbImage, menuImage, menuDownImage;

    float scale = 1.0f;
    int floaterCountdown = 1;
    int shapePanelCountdown = 1;

    /** Frames in which the renderer clears the whole surface: stored by the message thread,
        counted down by the render thread. */
    std::atomic<int> glClearFrames { 10 };

    /** The editor's size as the render thread reads it (it draws while the message thread may be
        laying the editor out); published by every layout. */
    std::atomic<int> surfaceWidth { 0 }, surfaceHeight { 0 };

    /** Test seam: when set, the render thread calls it at the start (false) and the end (true) of
        every frame pass. Never waited for: a frame that finds it being changed skips it. Declared
        before the context, so that it outlives the render thread. */
    std::function<void (bool frameDrawn)> frameObserver;
    std::mutex frameObserverLock;

    /** [render thread] */
    void observeFrame (bool frameDrawn);

    juce::ImageButton parActive, parInfo;
    SnapSlider parStereoWidth, parGain, parEQGain, parAlgo, parPunch, parSizzle, parShape;

    juce::Label floater;

    std::unique_ptr<MainPanel> mainPanel;
    std::unique_ptr<WidthPanel> widthPanel;
    std::unique_ptr<ShapePanel> shapePanel;
    std::unique_ptr<EqualiserPanel> equaliserPanel;

    EQlabel eqLabel;

    juce::ImageButton parMenuBox;

    juce::PopupMenu mainMenu, imagingMenu;

    juce::OpenGLContext openGLContext;

    /** The controls' links to their parameters; host changes from other threads reach the
        controls on the timer's tick. */
    juce::OwnedArray<SliderLink> sliderAttachments;
    juce::OwnedArray<ButtonLink> buttonAttachments;

    /** The dialog of the latest Load or Save command (each replaces the one before). */
    std::unique_ptr<juce::FileChooser> fileChooser;

    OrvantisProAudioProcessor& audioProcessor;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvantisProAudioProcessorEditor)
};
