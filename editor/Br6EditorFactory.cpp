// The one place that decides which editor the processor opens: the product's
// own window.
#include "editor/Br6Editor.h"
#include "plugin/Br6Processor.h"

juce::AudioProcessorEditor* CreateBr6Editor(Br6Processor& processor)
{
    return new Br6Editor(processor);
}
