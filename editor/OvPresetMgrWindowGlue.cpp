// The preset bank's user-preset manager window. It lives with the window in
// the editor library, so the bank's own library needs nothing of the editor.
#include "editor/OvEditor.h"
#include "editor/OvWindowFocus.h"
#include "editor/PresetMgrWindow.h"
#include "fxlib/TextPreset.h"
#include "plugin/OvPluginPresetMgr.h"
#include "plugin/OvPresetMgr.h"

void OvPresetMgr::ShowUserPresetManager()
{
    // The window edits copies; nothing reaches the bank before OK.
    OvPresetList copies = CopyUserPresets();
    juce::Array<TextPreset*> rows;
    for (TextPreset* p : copies)
        rows.add(p);
    copies.Clear(); // the rows now hold them

    // The bank is a member of the editor; a host may close the editor while
    // the window runs its loop, and then nothing of the bank may be touched.
    juce::Component::SafePointer<juce::Component> editor(owner != nullptr ? owner->GetEditor() : nullptr);
    // The file as the copies show it: presets another editor saves while the
    // window is open are kept at OK.
    const OvUserFileSnapshot base = owner != nullptr ? owner->GetSeenFile() : OvUserFileSnapshot();
    const bool hadEditor = editor != nullptr;

    int result = 0;
    juce::Array<TextPreset*> remaining;
    {
        PresetMgrWindow window;
        window.setPresets(rows);
        OvShowWindowOnTop(window, editor.getComponent());
        result = window.runModalLoop();
        // Minimised, not cancelled: the loop goes on until the user ends it.
        while (result == 0 && window.wasMinimisedAway() && (editor != nullptr || !hadEditor))
            result = window.runModalLoop();
        // Deleted rows were freed by the window; the rest are ours again.
        remaining = window.getPresets();
    }

    if (hadEditor && editor == nullptr)
    {
        for (TextPreset* p : remaining)
            TextPresetFree(p);
        return;
    }

    OvPresetList edited;
    for (TextPreset* p : remaining)
        if (!edited.Add(p))
            TextPresetFree(p);
    FinishUserPresetManager(result, edited, &base);
}
