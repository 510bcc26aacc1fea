// Screen-test driver: runs a full-screen program in a pseudo-terminal, feeds
// its output to libvterm and lets a test read the screen and send keys.
//
// Usage pattern (every step waits for a screen condition, never a fixed time):
//
//   auto t = sovtest::Term::start({"/path/to/prog", "arg"});
//   ASSERT_TRUE(t->waitText("Main menu"));      // first screen: the tty is
//                                               // raw only from newtInit on,
//                                               // so send keys after this
//   t->send(sovtest::keys::Down);
//   ASSERT_TRUE(t->waitFor([](const sovtest::Term& s) {
//       return s.colourAt(5, 10).bg == 4; }, "second entry highlighted"));
//   t->send(sovtest::keys::F12);
//   EXPECT_EQ(t->waitExit(), 0);
//
// A wait that times out reports a gtest failure (ADD_FAILURE) naming what was
// awaited, prints the whole screen with a ruler to stderr, and returns false,
// so a caller that cannot go on writes ASSERT_TRUE(t->waitText(...)). A wait
// also gives up at once when the program has closed its terminal.
//
// Deadlines (the default one and any passed in) are multiplied by the
// environment variable SOV_TEST_TIMEOUT_SCALE (e.g. 4 under sanitizers).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sovtest {

// Key sequences, as an xterm sends them to a newt program. S-Lang does not
// switch the terminal to keypad (application) mode, so cursor keys come in
// their normal-mode CSI form; newt also accepts the terminfo forms
// (kcuu1=\EOA, khome=\EOH, ...), and \E[1~ / \E[4~ for Home / End.
// newt's own key reading turns ^A into NEWT_KEY_HOME, ^E into NEWT_KEY_END,
// ^D into NEWT_KEY_DELETE and both ^H and DEL into NEWT_KEY_BKSPC. The
// programs' key reader (kit/newtkit.cpp) passes ^A on as their hot key 1
// and drops Escape; a plain newt program (term_probe) sees ^A as Home.
// newt reads more bytes after an ESC to see whether a sequence follows:
// after Escape, wait for its effect before sending the next key.
namespace keys {
inline constexpr std::string_view Tab = "\t";
inline constexpr std::string_view BackTab = "\x1b[Z";
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Escape = "\x1b";
inline constexpr std::string_view Space = " ";
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Right = "\x1b[C";
inline constexpr std::string_view Left = "\x1b[D";
inline constexpr std::string_view Home = "\x1b[H";
inline constexpr std::string_view End = "\x1b[F";
inline constexpr std::string_view PageUp = "\x1b[5~";
inline constexpr std::string_view PageDown = "\x1b[6~";
inline constexpr std::string_view Insert = "\x1b[2~";
inline constexpr std::string_view Delete = "\x1b[3~";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view F1 = "\x1bOP";
inline constexpr std::string_view F12 = "\x1b[24~";
inline constexpr std::string_view CtrlA = "\x01";
inline constexpr std::string_view CtrlO = "\x0f";
} // namespace keys

struct TermOptions {
    int rows = 24;
    int cols = 80;
    // The character set the program writes in, when not UTF-8 (for example
    // "EUC-JP" in a ja_JP.eucJP locale): its output is converted to UTF-8
    // before the emulator reads it, as a terminal set to that character set
    // shows it. Bytes that are not valid in it read as '?'.
    std::string charset = "";
    // Extra NAME=VALUE entries; they replace inherited variables of the same
    // name. TERM=xterm is set unless overridden here. LINES and COLUMNS are
    // dropped from the inherited environment so the window size rules.
    std::vector<std::string> env;
};

