#pragma once
// Running a piece of a test in a child process: with a time bound (a child
// that hangs is killed and reported, so the run goes on), and optionally as
// the unprivileged user "nobody", so that permission cases can be tested
// when the tests run as root (root reads and writes whatever the mode bits say).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace brtest
{
struct ChildResult
{
    bool started = false;  // false: fork failed, or the drop to nobody was refused
    bool timedOut = false; // killed after the time bound
    int exitCode = -1;     // the child's exit status (when it exited)
    int signal = 0;        // the signal that ended it (when it was killed by one)
    std::string output;    // what the child wrote to stdout and stderr
};

// Forks; the child runs `body` and exits with its result (std::_Exit, no
// destructors or atexit handlers of the parent's). The child is killed when
// it has not ended within timeoutMs. With asNobody the child drops to the
// user and group "nobody" (65534) first; the files it is to reach must then
// be reachable by that user. Keep `body` to plain system calls or an exec:
// only the forking thread exists in the child. The child's address space is
// limited to kChildMemoryLimit (not in sanitizer builds, whose shadow memory
// needs more), so a child that reads without end fails soon instead of
// taking the machine's memory.
constexpr unsigned long long kChildMemoryLimit = 4ull << 30;
ChildResult RunInChild(const std::function<int()>& body, int timeoutMs, bool asNobody = false);

// For the body of RunInChild: replaces the child with this test executable
// running only the tests matching gtestFilter (disabled ones included), with
// `env` ("NAME=value") added to its environment. Returns only on failure.
int ExecThisTestExecutable(const std::string& gtestFilter, const std::vector<std::string>& env = {});

// Makes the temporary HOME and the folders from it down to `path` traversable
// by every user (mode 0711 added), so that a child running as nobody reaches
// files below it. Only the temporary HOME is touched.
void MakeReachableByAll(const std::string& path);

// Ends a helper process the test started for the whole run (an X server, a
// window manager): SIGTERM, then waits for it; pid becomes -1. Nothing
// happens when pid is not above 0.
void StopHelperProcess(pid_t& pid);
} // namespace brtest
