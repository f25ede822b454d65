// The process-wide diagnostic log.
//
// Six entry points write one decorated line each (at most 1024 characters) to
// the open log. They do not test the level themselves: a caller writes a line
// of level N only when gOvLogLevel >= N, e.g.
//
//     if (gOvLogLevel >= 4)
//         OvLogDebug("ArrayList", "growing array from %d to %d items", a, b);
//
// Levels: 0 "None", 1 "Critical", 2 "Error", 3 "Info", 4 "Debug", 5 "Detailed".
//
// Any thread may write, the audio thread included; building and writing a line
// is serialised, so lines never mix. With no log open an entry point returns
// before formatting anything.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace juce
{
class PropertiesFile;
}

#if defined(__GNUC__)
#define OV_LOG_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define OV_LOG_PRINTF(fmtIndex, firstArg)
#endif

// Decoration bits of gOvLogDecor, in the order their parts appear in a line.
enum
{
    kOvLogDecorNewlineBefore = 0x10, // a leading newline
    kOvLogDecorBlankBefore = 0x20,   // a leading blank
    kOvLogDecorDate = 0x01,          // "MM-DD-YYYY "
    kOvLogDecorTime = 0x02,          // "hh:mm:ss.mmm "
    kOvLogDecorThreadId = 0x40,      // "%08x "
    kOvLogDecorThreadMark = 0x80,    // "!" when the thread changed since the last line, else " "
    kOvLogDecorTag = 0x04,           // the tag and a blank
    kOvLogDecorNewline = 0x08,       // a final newline unless the format ends in one
    kOvLogDecorStripCR = 0x100,      // every carriage return removed (applied last)
};

// Longest line in characters, without the terminator.
constexpr int kOvLogMaxLine = 1024;

typedef void (*OvLogSinkFn)(FILE* file, int level, const char* line);

// Process-wide settings; values at load: level 3, decoration 0x0E, flush level 2.
extern std::atomic<int> gOvLogLevel;      // 0..5
extern std::atomic<int> gOvLogDecor;      // decoration bits
extern std::atomic<int> gOvLogFlushLevel; // lines of this level or lower go to disk at once
extern std::atomic<OvLogSinkFn> gOvLogSink; // null while no log is open
extern FILE* gOvLogFile;                   // the open log file, or null (changed only by OvLog)
extern std::atomic<bool> gOvLogDebugOutput; // also write every line to the debug output (stderr)
extern std::atomic<uint32_t> gOvLogLastThread; // thread of the previous line, 0 at load

void OvLogAlways(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);   // level 0
void OvLogCritical(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3); // level 1
void OvLogError(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);    // level 2
void OvLogInfo(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);     // level 3
void OvLogDebug(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3);    // level 4
void OvLogDetailed(const char* tag, const char* format, ...) OV_LOG_PRINTF(2, 3); // level 5

// Builds one line and outputs it.
void OvLogVPrint(const char* tag, int level, const char* format, va_list args) OV_LOG_PRINTF(3, 0);
// Hands a finished line to the sink (and the debug output), flushing to disk
// at or below the flush level.
void OvLogOutput(int level, const char* line);
// The file sink: fputs.
void OvLogFileSink(FILE* file, int level, const char* line);

// Owner of the open log file. Construction reads "LogLevel", "LogDecor" and
// "LogFlushLevel" from the preferences and, at a level above 0, opens
// <user application data>/Orvant/<product>/<product> log.txt for appending
// (trimmed to its last megabyte first) and writes a banner. Destruction closes
// the file. Create and destroy it under one lock (the processor's
// configuration does).
class OvLog
{
public:
    explicit OvLog(juce::PropertiesFile& prefs, const char* productName = "Brelmar 6");
    ~OvLog();

    OvLog(const OvLog&) = delete;
    OvLog& operator=(const OvLog&) = delete;
};
