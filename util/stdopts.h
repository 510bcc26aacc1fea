// What every program of the package does the same way around its own work:
// --help and --version answered before it looks at anything else (nothing is
// opened, started or written for them), and standard output checked at the
// end, so that an answer lost on a full disk, a closed descriptor or a broken
// file is never reported as a success.
#pragma once

namespace stdopts {

struct Program {
    const char *name; // as it prefixes its messages: "sovmonctl"
    // The text of --help, put together only when it is asked for (a
    // program that builds it from translations pays for that on --help alone).
    const char *(*usage)();
    // The exit status of a run that did its work but whose standard output
    // could not be written (a failed run keeps its own status).
    int writeFailure;
};

// A program's main. First the standard descriptors 0, 1 and 2 are made safe:
// one that is closed is opened on /dev/null for reading only, so that no file
// the program opens takes its place and a write to it fails as a write to a
// closed descriptor does. When the first argument is "--help" or
// "--version", the usage or "<name> <version>" is printed; otherwise
// run(argc, argv) gives the status. Standard output is then flushed and
// checked (a write that failed before, the flush, the close of the
// descriptor): on a failure "<name>: write error: <reason>" goes to standard
// error and the status is program.writeFailure unless the run's own status
// already says it failed.
int Main(int argc, char **argv, const Program &program, int (*run)(int argc, char **argv));

// The package's version, as "1.0.0".
const char *Version();

} // namespace stdopts