// Colours as palette indices 0-15 in S-Lang's naming (see colourName). A
// bold foreground of 0-7 counts as 8-15, as S-Lang draws its bright
// foregrounds on an 8-colour xterm. S-Lang cannot draw bright backgrounds
// there: with TERM=xterm a "yellow" background reads as 3 (brown), "white"
// as 7; TERM=xterm-256color has all 16. Reverse video is applied (fg and bg
// swapped). -1 stands for the terminal's default colour.
struct Colour {
    int fg;
    int bg;
    friend bool operator==(const Colour &, const Colour &) = default;
};
std::ostream &operator<<(std::ostream &os, const Colour &c);

// S-Lang's colour name of a palette index: 0 black, 1 red, 2 green, 3 brown,
// 4 blue, 5 magenta, 6 cyan, 7 lightgray, 8 gray, 9 brightred, 10 brightgreen,
// 11 yellow, 12 brightblue, 13 brightmagenta, 14 brightcyan, 15 white;
// "default" for -1.
std::string colourName(int idx);

// The default wait deadline (5 s) times SOV_TEST_TIMEOUT_SCALE.
std::chrono::milliseconds defaultDeadline();

class Term {
public:
    // forkpty + exec of argv (looked up in PATH) with the window size set. Returns nullptr (and
    // adds a gtest failure) if the pseudo-terminal cannot be made. If exec
    // fails, the child prints the error on the terminal and exits 127.
    static std::unique_ptr<Term> start(const std::vector<std::string> &argv, TermOptions options = {});
    ~Term();
    Term(const Term &) = delete;
    Term &operator=(const Term &) = delete;

    // Writes bytes to the program's terminal. Keys before the first screen
    // is drawn meet a cooked tty: wait for the first screen first.
    void send(std::string_view bytes);

    // Pumps output until cond(*this) holds or the deadline passes. On timeout:
    // ADD_FAILURE "waiting for <what> timed out", screen dump on stderr, false.
    // Make `what` name the step, so a failure says which one it was.
    bool waitFor(const std::function<bool(const Term &)> &cond, std::string_view what,
                 std::chrono::milliseconds deadline = defaultDeadline());
    bool waitText(std::string_view text, std::chrono::milliseconds deadline = defaultDeadline());
    bool waitGone(std::string_view text, std::chrono::milliseconds deadline = defaultDeadline());

    // Waits for the program to end, pumping its output meanwhile. Returns its
    // exit status, or 128+signal; nullopt (with a gtest failure) on timeout.
    std::optional<int> waitExit(std::chrono::milliseconds deadline = defaultDeadline());
    bool running();
    pid_t pid() const { return pid_; }

    // Screen reading. Rows and columns count from 0, columns in cells. A
    // blank cell reads as a space; a wide character's right cell is skipped,
    // so row() of a row with wide characters has fewer characters than cells.
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    std::string row(int r) const;
    std::string text(int r, int c, int len) const; // len cells from (r, c)
    std::string screen() const;                    // all rows, '\n'-joined
    // First occurrence (top to bottom, left to right) as (row, cell column).
    std::optional<std::pair<int, int>> find(std::string_view text) const;
    bool contains(std::string_view t) const { return find(t).has_value(); }
    Colour colourAt(int r, int c) const;
    bool boldAt(int r, int c) const;
    std::pair<int, int> cursor() const; // (row, column)
    // The terminal as the program left it: the alternate screen in use, the
    // cursor shown, and the line discipline's modes (nullopt if unreadable).
    bool altScreen() const;
    bool cursorVisible() const;
    std::optional<struct termios> ttyModes() const;

    // The screen with a column ruler and row numbers, as printed on failure.
    std::string dump() const;

    // Reads the output that is there, or waits up to ms milliseconds for some
    // (0: no waiting); returns once something was read. Not a delay: tests
    // use waitFor.
    bool pump(int ms);

private:
    Term() = default;
    struct Impl;
    bool reap(bool block);
    void failWait(std::string_view what, std::chrono::milliseconds deadline);

    std::unique_ptr<Impl> impl_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int rows_ = 0;
    int cols_ = 0;
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace sovtest
