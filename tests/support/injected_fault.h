// Faults injected into a program's system calls by strace (-e inject), for
// tests of what a program reports when a write fails part way.
#pragma once

#include "tests/support/sandbox.h"

#include <chrono>
#include <string>
#include <vector>

namespace sovtest {

// Whether strace can be run here (scripts/deps --tests installs it).
inline bool haveStrace() { return runProcess({"strace", "-V"}, {}, std::chrono::seconds(10)).status == 0; }

// The command that runs a program (placed after it) with the fault
// injected: "rename:error=EXDEV:when=2" fails the program's second rename
// with EXDEV. Only the program and its children are traced, and strace
// itself prints nothing. LeakSanitizer cannot work under ptrace: it is off
// for the traced program (in the sanitizer build).
inline std::vector<std::string> injecting(const std::string &fault)
{
    const std::string call = fault.substr(0, fault.find(':'));
    return {"sh",
            "-c",
            "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; exec \"$@\"",
            "sh",
            "strace",
            "-f",
            "-qq",
            "-o",
            "/dev/null",
            "-e",
            "trace=" + call,
            "-e",
            "inject=" + fault};
}

} // namespace sovtest
