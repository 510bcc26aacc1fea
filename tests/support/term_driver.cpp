#include "tests/support/term_driver.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>

extern char **environ;

namespace sovtest {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libvterm stores this value in chars[0] of the right-hand cell of a double-width character. It is
// not a code point, so readers must test for it before encoding the cell.
constexpr uint32_t kWideRightCell = static_cast<uint32_t>(-1);

// Text that does not start with a number, and zero or negative values, fall back to 1.0. Trailing
// characters are ignored, so "4" and "4x" both give 4.
double timeoutScale()
{
    const char *s = std::getenv("SOV_TEST_TIMEOUT_SCALE");
    if (s == nullptr || *s == '\0')
        return 1.0;
    char *end = nullptr;
    double v = std::strtod(s, &end);
    return (end != s && v > 0) ? v : 1.0;
}

// Milliseconds left until a time point, rounded up, so a wait never ends
// before its deadline.
int msUntil(Clock::time_point until)
{
    // With 0.4 ms left this gives 1, where rounding down would give poll a timeout of 0 and make
    // the caller spin. A time point already past gives 0, since a negative timeout would make poll
    // wait without limit.
    auto left = std::chrono::ceil<milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

milliseconds scaled(milliseconds d)
{
    // The product is cut to whole milliseconds: 5000 ms at a scale of 1.5 becomes 7500 ms.
    return milliseconds(static_cast<long long>(static_cast<double>(d.count()) * timeoutScale()));
}

// Picks the sequence length by the size of the code point, then spreads its bits six at a time
// over the continuation bytes. U+20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and
// 0x80 | 0x2C, which is E2 82 AC.
void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// An entry without '=' is returned whole, because substr takes npos as "to the end".
std::string envName(const std::string &entry) { return entry.substr(0, entry.find('=')); }

void writeAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            // The master is non-blocking, so a full terminal buffer shows up as EAGAIN. Waiting
            // for room, up to 100 ms a turn, keeps the retry from spinning.
            if (errno == EAGAIN) {
                pollfd pfd {fd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            return; // the program is gone; the next wait reports it
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

} // namespace

// The emulator side of a Term. Its address is handed to libvterm as the callbacks' user pointer,
// so it has to stay in one place for as long as vt exists; Term holds it on the heap for that.
struct Term::Impl {
    VTerm *vt = nullptr;
    // screen and state belong to vt and are released by vterm_free, so they are not freed on their
    // own.
    VTermScreen *screen = nullptr;
    VTermState *state = nullptr;
    // A copy of Term::fd_ for output(); Term closes it. It stays -1 until the fork has succeeded.
    int fd = -1;
    // Set by pump when the master has nothing more to give, and not cleared again. The waits use
    // it to stop early.
    bool eof = false;
    // iconv_open's failure value, (iconv_t)-1, doubles as "no conversion wanted"; converting()
    // tests for it.
    iconv_t conv = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); // TermOptions::charset
    std::string pending; // a multi-byte character cut at the end of a read
    bool altScreen = false;
    bool cursorVisible = true;

    static int setTermProp(VTermProp prop, VTermValue *val, void *user)
    {
        auto *im = static_cast<Impl *>(user);
        if (prop == VTERM_PROP_ALTSCREEN)
            im->altScreen = val->boolean != 0;
        else if (prop == VTERM_PROP_CURSORVISIBLE)
            im->cursorVisible = val->boolean != 0;
        // Non-zero tells libvterm that the property was accepted.
        return 1;
    }

    ~Impl()
    {
        if (vt != nullptr)
            vterm_free(vt);
        if (converting())
            iconv_close(conv);
    }

    bool converting() const { return conv != reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }

    // Feeds the program's bytes to the emulator, in UTF-8.
    void input(const char *bytes, size_t n)
    {
        if (!converting()) {
            vterm_input_write(vt, bytes, n);
            return;
        }
        // New bytes go behind those left from the last read, so a character split between two
        // reads is whole again. In EUC-JP, a read ending in A4 leaves that byte in pending; when
        // the next read begins with A2, iconv sees A4 A2 and yields one character.
        pending.append(bytes, n);
        std::string out;
        char *in = pending.data();
        size_t inLeft = pending.size();
        while (inLeft > 0) {
            char buf[4096];
            char *to = buf;
            size_t outLeft = sizeof buf;
            size_t r = iconv(conv, &in, &inLeft, &to, &outLeft);
            out.append(buf, sizeof buf - outLeft);
            // On E2BIG just the 4096-byte buffer is full: iconv has moved in and inLeft forward,
            // so the next turn goes on from there with an empty buffer.
            if (r != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            if (errno == EINVAL)
                break;  // cut: the rest comes with the next read
            // One '?' replaces one invalid byte and conversion resumes at the next. Without the
            // step past it, iconv would stop at the same byte again and the loop would not end.
            out += '?'; // EILSEQ
            ++in;
            --inLeft;
        }
        // What iconv consumed is dropped. The inLeft bytes at the end, an incomplete character or
        // nothing, stay for the next call.
        pending.erase(0, pending.size() - inLeft);
        vterm_input_write(vt, out.data(), out.size());
    }

    static void output(const char *s, size_t len, void *user)
    {
        // Answers to the program's terminal queries go back to it.
        auto *self = static_cast<Impl *>(user);
        if (self->fd >= 0)
            writeAll(self->fd, s, len);
    }

    VTermScreenCell cell(int r, int c) const
    {
        // Zeroed first, so that a cell libvterm does not fill in reads as blank.
        VTermScreenCell cell {};
        vterm_screen_get_cell(screen, VTermPos {r, c}, &cell);
        return cell;
    }

    // Palette index 0-15 of a colour, -1 for the default colour.
    int index(VTermColor col, bool isFg) const
    {
        if (isFg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col))
            return -1;
        if (VTERM_COLOR_IS_INDEXED(&col)) {
            // Indices 0-15 are returned as they are. Higher ones, from the 256-colour palette, are
            // turned into RGB and matched like true colours.
            if (col.indexed.idx < 16)
                return col.indexed.idx;
            vterm_state_convert_color_to_rgb(state, &col);
        }
        // An RGB colour: the nearest of the 16 palette colours.
        int best = 0;
        long bestDist = -1;
        for (int i = 0; i < 16; ++i) {
            VTermColor p;
            vterm_state_get_palette_color(state, i, &p);
            vterm_state_convert_color_to_rgb(state, &p);
            long dr = p.rgb.red - col.rgb.red, dg = p.rgb.green - col.rgb.green, db = p.rgb.blue - col.rgb.blue;
            long d = dr * dr + dg * dg + db * db;
            // Compares squared RGB distances; -1 marks that no candidate has been taken yet. The
            // strict comparison keeps the lower index on a tie.
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return best;
    }
};

std::ostream &operator<<(std::ostream &os, const Colour &c)
{
    return os << "{fg " << c.fg << " " << colourName(c.fg) << ", bg " << c.bg << " " << colourName(c.bg) << "}";
}

// For example 3 gives "brown", 11 "yellow", -1 "default" and 42 "colour42".
std::string colourName(int idx)
{
    static const char *const names[16] = {
        "black", "red",       "green",       "brown",  "blue",       "magenta",       "cyan",       "lightgray",
        "gray",  "brightred", "brightgreen", "yellow", "brightblue", "brightmagenta", "brightcyan", "white"};
    if (idx >= 0 && idx < 16)
        return names[idx];
    if (idx == -1)
        return "default";
    return "colour" + std::to_string(idx);
}

// Returned unscaled. waitFor and waitExit multiply the deadline they are given, so scaling here as
// well would apply the factor twice.
milliseconds defaultDeadline() { return milliseconds(5000); }

std::unique_ptr<Term> Term::start(const std::vector<std::string> &argv, TermOptions options)
{
    if (argv.empty()) {
        ADD_FAILURE() << "Term::start: empty argv";
        return nullptr;
    }
    // Build everything the child needs before forking.
    std::vector<std::string> env;
    // TERM=xterm stands first so that a TERM entry from options.env, handled later in the loop
    // below, erases it.
    std::vector<std::string> overrides = {"TERM=xterm"};
    overrides.insert(overrides.end(), options.env.begin(), options.env.end());
    for (char **e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = envName(entry);
        // Screen libraries may prefer these two variables to the window size set on the terminal.
        // The filter covers inherited entries; options.env can still set them.
        if (name != "LINES" && name != "COLUMNS")
            env.push_back(entry);
    }
    // Later entries win: the caller's over TERM=xterm over the inherited ones.
    for (const auto &o : overrides) {
        std::string name = envName(o);
        std::erase_if(env, [&](const std::string &e) { return envName(e) == name; });
        env.push_back(o);
    }
    // cargv and cenv hold pointers into the strings of argv and env, so neither vector may change
    // between here and the exec. Both arrays need the closing null pointer that execvpe looks for.
    std::vector<char *> cargv;
    for (const auto &a : argv)
        cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    std::vector<char *> cenv;
    for (const auto &e : env)
        cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);

    winsize ws {};
    ws.ws_row = static_cast<unsigned short>(options.rows);
    ws.ws_col = static_cast<unsigned short>(options.cols);

    // The constructor is private, which rules out make_unique. On the early returns below, pid_
    // and fd_ are still -1, so the destructor signals and closes nothing and just frees the
    // emulator.
    std::unique_ptr<Term> t(new Term());
    t->rows_ = options.rows;
    t->cols_ = options.cols;
    t->impl_ = std::make_unique<Impl>();
    Impl &im = *t->impl_;
    im.vt = vterm_new(options.rows, options.cols);
    // UTF-8 mode fits both paths of Impl::input: converted output, and bytes passed through as
    // they came.
    vterm_set_utf8(im.vt, 1);
    if (!options.charset.empty()) {
        im.conv = iconv_open("UTF-8", options.charset.c_str());
        if (!im.converting()) {
            ADD_FAILURE() << "Term::start: no conversion from " << options.charset;
            return nullptr;
        }
    }
    im.state = vterm_obtain_state(im.vt);
    im.screen = vterm_obtain_screen(im.vt);
    // Without this libvterm keeps no separate buffer for the alternate screen.
    vterm_screen_enable_altscreen(im.screen, 1);
    // libvterm keeps the pointer rather than a copy, so the table has to outlive every Term; hence
    // static.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c {};
        c.settermprop = &Impl::setTermProp;
        return c;
    }();
    vterm_screen_set_callbacks(im.screen, &callbacks, &im);
    vterm_screen_reset(im.screen, 1);

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << strerror(errno);
        return nullptr;
    }
    if (pid == 0) {
        // forkpty made us a session leader, so our process group is our pid.
        signal(SIGPIPE, SIG_DFL);
        // A signal mask survives exec. Clearing it keeps signals blocked in the test process from
        // being blocked in the program too, where the destructor's SIGHUP would stay pending.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvpe(cargv[0], cargv.data(), cenv.data());
        dprintf(STDERR_FILENO, "exec %s: %s\r\n", cargv[0], strerror(errno));
        // _exit skips the exit handlers and the stdio buffers copied from the test process, which
        // exit would run and flush a second time.
        _exit(127);
    }
    t->pid_ = pid;
    t->fd_ = master;
    im.fd = master;
    // pump reads until EAGAIN, so on a blocking descriptor it would hang as soon as the output ran
    // dry.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Keeps programs started later from inheriting the master, which would hold this terminal open
    // after the destructor closes it.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    vterm_output_set_callback(im.vt, &Impl::output, &im);
    return t;
}

