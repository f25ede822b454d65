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

// What OvSetAsideUnreadablePrefs found and did.
struct OvPrefsCheck
{
    enum Outcome
    {
        Readable, // absent, or a regular file JUCE may load: left as it is
        SetAside, // damaged or not a file: kept as `keptAs`, an empty file in its place
        Unusable, // damaged or not a file, and it could not be moved aside: it must
                  // not be loaded (it could block or never end) nor replaced
    };
    Outcome outcome = Readable;
    juce::File keptAs; // with SetAside
    juce::String why;  // with SetAside and Unusable: what was wrong with it
};

// Checks the preferences file before JUCE opens it, and moves it aside when
// JUCE must not read it: bytes it cannot read safely (see above), more than
// 1 MiB, a file this process may not read, or anything that is not a regular
// file (a FIFO would block the host as it creates the plug-in, a link to a
// device such as /dev/zero would be read until memory runs out, a folder in
// the way would stop every save). The file is read only as a regular file,
// opened without blocking and read no further than the limit.
//
// The file is kept under "<name> damaged.xml", or the next free variant of that
// name ("<name> damaged2.xml" ...), never replacing anything there; a FIFO, a
// link or a folder is moved as it is. An empty file is left in its place. A
// damaged regular file that cannot be moved (the folder refuses it) is copied
// from the bytes read and then emptied.
OvPrefsCheck OvSetAsideUnreadablePrefs(const juce::File& prefsFile);
