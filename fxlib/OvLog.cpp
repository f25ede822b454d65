#include "fxlib/OvLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

std::atomic<int> gOvLogLevel{3};
std::atomic<int> gOvLogDecor{0x0E};
std::atomic<int> gOvLogFlushLevel{2};
std::atomic<OvLogSinkFn> gOvLogSink{nullptr};
FILE* gOvLogFile = nullptr;
std::atomic<bool> gOvLogDebugOutput{false};
std::atomic<uint32_t> gOvLogLastThread{0};

namespace
{
// Serialises building and writing lines, and opening and closing the file.
// Recursive, so that a sink may itself write a line.
std::recursive_mutex& LogLock()
{
    static std::recursive_mutex lock;
    return lock;
}

uint32_t CurrentThreadId() { return (uint32_t)syscall(SYS_gettid); }

int ClampLevel(int level) { return level < 0 ? 0 : (level > 5 ? 5 : level); }

const char kTooLarge[] = "*log message too large*\n";

constexpr juce::int64 kMaxLogBytes = 1048576;

// Opens the log file for appending, creating it when missing, and returns the
// descriptor, or -1. Only a regular file (or a link to one) is opened: the
// open does not block (a FIFO with no reader fails at once, one with a reader
// is refused below), and the opened descriptor must be a regular file, so a
// FIFO, a device such as /dev/zero or /dev/null, a folder or a socket at the
// log's path never hangs or swallows the log. Such a path is reported with
// one line on stderr (the log itself is not open to say it); a file that
// merely cannot be opened (no folder, no permission) is not reported.
int OpenLogForAppend(const juce::File& file, struct stat* st)
{
    const char* path = file.getFullPathName().toRawUTF8();
    int fd;
    do
        fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    bool special = false;
    if (fd < 0)
        special = errno == ENXIO || errno == EISDIR || errno == ENODEV || errno == EOPNOTSUPP;
    else if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode))
    {
        special = true;
        ::close(fd);
        fd = -1;
    }
    if (special)
    {
        std::fprintf(stderr, "OvLog: %s is not a regular file; the log is not opened\n", path);
        return -1;
    }
    if (fd >= 0)
    {
        // Writes to a regular file never wait anyway; the stream may block.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// A line under construction: at most kOvLogMaxLine characters and a terminator.
struct LineBuf
{
    char text[kOvLogMaxLine + 1];
    size_t len = 0;

    size_t Room() const { return (size_t)kOvLogMaxLine - len; }

    void Append(const char* s, size_t n)
    {
        if (n > Room())
            n = Room();
        std::memcpy(text + len, s, n);
        len += n;
        text[len] = '\0';
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
};

void OutputLocked(int level, const char* line)
{
    const OvLogSinkFn sink = gOvLogSink.load();
    if (sink != nullptr)
        sink(gOvLogFile, level, line);
    if (gOvLogDebugOutput.load())
        std::fputs(line, stderr);
    if (level <= gOvLogFlushLevel.load() && sink == &OvLogFileSink && gOvLogFile != nullptr)
    {
        std::fflush(gOvLogFile);
        const int fd = fileno(gOvLogFile);
        if (fd >= 0)
            fsync(fd);
    }
}
} // namespace

void OvLogFileSink(FILE* file, int, const char* line)
{
    if (file != nullptr && line != nullptr)
        std::fputs(line, file);
}

void OvLogOutput(int level, const char* line)
{
    if (line == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    OutputLocked(level, line);
}

void OvLogVPrint(const char* tag, int level, const char* format, va_list args)
{
    if (gOvLogSink.load() == nullptr && !gOvLogDebugOutput.load())
        return;
    if (format == nullptr)
        format = "";

    std::lock_guard<std::recursive_mutex> guard(LogLock());

    const int decor = gOvLogDecor.load();
    LineBuf line;
    line.text[0] = '\0';
    char part[64];

    if (decor & kOvLogDecorNewlineBefore)
        line.Append("\n");
    if (decor & kOvLogDecorBlankBefore)
        line.Append(" ");
    if (decor & (kOvLogDecorDate | kOvLogDecorTime))
    {
        const auto now = std::chrono::system_clock::now();
        const auto sinceEpoch = now.time_since_epoch();
        const std::time_t secs = std::chrono::system_clock::to_time_t(now);
        const int ms = (int)(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
        std::tm local{};
        localtime_r(&secs, &local);
        if (decor & kOvLogDecorDate)
        {
            std::snprintf(part, sizeof(part), "%02d-%02d-%04d ", local.tm_mon + 1, local.tm_mday,
                          local.tm_year + 1900);
            line.Append(part);
        }
        if (decor & kOvLogDecorTime)
        {
            std::snprintf(part, sizeof(part), "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                          ms < 0 ? 0 : ms);
            line.Append(part);
        }
    }
    const uint32_t thread = CurrentThreadId();
    if (decor & kOvLogDecorThreadId)
    {
        std::snprintf(part, sizeof(part), "%08x ", (unsigned)thread);
        line.Append(part);
    }
    if (decor & kOvLogDecorThreadMark)
        line.Append(thread != gOvLogLastThread.load(std::memory_order_relaxed) ? "!" : " ");
    if (decor & kOvLogDecorTag)
    {
        line.Append(tag != nullptr ? tag : "");
        if (line.Room() > 0)
            line.Append(" ");
    }
    gOvLogLastThread.store(thread, std::memory_order_relaxed);

    // The message. With a final newline to add, the message must leave room
    // for it, so that a line never runs into the next one.
    const size_t formatLen = std::strlen(format);
    const bool addNewline = (decor & kOvLogDecorNewline) && (formatLen == 0 || format[formatLen - 1] != '\n');
    const size_t room = line.Room();
    const size_t messageRoom = addNewline ? (room > 0 ? room - 1 : 0) : room;
    const int written = std::vsnprintf(line.text + line.len, room + 1, format, args);
    if (written < 0 || (size_t)written > messageRoom)
    {
        line.text[line.len] = '\0';
        if (std::strlen(kTooLarge) <= room)
            line.Append(kTooLarge);
    }
    else
    {
        line.len += (size_t)written;
        if (addNewline)
            line.Append("\n");
    }
    line.text[line.len] = '\0';

    if (decor & kOvLogDecorStripCR)
    {
        size_t out = 0;
        for (size_t i = 0; i < line.len; ++i)
            if (line.text[i] != '\r')
                line.text[out++] = line.text[i];
        line.len = out;
        line.text[out] = '\0';
    }

    OutputLocked(level, line.text);
}

#define OV_LOG_ENTRY(fn, level)                                                                                        \
    void fn(const char* tag, const char* format, ...)                                                                  \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        OvLogVPrint(tag, level, format, args);                                                                         \
        va_end(args);                                                                                                  \
    }

OV_LOG_ENTRY(OvLogAlways, 0)
OV_LOG_ENTRY(OvLogCritical, 1)
OV_LOG_ENTRY(OvLogError, 2)
OV_LOG_ENTRY(OvLogInfo, 3)
OV_LOG_ENTRY(OvLogDebug, 4)
OV_LOG_ENTRY(OvLogDetailed, 5)

#undef OV_LOG_ENTRY

OvLog::OvLog(juce::PropertiesFile& prefs, const char* productName)
{
    const int level = ClampLevel(prefs.getIntValue("LogLevel", 0));
    gOvLogLevel = level;
    if (level == 0)
        return;

    gOvLogDecor = prefs.getIntValue("LogDecor", gOvLogDecor.load());
    gOvLogFlushLevel = ClampLevel(prefs.getIntValue("LogFlushLevel", gOvLogFlushLevel.load()));

    const juce::String product(juce::CharPointer_UTF8(productName != nullptr ? productName : "Brelmar 6"));
    const juce::File file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                .getChildFile("Orvant")
                                .getChildFile(product)
                                .getChildFile(product + " log.txt");

    std::lock_guard<std::recursive_mutex> guard(LogLock());

    // Only a regular file is trimmed and opened: see OpenLogForAppend.
    struct stat st;
    int fd = OpenLogForAppend(file, &st);
    if (fd < 0)
        return;
    if (st.st_size > kMaxLogBytes)
    {
        // Keeps the text after the first line break within the last megabyte.
        // The trimmed file is a new file, opened afresh.
        ::close(fd);
        juce::FileLogger::trimFileSize(file, kMaxLogBytes);
        fd = OpenLogForAppend(file, &st);
        if (fd < 0)
            return;
    }
    FILE* f = ::fdopen(fd, "a");
    if (f == nullptr)
    {
        ::close(fd);
        return;
    }

    if (gOvLogFile != nullptr && gOvLogFile != stdout)
        std::fclose(gOvLogFile); // never leave an earlier file open unowned
    gOvLogFile = f;
    gOvLogSink = &OvLogFileSink;

    const int savedDecor = gOvLogDecor.load();
    gOvLogDecor = kOvLogDecorNewlineBefore | kOvLogDecorDate | kOvLogDecorTime | kOvLogDecorTag | kOvLogDecorNewline;
    OvLogAlways("OvLog", "============================== Log started at level %d", level);
    gOvLogDecor = savedDecor;
}

OvLog::~OvLog()
{
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    if (gOvLogFile != nullptr && gOvLogFile != stdout)
        std::fclose(gOvLogFile);
    gOvLogFile = nullptr;
    gOvLogSink = nullptr;
}