Term::~Term()
{
    // The check on pid_ matters: with its initial -1, kill(-pid_) would address process 1. After a
    // reap the number may belong to another process, so nothing is signalled then.
    if (pid_ > 0 && !reaped_) {
        // A hang-up first, as a closed terminal gives, so the sandbox script
        // removes its temporary directories; what is still there after a
        // grace period is killed.
        ::kill(-pid_, SIGHUP);
        auto until = Clock::now() + milliseconds(3000);
        // Looks every 10 ms and leaves as soon as the child has ended; the 3000 ms are not scaled.
        while (!reap(false) && Clock::now() < until)
            ::usleep(10000);
        if (!reaped_) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            reap(true);
        }
    }
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns true once the child is gone, and false while it still runs, which non-blocking waitpid
// reports as 0. The status follows the shell: exit 3 gives 3, death by SIGKILL (9) gives 137.
// Later calls return at once, as a child can be waited for just once.
bool Term::reap(bool block)
{
    if (reaped_)
        return true;
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    } else if (r < 0) {
        reaped_ = true; // not our child any more (ECHILD): nothing to wait for
        status_ = -1;
    }
    return reaped_;
}

bool Term::running() { return !reap(false); }

// Returns true if something was read. It waits for the first bytes at most, then takes what is
// queued and returns without using up the rest of ms. With ms 0 the time limit has already passed
// at the first check, so it does not wait.
bool Term::pump(int ms)
{
    bool got = false;
    auto until = Clock::now() + milliseconds(ms);
    for (;;) {
        char buf[8192];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            impl_->input(buf, static_cast<size_t>(n));
            got = true;
            continue; // drain everything that is there
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            // Bytes read earlier in this call have already reached the emulator, so the screen is
            // complete when eof is set.
            impl_->eof = true; // EIO: every slave end is closed
            return got;
        }
        // Nothing more for now.
        if (got)
            return true;
        if (Clock::now() >= until)
            return false;
        pollfd pfd {fd_, POLLIN, 0};
        int pr = ::poll(&pfd, 1, msUntil(until));
        if (pr == 0)
            return false;
        if (pr < 0 && errno != EINTR)
            return false;
    }
}

