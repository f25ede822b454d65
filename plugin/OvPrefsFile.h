#pragma once
// Guarding the preferences file before JUCE reads it.
//
// JUCE's XML reader reads beyond the end of its buffer when the text is not
// valid UTF-8, and loops for ever on some malformed markup (a damaged or
// foreign file would hang the host as it loads the plug-in). Such a file is
// never handed to it: it is moved aside, under a name that says so, and the
// processor starts from an empty preferences file. Nothing of the user's file
// is lost; the next save writes a fresh one.

#include <juce_core/juce_core.h>

// True when the bytes may be given to juce::PropertiesFile: one of JUCE's two
// binary property formats, or valid UTF-8 text that is empty or well-formed
// XML of the plain kind a preferences file holds (declaration, comments,
// elements, quoted attributes, text and character references), and not larger
// than any preferences file can be (1 MiB).
bool OvPrefsBytesAreReadable(const void* data, size_t size);

// Moves an unreadable preferences file aside (as "<name> damaged.xml", or the
// next free variant of that name) and leaves an empty file in its place.
// Returns the file it was kept as, or a default File when the file was
// readable or absent. A file that cannot be moved is copied and emptied.
juce::File OvSetAsideUnreadablePrefs(const juce::File& prefsFile);
