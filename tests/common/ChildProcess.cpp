/*
 * Runs test code in a forked child and gathers its output, exit code or signal for the parent
 * under a deadline. The parent alternates between draining one pipe and polling for the child's
 * end, so a child that fills the pipe does not block for good. Further helpers replace the current
 * process with the same test binary, open directories under the temporary home to other users, and
 * stop a helper process.
 */
#include "tests/common/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/common/TestHome.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BR_CHILD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BR_CHILD_SANITIZED 1
#endif
#endif

namespace brtest
{
namespace
{
#if defined(BR_CHILD_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
} // namespace

ChildResult RunInChild(const std::function<int()>& body, int timeoutMs, bool asNobody)
{
    ChildResult result;
    int fds[2];
    // The close-on-exec flag is not copied by dup2, so descriptors 1 and 2 survive an exec in the
    // child while the original pipe ends close.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        // Sanitizers reserve huge ranges of address space, which an RLIMIT_AS cap would refuse.
        if (!kSanitized)
        {
            const rlimit limit{kChildMemoryLimit, kChildMemoryLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (asNobody)
        {
            // Groups go first and the user id last, because giving up root also gives up the right
            // to change groups.
            const gid_t nobodyGroup = 65534;
            if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                std::_Exit(125);
        }
        // Skips atexit handlers and static destructors inherited from the parent; stdio output the
        // body has not flushed is lost.
        std::_Exit(body());
    }
    ::close(fds[1]);

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool ended = false;
    bool pipeOpen = true;
    while (!ended)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ended = true;
            break;
        }
        if (pipeOpen)
        {
            pollfd p{fds[0], POLLIN, 0};
            // Waits at most 50 ms, so the end of a silent child is noticed soon.
            if (::poll(&p, 1, (int)std::min<long long>(left.count(), 50)) > 0)
            {
                char buf[4096];
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n > 0)
                    result.output.append(buf, (size_t)n);
                else if (n == 0)
                    pipeOpen = false;
            }
        }
        else
        {
            // At end of file poll would return at once, so a short sleep keeps the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (::waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
    }
    // What the child wrote before it ended.
    for (;;)
    {
        pollfd p{fds[0], POLLIN, 0};
        // The zero timeout keeps a surviving grandchild that holds the write end open from
        // blocking the parent here.
        if (::poll(&p, 1, 0) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        result.output.append(buf, (size_t)n);
    }
    ::close(fds[0]);

    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // With asNobody, exit code 125 is reserved for a failed identity switch, so a body returning
    // 125 itself also counts as not started.
    result.started = !(asNobody && !result.timedOut && result.exitCode == 125);
    return result;
}

// Returns only when execve fails, then with 126.
int ExecThisTestExecutable(const std::string& gtestFilter, const std::vector<std::string>& env)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e)
        envStrings.emplace_back(*e);
    for (const auto& e : env)
        envStrings.push_back(e);
    // Pointers are taken only once envStrings is complete, since its growth could move the
    // strings.
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string filter = "--gtest_filter=" + gtestFilter;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), disabled.data(), nullptr};
    ::execve(exe, argv, envp.data());
    return 126;
}

void MakeReachableByAll(const std::string& path)
{
    const std::string& home = TemporaryHome();
    if (path.compare(0, home.size(), home) != 0)
        return;
    std::string p = path;
    for (;;)
    {
        struct stat st;
        // Adds search permission for everyone and keeps the existing bits: 0750 becomes 0751. A
        // path naming a file is left alone, but its parent directories are still opened.
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(p.c_str(), (st.st_mode & 07777) | 0711);
        if (p.size() <= home.size())
            break;
        const auto slash = p.find_last_of('/');
        if (slash == std::string::npos || slash < home.size())
            break;
        p.erase(slash);
    }
}
void StopHelperProcess(pid_t& pid)
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Makes a repeated call do nothing, so a reused pid is not signalled.
        pid = -1;
    }
}
} // namespace brtest
