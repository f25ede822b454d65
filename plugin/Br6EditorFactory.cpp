// The one place that decides which editor the processor opens. Until the
// product's own window is built, JUCE's generic editor lists the parameters.
#include "plugin/Br6Processor.h"

juce::AudioProcessorEditor* CreateBr6Editor(Br6Processor& processor)
{
    return new juce::GenericAudioProcessorEditor(processor);
}
