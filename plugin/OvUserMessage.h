#pragma once
// Messages for the user about the files the plug-in keeps: a preset that
// could not be saved, a damaged presets file kept aside, an import that was
// not read whole. The editor shows each one in a modal message dialog
// (OvMessageDialog, editor/OvDialogs.h) over its window; it is shown only in
// answer to something the user did, never while a file is locked.
//
// A hook, when set, takes the messages instead of the dialog: tests see them
// there while the real operations run. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class OvEditor;

struct OvUserMessage
{
    juce::String title;
    juce::String text;
};

using OvUserMessageHook = std::function<void(const OvUserMessage&)>;

// Installs (or, with an empty function, removes) the hook; returns the old one.
OvUserMessageHook OvSetUserMessageHook(OvUserMessageHook hook);

// Shows the message to the user of `editor` (modally, until OK), or hands it
// to the hook. Without a display only the caller's log line remains.
void OvTellUser(OvEditor* editor, const juce::String& title, const juce::String& text);
