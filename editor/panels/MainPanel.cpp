#include "MainPanel.h"

namespace
{
    constexpr int infoPanelInset = 16;
}

MainPanel::MainPanel (OrvantisProAudioProcessor& p, OrvantisProAudioProcessorEditor& e)
    : audioProcessor (p), editor (e)
{
    addChildComponent (infoPanel);
    infoPanel.setVisible (false);
    infoPanel.setInterceptsMouseClicks (false, false);
}

MainPanel::~MainPanel() = default;

void MainPanel::paint (juce::Graphics&)
{
}

void MainPanel::resized()
{
    // Rectangle::reduced never goes below an empty rectangle.
    infoPanel.setBounds (getLocalBounds().reduced (infoPanelInset));
}
