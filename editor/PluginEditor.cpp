#include "PluginProcessor.h"

// Temporary: the framework's generic editor stands in until the plug-in's own editor lands.
juce::AudioProcessorEditor* OrvantisProAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
