// Reading and writing the per-user files (preferences, log, user presets)
// safely against whatever a user or another program left at their paths.
//
// Reading opens only a regular file: never a FIFO (which would block an open or
// a read for ever), a device such as /dev/zero (which never ends), a directory
// or a socket. Symbolic links are followed, so a link to a regular file
// elsewhere reads as that file. The read is bounded while it runs; a size asked
// for beforehand is never trusted, since a file can grow or lie about its size.
#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

enum class OvReadStatus
{
    Ok,         // the whole file is in out
    Missing,    // nothing at the path (or a link to nothing)
    NotRegular, // a FIFO, device, directory, socket ...
    Unreadable, // exists, but this process may not open it (permissions, loop of links ...)
    TooLarge,   // longer than maxBytes
    ReadError,  // opened, but reading failed midway
};

// Reads the regular file at file into out (replacing its contents), at most
// maxBytes bytes. On any status but Ok, out is empty and reason holds the
// system's text (strerror) or a short phrase such as "not a regular file";
// on Ok, reason is empty. Never blocks on a FIFO and never reads more than
// maxBytes + 1 bytes.
OvReadStatus OvReadRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out,
                               juce::String& reason);

// A short English name of a status, for log lines and tests ("ok", "missing", ...).
const char* OvReadStatusName(OvReadStatus status);

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
