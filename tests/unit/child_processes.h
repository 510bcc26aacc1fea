// Runs work in child processes of a test, released together so that they
// really run at once. The children never touch GoogleTest: each ends with
// _exit and its result.
#pragma once

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts n children running body(i) once every one of them is ready, waits
// for them all, and returns their exit codes (-signal for a killed child).
inline std::vector<int> runTogether(int n, const std::function<int(int)> &body)
{
    int gate[2];
    if (::pipe(gate) != 0)
        return {};
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0) {
            }
            ::_exit(body(i));
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]); // every child's read returns now
    std::vector<int> results;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
    }
    return results;
}

// Exit code of body run in one child.
inline int runInChild(const std::function<int()> &body)
{
    return runTogether(1, [&](int) { return body(); }).at(0);
}
