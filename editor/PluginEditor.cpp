#include "PluginEditor.h"

#include "EditorResources.h"

using namespace juce::gl;

namespace
{
    // The knobs turn from 215 to 505 degrees clockwise from twelve o'clock (a sweep of 290 degrees).
    constexpr float knobStartAngle = 3.7524579f;
    constexpr float knobEndAngle = 8.8139124f;

    const juce::Colour buttonOverlayWhenOver { 0x20ffffffu };
    const juce::Colour floaterBackground { 0xc0301010u };

    constexpr int timerIntervalMs = 60;
    constexpr int clearFramesAfterConstruction = 10;
    constexpr int clearFramesAfterLayout = 2;

    juce::Image loadImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}

//==============================================================================
OrvantisProAudioProcessorEditor::OrvantisProAudioProcessorEditor (OrvantisProAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    glClearFrames.store (clearFramesAfterConstruction, std::memory_order_relaxed);

    // One context for the three displays, drawn every frame with this editor as its renderer; the
    // framework paints the ordinary components over each frame.
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGLContext.setContinuousRepainting (true);
    openGLContext.setRenderer (this);
    openGLContext.attachTo (*this);

    backgroundImage = loadImage (BinaryData::background_png, BinaryData::background_pngSize);
    toggleOffImage = loadImage (BinaryData::toggleOff_png, BinaryData::toggleOff_pngSize);
    toggleOnImage = loadImage (BinaryData::toggleOn_png, BinaryData::toggleOn_pngSize);
    widthThumbImage = loadImage (BinaryData::widthThumb_png, BinaryData::widthThumb_pngSize);
    gainThumbImage = loadImage (BinaryData::gainThumb_png, BinaryData::gainThumb_pngSize);
    eqGainThumbImage = loadImage (BinaryData::eqGainThumb_png, BinaryData::eqGainThumb_pngSize);
    menuImage = loadImage (BinaryData::menuButton_png, BinaryData::menuButton_pngSize);
    menuDownImage = loadImage (BinaryData::menuButtonDown_png, BinaryData::menuButtonDown_pngSize);

    // Size: the stored height (or half the face), at the face's ratio, within 256 x 256 and the face.
    backgroundWidth = backgroundImage.getWidth();
    backgroundHeight = backgroundImage.getHeight();
    aspectRatio = (float) backgroundWidth / (float) backgroundHeight;
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    auto height = audioProcessor.uiHeight.load (std::memory_order_relaxed);

    if (height == 0)
        height = backgroundHeight / 2;

    setSize ((int) ((float) height * aspectRatio), height);
    setResizeLimits (256, 256, backgroundWidth, backgroundHeight);
    setResizable (true, true);

    parInfo.addListener (this);
    parActive.addListener (this);

    for (auto* slider : { &parAlgo, &parPunch, &parSizzle, &parShape, &parStereoWidth, &parGain, &parEQGain })
        slider->addListener (this);

    for (auto [button, name] : { std::pair { &parActive, "parActive" }, std::pair { &parInfo, "parInfo" } })
    {
        setButtonImages (*button, toggleOffImage, toggleOnImage, true);
        button->setClickingTogglesState (true);
        button->setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (*button);
        button->setName (name);
    }

    for (auto [knob, name] : { std::pair { &parAlgo, "parAlgo" }, std::pair { &parPunch, "parPunch" },
                               std::pair { &parSizzle, "parSizzle" }, std::pair { &parShape, "parShape" } })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
        addAndMakeVisible (*knob);
        knob->setName (name);
    }

    struct LinearSlider { SnapSlider* slider; const char* name; juce::Image* thumb; juce::Slider::SliderStyle style; };

    for (auto linear : { LinearSlider { &parStereoWidth, "parStereoWidth", &widthThumbImage, juce::Slider::LinearHorizontal },
                         LinearSlider { &parEQGain, "parEQGain", &eqGainThumbImage, juce::Slider::LinearVertical },
                         LinearSlider { &parGain, "parGain", &gainThumbImage, juce::Slider::LinearVertical } })
    {
        auto& slider = *linear.slider;
        slider.thumbImage = linear.thumb;
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setSliderStyle (linear.style);
        slider.setSliderSnapsToMousePosition (false);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5);
        addAndMakeVisible (slider);
        slider.setName (linear.name);
    }

    mainPanel = std::make_unique<MainPanel> (audioProcessor, *this);
    addAndMakeVisible (*mainPanel);
    mainPanel->setName ("mainPanel");
    const auto displayType = (int) audioProcessor.getNamedParameter ("parImaging");
    mainPanel->displayType.store (displayType, std::memory_order_relaxed);

    addAndMakeVisible (eqLabel);

    floater.setColour (juce::Label::backgroundColourId, floaterBackground);
    floater.setJustificationType (juce::Justification::centred);
    floater.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (floater);
    floater.setVisible (false);

    setButtonImages (parMenuBox, menuImage, menuDownImage, false);
    addAndMakeVisible (parMenuBox);
    parMenuBox.setName ("parMenuBox");
    parMenuBox.addListener (this);

    auto& state = audioProcessor.valueTreeState;
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (state, "parActive", parActive));
    buttonAttachments.add (new juce::AudioProcessorValueTreeState::ButtonAttachment (state, "parInfo", parInfo));

    for (auto [slider, id] : { std::pair { &parAlgo, "parAlgo" }, std::pair { &parPunch, "parPunch" },
                               std::pair { &parSizzle, "parSizzle" }, std::pair { &parShape, "parShape" },
                               std::pair { &parStereoWidth, "parStereoWidth" }, std::pair { &parGain, "parGain" },
                               std::pair { &parEQGain, "parEQGain" } })
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (state, id, *slider));

    startTimer (timerIntervalMs);
    addMouseListener (this, true);
    resized();
}

