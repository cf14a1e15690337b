#include "HelpTexts.h"

#include "EditorResources.h"

namespace
{
    const juce::Colour infoBackground { 0xff28282du };
}

InfoPanel::InfoPanel()
    : infoFont (juce::Typeface::createSystemTypefaceFor (EditorResources::futuraMedium_ttf,
                                                         (size_t) EditorResources::futuraMedium_ttfSize))
{
    setPasswordCharacter (0);
    setMultiLine (true, true);
    setReadOnly (true);
    setColour (juce::TextEditor::backgroundColourId, infoBackground);
    setInterceptsMouseClicks (false, false);
}

InfoPanel::~InfoPanel() = default;

float InfoPanel::fontHeightFor (float panelHeight)
{
    return juce::jmax (panelHeight * 0.0485f, 8.0f);
}

void InfoPanel::paint (juce::Graphics& g)
{
    juce::TextEditor::paint (g);
}

void InfoPanel::resized()
{
    infoFont.setHeight (fontHeightFor ((float) getHeight()));
    juce::TextEditor::resized();
}

void InfoPanel::setVisible (bool shouldBeVisible)
{
    const auto visible = shouldBeVisible && ! isEmpty();
    juce::Component::setVisible (visible);
    helpShown.store (visible, std::memory_order_relaxed);
}
