#include "PluginEditor.h"

#include "EditorResources.h"
#include "EditorSize.h"
#include "HelpTexts.h"
#include "ProgramMenu.h"

using namespace juce::gl;

namespace
{
    // The knobs turn from 215 to 505 degrees clockwise from twelve o'clock (a sweep of 290 degrees).
    constexpr float knobStartAngle = 3.7524579f;
    constexpr float knobEndAngle = 8.8139124f;

    const juce::Colour buttonOverlayWhenOver { 0x20ffffffu };
    const juce::Colour knobPointerColour { 0xff80c0ffu };
    const juce::Colour linearTrackColour { 0xff000000u };
    const juce::Colour floaterBackground { 0xc0301010u };

    constexpr int minimumSide = 256;   // the smallest width and height the limits allow

    constexpr int timerIntervalMs = 60;
    constexpr int clearFramesAfterConstruction = 10;
    constexpr int clearFramesAfterLayout = 2;

    constexpr int floaterTicks = 100;     // about 6 s of the 60 ms timer
    constexpr int shapePanelTicks = 30;   // about 1.8 s

    juce::Image loadImage (const void* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}

//==============================================================================
OrvantisProAudioProcessorEditor::OrvantisProAudioProcessorEditor (OrvantisProAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    glClearFrames.store (clearFramesAfterConstruction, std::memory_order_relaxed);

    // One context for the three displays, drawn every frame with this editor as its renderer; the
    // framework paints the ordinary components over each frame.
    openGLContext.setContinuousRepainting (true);
    openGLContext.setRenderer (this);
    openGLContext.attachTo (*this);

    shapePanel = std::make_unique<ShapePanel> (audioProcessor);
    widthPanel = std::make_unique<WidthPanel> (audioProcessor, *this);

    rotaryTick = std::make_unique<RotaryTick>();
    rotSelectorTick = std::make_unique<RotSelectorTick>();
    rotaryTick->setColour (juce::Slider::thumbColourId, knobPointerColour);
    sliderLookAndFeel = std::make_unique<SliderLookAndFeel>();
    sliderLookAndFeel->setColour (juce::Slider::backgroundColourId, linearTrackColour);

    backgroundImage = loadImage (BinaryData::background_png, BinaryData::background_pngSize);
    toggleOffImage = loadImage (BinaryData::toggleOff_png, BinaryData::toggleOff_pngSize);
    toggleOnImage = loadImage (BinaryData::toggleOn_png, BinaryData::toggleOn_pngSize);
    widthThumbImage = loadImage (BinaryData::widthThumb_png, BinaryData::widthThumb_pngSize);
    gainThumbImage = loadImage (BinaryData::gainThumb_png, BinaryData::gainThumb_pngSize);
    eqGainThumbImage = loadImage (BinaryData::eqGainThumb_png, BinaryData::eqGainThumb_pngSize);
    menuImage = loadImage (BinaryData::menuButton_png, BinaryData::menuButton_pngSize);
    menuDownImage = loadImage (BinaryData::menuButtonDown_png, BinaryData::menuButtonDown_pngSize);

    // Size: the stored height (or half the face), at the face's ratio, within 256 x 256 and the face.
    // The limits first: setting them fits the current bounds to the constrainer, which would move a
    // height it cannot derive from a width; the size of the sizing rule is within them already.
    backgroundWidth = backgroundImage.getWidth();
    backgroundHeight = backgroundImage.getHeight();
    aspectRatio = (float) backgroundWidth / (float) backgroundHeight;
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setResizeLimits (minimumSide, minimumSide, backgroundWidth, backgroundHeight);

    auto height = audioProcessor.uiHeight.load (std::memory_order_relaxed);

    if (height == 0)
        height = backgroundHeight / 2;

    const auto size = EditorSize::forHeight (height, EditorSize::limitsOf (*getConstrainer()));
    setSize (size.width, size.height);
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
        knob->setLookAndFeel (knob == &parAlgo ? static_cast<juce::LookAndFeel*> (rotSelectorTick.get()) : rotaryTick.get());
        knob->setRotaryParameters (knobStartAngle, knobEndAngle, true);
        addAndMakeVisible (*knob);
        knob->setName (name);
    }

