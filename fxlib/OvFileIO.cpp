#include "fxlib/OvFileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String ErrnoText(int err) { return juce::String(std::strerror(err)); }

// Closes a descriptor on every way out of a scope.
struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

const char* OvReadStatusName(OvReadStatus status)
{
    switch (status)
    {
    case OvReadStatus::Ok: return "ok";
    case OvReadStatus::Missing: return "missing";
    case OvReadStatus::NotRegular: return "not a regular file";
    case OvReadStatus::Unreadable: return "unreadable";
    case OvReadStatus::TooLarge: return "too large";
    case OvReadStatus::ReadError: return "read error";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

OvReadStatus OvReadRegularFile(const juce::File& file, size_t maxBytes, juce::MemoryBlock& out,
                               juce::String& reason)
{
    out.reset();
    reason.clear();

    const juce::String path = file.getFullPathName();
    if (path.isEmpty())
    {
        reason = "no file name";
        return OvReadStatus::Missing;
    }

    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of
    // waiting for one; the descriptor is checked before anything is read.
    int fd;
    do
        fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        const int err = errno;
        reason = ErrnoText(err);
        if (err == ENOENT || err == ENOTDIR)
            return OvReadStatus::Missing;
        if (err == ENXIO || err == EISDIR || err == ENODEV)
            return OvReadStatus::NotRegular;
        return OvReadStatus::Unreadable;
    }
    FdCloser closer{fd};

    struct stat st;
    if (::fstat(fd, &st) != 0)
    {
        reason = ErrnoText(errno);
        return OvReadStatus::Unreadable;
    }
    if (!S_ISREG(st.st_mode))
    {
        reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        return OvReadStatus::NotRegular;
    }

    // A regular file: back to blocking reads (non-blocking has no meaning for
    // regular files, but stay exact).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // Read in chunks until end of file or one byte past the limit.
    const size_t limit = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
    constexpr size_t kChunk = 64 * 1024;
    juce::MemoryBlock data;
    size_t used = 0;
    while (used < limit)
    {
        const size_t want = std::min(kChunk, limit - used);
        if (data.getSize() < used + want)
            data.setSize(used + want, false);
        const ssize_t got = ::read(fd, static_cast<char*>(data.getData()) + used, want);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            reason = ErrnoText(errno);
            return OvReadStatus::ReadError;
        }
        if (got == 0)
            break;
        used += (size_t)got;
    }
    if (used > maxBytes)
    {
        reason = "larger than " + juce::String((juce::int64)maxBytes) + " bytes";
        return OvReadStatus::TooLarge;
    }
    data.setSize(used, false);
    out.swapWith(data);
    return OvReadStatus::Ok;
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------
