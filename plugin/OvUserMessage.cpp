#include "plugin/OvUserMessage.h"

#include "editor/OvDialogs.h"
#include "editor/OvEditor.h"
#include "editor/OvWindowFocus.h"

namespace
{
OvUserMessageHook& Hook()
{
    static OvUserMessageHook hook;
    return hook;
}
} // namespace

OvUserMessageHook OvSetUserMessageHook(OvUserMessageHook hook)
{
    OvUserMessageHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

void OvTellUser(OvEditor* editor, const juce::String& title, const juce::String& text)
{
    if (Hook())
    {
        Hook()(OvUserMessage { title, text });
        return;
    }
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || !juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    // Headless (no display): the log line the caller wrote is all there is.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;
    auto dialog = std::make_unique<OvMessageDialog>(title, text);
    // Over what the user is working in: the preset manager, say, or the editor.
    juce::Component* owner = juce::Component::getCurrentlyModalComponent();
    if (owner == nullptr)
        owner = editor;
    OvShowModalOnTop(*dialog, owner);
    dialog->runModalLoop();
}