    struct LinearSlider
    {
        SnapSlider* slider;
        const char* name;
        juce::Image* thumb;
        juce::Slider::SliderStyle style;
    };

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
        slider.setLookAndFeel (sliderLookAndFeel.get());
        addAndMakeVisible (slider);
        slider.setName (linear.name);
    }

    mainPanel = std::make_unique<MainPanel> (audioProcessor, *this);
    addAndMakeVisible (*mainPanel);
    mainPanel->setName ("mainPanel");
    const auto displayType = (int) audioProcessor.getNamedParameter ("parImaging");
    mainPanel->displayType.store (displayType, std::memory_order_relaxed);

    equaliserPanel = std::make_unique<EqualiserPanel> (audioProcessor, *this);
    equaliserPanel->displayType.store (displayType, std::memory_order_relaxed);
    equaliserPanel->equaliser->colourIndex = displayType;
    equaliserPanel->equaliser->repaint();

    addAndMakeVisible (*widthPanel);
    widthPanel->setName ("widthPanel");
    addAndMakeVisible (*equaliserPanel);
    equaliserPanel->setName ("equaliserPanel");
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

    addAndMakeVisible (*shapePanel);
    shapePanel->setInterceptsMouseClicks (false, false);
    shapePanel->setVisible (false);

    auto& state = audioProcessor.valueTreeState;
    buttonAttachments.add (new ButtonLink (*state.getParameter ("parActive"), parActive));
    buttonAttachments.add (new ButtonLink (*state.getParameter ("parInfo"), parInfo));

    for (auto [slider, id] : { std::pair { &parAlgo, "parAlgo" }, std::pair { &parPunch, "parPunch" },
                               std::pair { &parSizzle, "parSizzle" }, std::pair { &parShape, "parShape" },
                               std::pair { &parStereoWidth, "parStereoWidth" }, std::pair { &parGain, "parGain" },
                               std::pair { &parEQGain, "parEQGain" } })
        sliderAttachments.add (new SliderLink (*state.getParameter (id), *slider));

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
    shapePanel->setVisible (false);

    const auto height = getHeight();
    scale = (float) getWidth() / (float) backgroundWidth;

    placeChild (parActive, Child::parActive);
    placeChild (parInfo, Child::parInfo);
    placeChild (parAlgo, Child::parAlgo);
    placeChild (parPunch, Child::parPunch);
    placeChild (parSizzle, Child::parSizzle);
    placeChild (parShape, Child::parShape);

    if (sliderLookAndFeel != nullptr)
        sliderLookAndFeel->scale = scale;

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

    // An invisible width strip keeps its bounds.
    if (widthPanel != nullptr && widthPanel->isVisible())
    {
        placeChild (*widthPanel, Child::widthPanel);
        widthPanel->repaint();
    }

    placeChild (*shapePanel, Child::shapePanel);

    if (equaliserPanel != nullptr)
        placeChild (*equaliserPanel, Child::equaliserPanel);

    placeChild (eqLabel, Child::eqLabel);
    eqLabel.scale = scale;

    if (isVisible())
        audioProcessor.uiHeight.store (height, std::memory_order_relaxed);
}

void OrvantisProAudioProcessorEditor::timerCallback()
{
    // Host automation from the audio thread, passed on here rather than posted from there.
    for (auto* link : sliderAttachments)
        link->deliverPending();

    for (auto* link : buttonAttachments)
        link->deliverPending();

    if (floaterCountdown != 0 && --floaterCountdown == 0)
        floater.setVisible (false);

    // A visible preview follows shapeValue on every tick until its countdown runs out.
    if (shapePanelCountdown != 0)
    {
        if (--shapePanelCountdown == 0)
            shapePanel->setVisible (false);
        else
            shapePanel->repaint();
    }

    if (mainPanel->shadersCreated.exchange (false, std::memory_order_relaxed))
        resized();

    // A state or program was loaded: show its display type (the flag is raised after the
    // restored values).
    if (audioProcessor.refreshDisplay.exchange (false, std::memory_order_acquire))
        setDisplayType ((int) audioProcessor.getNamedParameter ("parImaging"));

    // Any restore, the older program record too (which raises no refresh), and host changes: the
    // equaliser shows the parameters' points, unless its own timer or a gesture has done so already.
    equaliserPanel->equaliser->catchUp();
}

void OrvantisProAudioProcessorEditor::setDisplayType (int t)
{
    mainPanel->displayType.store (t, std::memory_order_relaxed);
    equaliserPanel->displayType.store (t, std::memory_order_relaxed);
    equaliserPanel->equaliser->colourIndex = t;
    equaliserPanel->equaliser->repaint();
}

//==============================================================================
void OrvantisProAudioProcessorEditor::mouseEnter (const juce::MouseEvent& e)
{
    const auto* c = e.eventComponent;

    if (c == nullptr || c->getName().isEmpty())
        return;

    setFloater (c);

    auto& info = mainPanel->infoPanel;
    info.infoFont.setHeight (InfoPanel::fontHeightFor ((float) info.getHeight()));
    info.applyFontToAllText (info.infoFont, true);

    // A name without a help text leaves the last one in place.
    if (const auto help = HelpTexts::helpText (c->getName()); help.isNotEmpty())
        info.setText (help, false);

    info.setVisible (audioProcessor.getNamedParameter ("parInfo") > 0.0f);
}

void OrvantisProAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    floater.setVisible (false);
    mainPanel->infoPanel.setVisible (false);
}

void OrvantisProAudioProcessorEditor::setFloater (const juce::Component* c)
{
    const auto name = c->getName();
    const auto plain = audioProcessor.getNamedParameter (name);
    const auto text = HelpTexts::readoutText (name, plain, OrvantisProAudioProcessor::getInternalValue (name, plain));

    if (text.isEmpty())
        return;

    floater.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), HelpTexts::readoutFontHeight (scale), juce::Font::plain));
    floater.setText (text, juce::dontSendNotification);
    floater.setBounds (HelpTexts::readoutBounds (c->getBounds(), text, HelpTexts::readoutOffset (name), scale));
    floater.setVisible (true);
    floaterCountdown = floaterTicks;
}

void OrvantisProAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Whoever moved the Shape knob (the user, the host, a load), the preview shows its curve.
    if (slider == &parShape)
    {
        shapePanel->setVisible (true);
        shapePanelCountdown = shapePanelTicks;
    }

    setFloater (slider);
}

void OrvantisProAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &parMenuBox)
    {
        // Rebuilt at every click, so that the tick shows the look of this moment.
        ProgramMenu::build (mainMenu, imagingMenu, (int) audioProcessor.getNamedParameter ("parImaging"));

        // The callback holds the editor weakly: a menu closed after the editor was deleted does nothing.
        mainMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&parMenuBox),
                                juce::ModalCallbackFunction::forComponent (menuCallback, this));
    }
    else if (button == &parInfo)
    {
        // The switch's attachment has already stored its new state in the parameter.
        mainPanel->infoPanel.setVisible (audioProcessor.getNamedParameter ("parInfo") > 0.0f);
    }

    // The menu button has no readout.
    setFloater (button);
}

void OrvantisProAudioProcessorEditor::menuCallback (int result, OrvantisProAudioProcessorEditor* editor)
{
    if (editor == nullptr)
        return;

    if (result >= ProgramMenu::firstLookId)
    {
        const auto displayType = result - ProgramMenu::firstLookId;
        editor->setDisplayType (displayType);
        editor->audioProcessor.setNamedParameter ("parImaging", (float) displayType);
    }
    else if (result == ProgramMenu::loadProgramId)
    {
        editor->loadProgram();
    }
    else if (result == ProgramMenu::saveProgramId)
    {
        editor->saveProgram();
    }
}

// The editor owns the chooser, so its callback never runs after the editor has gone.
void OrvantisProAudioProcessorEditor::loadProgram()
{
    // A restore raises the processor's refresh flag; the timer then shows the loaded look.
    ProgramMenu::openDialog (fileChooser, ProgramMenu::Dialog::load, [this] (const juce::File& file) {
        ProgramMenu::load (audioProcessor, file);
    });
}

void OrvantisProAudioProcessorEditor::saveProgram()
{
    ProgramMenu::openDialog (fileChooser, ProgramMenu::Dialog::save, [this] (const juce::File& file) {
        const auto result = ProgramMenu::save (audioProcessor, file);

        // Not tied to the editor, which the host may close while the box is still open.
        if (result.failed())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Program",
                                                    result.getErrorMessage());
    });
}

//==============================================================================
void OrvantisProAudioProcessorEditor::newOpenGLContextCreated()
{
    openGLContext.setSwapInterval (1);

    // The panels exist before the context can be created: the editor is not on screen before
    // its constructor has returned.
    mainPanel->createShaders();
    mainPanel->shadersCreated.store (true, std::memory_order_relaxed);

    equaliserPanel->freeAllContextObjects();
    equaliserPanel->createShaders();

    widthPanel->createShaders();
}

void OrvantisProAudioProcessorEditor::observeFrame (bool frameDrawn)
{
    std::unique_lock<std::mutex> lock (frameObserverLock, std::try_to_lock);

    if (lock.owns_lock() && frameObserver)
        frameObserver (frameDrawn);
}

void OrvantisProAudioProcessorEditor::renderOpenGL()
{
    observeFrame (false);

    // Errors are read and dropped, so that none is taken for one of this frame.
    while (glGetError() != GL_NO_ERROR)
    {
    }

    // The test and the count down are one step: a layout that stores a new count in between
    // is not lost.
    auto clearFrames = glClearFrames.load (std::memory_order_relaxed);

    while (clearFrames > 0 && ! glClearFrames.compare_exchange_weak (clearFrames, clearFrames - 1, std::memory_order_relaxed))
    {
    }

    if (clearFrames > 0)
    {
        const auto renderingScale = (float) openGLContext.getRenderingScale();
        glViewport (0, 0, juce::roundToInt ((float) surfaceWidth.load (std::memory_order_relaxed) * renderingScale),
                    juce::roundToInt ((float) surfaceHeight.load (std::memory_order_relaxed) * renderingScale));
        glUseProgram (0);
        juce::OpenGLHelpers::clear (juce::Colours::black);
    }

    const PanelGL::Surface surface { surfaceHeight.load (std::memory_order_relaxed), (float) openGLContext.getRenderingScale() };
    mainPanel->renderFrame (surface);
    equaliserPanel->renderFrame (surface);
    widthPanel->renderFrame (surface);

    observeFrame (true);
}

void OrvantisProAudioProcessorEditor::openGLContextClosing()
{
    mainPanel->openGLContextClosing();
    equaliserPanel->freeAllContextObjects();
    widthPanel->openGLContextClosing();
}

//==============================================================================
juce::AudioProcessorEditor* OrvantisProAudioProcessor::createEditor()
{
    return new OrvantisProAudioProcessorEditor (*this);
}
