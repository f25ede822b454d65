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
//
// A file is replaced, never rewritten in place: the bytes go to a temporary
// file of our own beside it (".<name>.ovtmp-<pid>-<random>"), which is synced
// and then renamed over it, so a full disk, a killed save or a power cut
// leaves either the old file or the new one, whole. A symbolic link is
// written through (the link stays, its target is replaced); the replaced
// file keeps its permission bits (and its owner may always read it, so that
// what was saved reads back); temporary files left by a save that was
// killed earlier are removed by the next save of the same file.

// Replaces `target` with `size` bytes of `data`. False with the system's
// reason (strerror text, or "not a regular file") when nothing was replaced;
// the file at target is then as it was. With followLinks false a link (or a
// FIFO) at target itself is replaced by the new file instead of being written
// through. A folder at target, or a target that is a FIFO or device after the
// links are followed, is refused.
bool OvWriteFileReplacing(const juce::File& target, const void* data, size_t size, juce::String& reason,
                          bool followLinks = true);

// The path a chain of symbolic links at `file` ends on (the file itself when
// it is no link); a dangling link gives the path it names. At most 40 links
// are followed. File() with reason set when the chain loops or cannot be read.
juce::File OvResolveLinks(const juce::File& file, juce::String& reason);

// Keeps the file at `file` aside, whole, under the first free name of
// "<stem>.<ext>", "<stem> 2.<ext>", "<stem> 3.<ext>" ... beside `file`
// (`stem` without the extension; ext may be empty). An existing file of such
// a name is never overwritten. A regular file (or a link to one) is copied
// byte for byte, or hard-linked when it cannot be read; anything else (a FIFO,
// a link to a device) is moved aside, not opened. True with the name used in
// `kept`; false with the reason when nothing could be kept.
bool OvKeepFileAside(const juce::File& file, const juce::String& stem, const juce::String& ext, juce::File& kept,
                     juce::String& reason);

// Makes `folder` and every missing folder above it. False when it cannot be
// made: `failed` is the folder that could not be made (or the thing in the
// way of it, such as a plain file) and `reason` the system's reason for that
// one.
bool OvMakeFolders(const juce::File& folder, juce::File& failed, juce::String& reason);

// An exclusive advisory lock (flock) on a lock file of its own, held while the
// object lives, between processes and between objects of one process. The
// lock file is created when missing and never removed. Waits up to timeoutMs.
//
// With mayReplace (the lock file lies in a folder of the product's own), a
// lock file that cannot be used - another user's that this one may not open,
// a folder, a symbolic link, a FIFO - is replaced by a new one: it is removed
// (an empty folder too; a folder that holds something is moved aside, as
// "<name> moved", "<name> moved 2" ...). Replacing processes take turns on a
// lock of the folder, so no two of them ever replace each other's new lock.
class OvFileLock
{
public:
    OvFileLock(const juce::File& lockFile, int timeoutMs, bool mayReplace = false);
    ~OvFileLock();

    // Held; or the file system keeps no locks (then nothing could be held and
    // the caller goes on unguarded).
    bool isLocked() const { return locked; }
    // Why the lock is not held (empty when it is): the system's reason for the
    // lock file ("Permission denied", "Is a directory", ...), and when it
    // could not be replaced, why not.
    const juce::String& getReason() const { return reason; }
    // What was in the lock file's place and was replaced ("" when nothing was).
    const juce::String& getReplaced() const { return replaced; }

private:
    int fd = -1;
    bool locked = false;
    juce::String reason;
    juce::String replaced;

    JUCE_DECLARE_NON_COPYABLE(OvFileLock)
};