void Term::send(std::string_view bytes) { writeAll(fd_, bytes.data(), bytes.size()); }

bool Term::waitFor(const std::function<bool(const Term &)> &cond, std::string_view what, milliseconds deadline)
{
    auto limit = scaled(deadline);
    auto until = Clock::now() + limit;
    pump(0);
    for (;;) {
        // Tested before the deadline and before eof, so output from the last pump still counts
        // even when time has run out or the terminal has closed.
        if (cond(*this))
            return true;
        if (Clock::now() >= until)
            break;
        if (impl_->eof) {
            // No more output can come, so the condition cannot change. Give the
            // exit a moment to follow the closed terminal, to report it.
            for (int i = 0; i < 20 && !reap(false); ++i)
                ::poll(nullptr, 0, 5);
            break;
        }
        // Slices of at most 50 ms, so while the program is quiet the condition is still tested
        // again regularly.
        pump(std::min(msUntil(until), 50));
    }
    failWait(what, limit);
    return false;
}

bool Term::waitText(std::string_view text, milliseconds deadline)
{
    std::string what = "text \"" + std::string(text) + "\"";
    return waitFor([text](const Term &t) { return t.find(text).has_value(); }, what, deadline);
}

// Succeeds at once if the text is not on the screen yet, so wait for it to appear before waiting
// for it to go.
bool Term::waitGone(std::string_view text, milliseconds deadline)
{
    std::string what = "text \"" + std::string(text) + "\" to go";
    return waitFor([text](const Term &t) { return !t.find(text).has_value(); }, what, deadline);
}

