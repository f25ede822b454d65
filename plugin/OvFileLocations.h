#pragma once
// Where the plug-in keeps its files.
//
//   per-user folder:     <user application data>/Orvant/<product>/
//                        (preferences, user presets, log)
//   machine-wide folder: <common application data>/Orvant/<product>/
//                        (the "gui" image folder, the user manual)
//
// The machine-wide base can be redirected (tests install images and a manual
// in a temporary folder); the per-user base follows JUCE, which reads HOME.

#include <juce_core/juce_core.h>

// <user application data>/name
juce::File GetUserAppDataFolder(const juce::String& name);
// <common application data>/name
juce::File GetCommonAppDataFolder(const juce::String& name);
// <user application data>/folder/name
juce::File GetUserAppDataFile(const juce::String& name, const juce::String& folder);
// <user application data>/Orvant/name/name Presets.txt
juce::File GetUserPresetsFile(const juce::String& name);
// <common application data>/Orvant/<product>/gui/fileName
juce::File GetGuiFile(const juce::String& fileName);
// The per-user local (not roaming) application-data folder, then "Orvant".
// Where the platform has no such folder, the per-user folder's base.
juce::File GetLocalAppDataFolder();

// The per-user and machine-wide folders of a product.
juce::File GetProductUserFolder(const juce::String& productName);
juce::File GetProductCommonFolder(const juce::String& productName);
// The preferences file: <per-user folder>/<product> Prefs.xml.
juce::File GetPrefsFile(const juce::String& productName);

// Name of the inter-process lock that guards a preferences file: a plain file
// name derived from the file's full path (the same for every library and
// process that opens the same file). JUCE keeps its lock files in a temporary
// folder, by name; a lock named with the path itself would lock the
// preferences file, which JUCE then reads and rewrites under the lock.
juce::String GetPrefsLockName(const juce::File& prefsFile);

// Redirects <common application data> to `folder` (an empty File restores
// JUCE's folder). For tests and installers run from a staging folder.
void SetCommonAppDataOverride(const juce::File& folder);