OrvantisProAudioProcessorEditor::~OrvantisProAudioProcessorEditor()
{
    stopTimer();
    audioProcessor.uiHeight.store (getHeight(), std::memory_order_relaxed);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    juce::PopupMenu::dismissAllActiveMenus();

    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);

    // The members go in reverse order: the attachments before their controls, the context (which
    // stops the render thread) before anything the renderer reads.
}

void OrvantisProAudioProcessorEditor::setButtonImages (juce::ImageButton& button, const juce::Image& normal,
                                                       const juce::Image& down, bool keepProportions)
{
    button.setImages (true, true, keepProportions,
                      normal, 1.0f, juce::Colours::transparentBlack,
                      normal, 1.0f, buttonOverlayWhenOver,
                      down, 1.0f, juce::Colours::transparentBlack,
                      0.0f);
}

//==============================================================================
void OrvantisProAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat());
}

void OrvantisProAudioProcessorEditor::placeChild (juce::Component& child, EditorLayout::Child which)
{
    child.setBounds (EditorLayout::bounds (which, scale));
}

void OrvantisProAudioProcessorEditor::resized()
{
    using Child = EditorLayout::Child;

    glClearFrames.store (clearFramesAfterLayout, std::memory_order_relaxed);
    surfaceWidth.store (getWidth(), std::memory_order_relaxed);
    surfaceHeight.store (getHeight(), std::memory_order_relaxed);

    floater.setVisible (false);

    const auto height = getHeight();
    scale = (float) getWidth() / (float) backgroundWidth;

    placeChild (parActive, Child::parActive);
    placeChild (parInfo, Child::parInfo);
    placeChild (parAlgo, Child::parAlgo);
    placeChild (parPunch, Child::parPunch);
    placeChild (parSizzle, Child::parSizzle);
    placeChild (parShape, Child::parShape);

    for (auto [slider, which] : { std::pair { &parStereoWidth, Child::parStereoWidth }, std::pair { &parGain, Child::parGain },
                                  std::pair { &parEQGain, Child::parEQGain } })
    {
        placeChild (*slider, which);
        // The track depends on the thumb's size at this scale even when the bounds did not change.
        slider->Slider::resized();
        slider->repaint();
    }

    placeChild (parMenuBox, Child::parMenuBox);

    if (mainPanel != nullptr)
        placeChild (*mainPanel, Child::mainPanel);

    placeChild (eqLabel, Child::eqLabel);
    eqLabel.scale = scale;

    if (isVisible())
        audioProcessor.uiHeight.store (height, std::memory_order_relaxed);
}

void OrvantisProAudioProcessorEditor::timerCallback()
{
    if (floaterCountdown != 0 && --floaterCountdown == 0)
        floater.setVisible (false);

    if (mainPanel->shadersCreated.exchange (false, std::memory_order_relaxed))
        resized();

    // A state or program was loaded: show its display type.
    if (audioProcessor.refreshDisplay.exchange (false, std::memory_order_relaxed))
        setDisplayType ((int) audioProcessor.getNamedParameter ("parImaging"));
}

void OrvantisProAudioProcessorEditor::setDisplayType (int t)
{
    mainPanel->displayType.store (t, std::memory_order_relaxed);
}

//==============================================================================
void OrvantisProAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
}

void OrvantisProAudioProcessorEditor::buttonClicked (juce::Button*)
{
}

//==============================================================================
void OrvantisProAudioProcessorEditor::newOpenGLContextCreated()
{
    openGLContext.setSwapInterval (1);
}

void OrvantisProAudioProcessorEditor::renderOpenGL()
{
    // Errors are read and dropped, so that none is taken for one of this frame.
    while (glGetError() != GL_NO_ERROR)
    {
    }

    if (glClearFrames.load (std::memory_order_relaxed) != 0)
    {
        glClearFrames.fetch_sub (1, std::memory_order_relaxed);

        const auto renderingScale = (float) openGLContext.getRenderingScale();
        glViewport (0, 0, juce::roundToInt ((float) surfaceWidth.load (std::memory_order_relaxed) * renderingScale),
                    juce::roundToInt ((float) surfaceHeight.load (std::memory_order_relaxed) * renderingScale));
        glUseProgram (0);
        juce::OpenGLHelpers::clear (juce::Colours::black);
    }
}

void OrvantisProAudioProcessorEditor::openGLContextClosing()
{
}

//==============================================================================
juce::AudioProcessorEditor* OrvantisProAudioProcessor::createEditor()
{
    return new OrvantisProAudioProcessorEditor (*this);
}