std::optional<int> Term::waitExit(milliseconds deadline)
{
    auto limit = scaled(deadline);
    auto until = Clock::now() + limit;
    for (;;) {
        // Output is read even though just the exit matters: a program blocked on a full terminal
        // buffer would not get as far as exiting.
        pump(0);
        if (reap(false)) {
            // Take what the program wrote last (a pty keeps it after the exit).
            while (pump(0)) {
            }
            return status_;
        }
        if (Clock::now() >= until)
            break;
        // After eof pump returns immediately, so the loop would spin; poll without descriptors
        // serves as a short sleep.
        if (impl_->eof) {
            // Output has ended; only the exit itself is left to see.
            ::poll(nullptr, 0, std::min(msUntil(until), 5));
        } else {
            // The 20 ms limit lets the exit be noticed even if a surviving process keeps the
            // terminal open and silent.
            pump(std::min(msUntil(until), 20));
        }
    }
    failWait("the program to exit", limit);
    return std::nullopt;
}

void Term::failWait(std::string_view what, milliseconds deadline)
{
    std::ostringstream msg;
    msg << "waiting for " << what;
    // status_ has a meaning just after a reap, so it is printed only in the branch where reaped_
    // is set.
    if (impl_->eof && !reaped_)
        msg << " gave up within " << deadline.count() << " ms: the program closed its terminal";
    else if (impl_->eof)
        msg << " gave up within " << deadline.count() << " ms: the program ended with status " << status_;
    else
        msg << " timed out after " << deadline.count() << " ms";
    std::string d = dump();
    std::fprintf(stderr, "%s\n%s", msg.str().c_str(), d.c_str());
    std::fflush(stderr);
    ADD_FAILURE() << msg.str() << " (screen printed on stderr)";
}

std::string Term::row(int r) const { return text(r, 0, cols_); }

std::string Term::text(int r, int c, int len) const
{
    std::string out;
    if (r < 0 || r >= rows_)
        return out;
    // The end is computed from c as given, so a negative start shortens the result: text(0, -2, 5)
    // reads columns 0 to 2.
    int end = std::min(cols_, c + len);
    for (int col = std::max(0, c); col < end; ++col) {
        VTermScreenCell cell = impl_->cell(r, col);
        if (cell.chars[0] == kWideRightCell)
            continue;
        if (cell.chars[0] == 0) {
            out += ' ';
            continue;
        }
        // A cell holds a base character and any combining marks after it, up to the first zero.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            appendUtf8(out, cell.chars[i]);
    }
    return out;
}

std::string Term::screen() const
{
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        if (r > 0)
            out += '\n';
        out += row(r);
    }
    return out;
}

std::optional<std::pair<int, int>> Term::find(std::string_view needle) const
{
    // An empty needle matches at the origin, so waitText("") succeeds at once.
    if (needle.empty())
        return std::make_pair(0, 0);
    for (int r = 0; r < rows_; ++r) {
        // Row text with the cell column where each byte's character starts.
        std::string line;
        std::vector<int> cellOf;
        for (int c = 0; c < cols_; ++c) {
            VTermScreenCell cell = impl_->cell(r, c);
            if (cell.chars[0] == kWideRightCell)
                continue;
            if (cell.chars[0] == 0) {
                line += ' ';
            } else {
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                    appendUtf8(line, cell.chars[i]);
            }
            // Gives each byte just added the column c. A double-width character of three bytes in
            // column 0 followed by "x" makes cellOf {0, 0, 0, 2}, so finding "x" at byte 3 reports
            // column 2. Rows are searched one by one, so text wrapped over two rows is not found.
            cellOf.resize(line.size(), c);
        }
        size_t at = line.find(needle);
        if (at != std::string::npos)
            return std::make_pair(r, cellOf[at]);
    }
    return std::nullopt;
}

Colour Term::colourAt(int r, int c) const
{
    VTermScreenCell cell = impl_->cell(r, c);
    // The right half of a wide character is read through its left cell, which carries the
    // attributes.
    if (cell.chars[0] == kWideRightCell && c > 0)
        cell = impl_->cell(r, c - 1);
    int fg = impl_->index(cell.fg, true);
    int bg = impl_->index(cell.bg, false);
    // S-Lang draws a bright foreground on an 8-colour xterm as bold + 0-7.
    if (cell.attrs.bold && fg >= 0 && fg < 8)
        fg += 8;
    // Swapped after the bold step, since bold belongs to the colour the text was written in. Bold
    // 4 on 7 in reverse becomes fg 7, bg 12.
    if (cell.attrs.reverse)
        std::swap(fg, bg);
    return Colour {fg, bg};
}

bool Term::boldAt(int r, int c) const
{
    VTermScreenCell cell = impl_->cell(r, c);
    if (cell.chars[0] == kWideRightCell && c > 0)
        cell = impl_->cell(r, c - 1);
    return cell.attrs.bold;
}

std::pair<int, int> Term::cursor() const
{
    VTermPos pos {};
    vterm_state_get_cursorpos(impl_->state, &pos);
    return {pos.row, pos.col};
}

std::string Term::dump() const
{
    std::ostringstream os;
    std::string tens, units;
    for (int c = 0; c < cols_; ++c) {
        // Tens appear above every tenth column, modulo ten: column 40 shows 4 and column 100 shows
        // 0. The four spaces put before both ruler lines match the width of the "%2d |" row label.
        tens += (c % 10 == 0) ? static_cast<char>('0' + (c / 10) % 10) : ' ';
        units += static_cast<char>('0' + c % 10);
    }
    os << "    " << tens << "\n    " << units << "\n";
    for (int r = 0; r < rows_; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d |", r);
        os << num << row(r) << "|\n";
    }
    auto [cr, cc] = cursor();
    os << "cursor at row " << cr << ", column " << cc << "\n";
    return os.str();
}

bool Term::altScreen() const { return impl_->altScreen; }

bool Term::cursorVisible() const { return impl_->cursorVisible; }

// Asks through the master descriptor, which on Linux reports the modes of the program's side of
// the terminal.
std::optional<struct termios> Term::ttyModes() const
{
    struct termios modes {};
    if (fd_ < 0 || tcgetattr(fd_, &modes) != 0)
        return std::nullopt;
    return modes;
}

} // namespace sovtest
