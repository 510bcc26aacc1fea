// The console's panel kit: every chore that more than one panel does, so a
// panel module holds only its own layout and decisions. Built on newtkit (the
// newt owners and workarounds) and the catalogue; see monsetup/README.md for
// how a panel is put together.
#pragma once

#include "kit/newtkit.h"
#include "settings/message.h"

#include <cstdint>
#include <memory>
#include <newt.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kit {

// ---- Hot keys ------------------------------------------------------------
// One name each. F12 is newt's own key; forms that let it through treat it
// like any other key that leaves the form without a button.
inline constexpr int kHotKeyCtrlA = newtkit::kCtrlA; // 1
inline constexpr int kHotKeyCtrlO = newtkit::kCtrlO; // 15
inline constexpr int kHotKey128 = 128;
inline constexpr int kKeyF12 = NEWT_KEY_F12;

// Adds each hot key to the form.
void addHotKeys(newtComponent form, std::initializer_list<int> keys);

// ---- Running a form ------------------------------------------------------

// How a run of a form ended, for the panel loop to switch on.
struct Outcome {
    newtComponent component = nullptr; // the component that ended the form, if one did
    int key = 0;                       // the hot key (or F12) that ended it, if one did

    bool pressed(newtComponent c) const { return component != nullptr && component == c; }
    bool hotKey() const { return key != 0 && key != kKeyF12; }
    bool hotKey(int k) const { return key == k; }
    bool f12() const { return key == kKeyF12; }
};

Outcome run(newtComponent form);

// ---- Catalogue texts and messages ----------------------------------------

// The catalogue text of an ID, copied out of the shared lookup buffer (so it
// survives the next lookup). "No Such Name" for an ID the catalogue lacks.
std::string text(const char *id);

// Label of every message box's button.
inline constexpr const char *kOkLabel = " ok ";

// A message box: both texts from the catalogue, the button " ok ".
void message(const char *titleId, const char *messageId);
// A message box titled "Error" with a catalogue message.
void errorMessage(const char *messageId);
// A message box whose catalogue text holds two integer conversions, filled
// with the lower and then the upper bound.
void rangeMessage(const char *titleId, const char *formatId, long lower, long upper);

// A settings rule's message in a box: its format looked up in the catalogue
// and filled (settings::FillFormat), its title from the catalogue or "Error".
void show(const settings::Message &message);

// "FUNC_CALL_ERR" titled "Error", filled with the call's name.
void failedCall(std::string_view callName);

// A catalogue format filled with numbers in order: "%d", "%ld", "%u", "%lu"
// (and "%i") take the next number, "%%" is a percent sign, any other
// conversion is shown as it stands. The catalogue is a file, so its texts
// never reach printf as formats.
std::string formatNumbers(std::string_view format, std::span<const long> numbers);

// ---- Lists -----------------------------------------------------------------

// The key a list row carries, and the key of the list's current row.
void *rowKey(long key);
long currentKey(newtComponent list);

// A list of the lines (keys 0, 1, ...), height rows high (0: all), flags as
// newtListbox takes them.
newtComponent listOf(std::span<const std::string> lines, int height, int flags = 0);

// Text cut and padded as "%-<size>s" printed into a buffer of size bytes:
// size - 1 columns at most, padded with blanks to them.
std::string padded(std::string_view text, int size);

// ---- Numbers in entries --------------------------------------------------

// The one reading of a typed number: an optional leading minus followed by
// one or more decimal digits and nothing else. Held to the type's limits
// (a longer number saturates, it never wraps). Anything else, the empty
// text included, is no number.
std::optional<int32_t> parseNumber(std::string_view text);
std::optional<int64_t> parseWideNumber(std::string_view text);

// A number entry: EntryNumricFilter, the width, disabled or not, showing the
// value as setEntry does.
newtComponent numericEntry(std::string_view value, int width, bool enabled = true);
// What an entry holds.
std::string entryText(newtComponent entry);
// Shows the value with the cursor after it, or, when it fills the entry, from
// its first character (a value is always seen whole).
void setEntry(newtComponent entry, std::string_view value);
void setDisabled(newtComponent entry, bool disabled);

// ---- Layout ----------------------------------------------------------------

// Blank columns or rows around a grid cell.
struct Pad {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

void cell(newtGrid grid, int col, int row, newtComponent c, Pad pad = {}, int anchor = 0);
void cell(newtGrid grid, int col, int row, newtGrid sub, Pad pad = {}, int anchor = 0);

// ---- Drawing behind newt's back ------------------------------------------

// Draws a check box's mark directly (newt does not redraw a box that does not
// have the focus when its value is set) and brings it to the terminal.
void repaintMark(newtComponent checkbox, char mark);

// newt leaves the cursor where the last drawing ended; a callback that drew
// elsewhere puts it back on the component that has the focus.
void cursorBackTo(newtComponent component);

// ---- Panel state -----------------------------------------------------------

// Resets a panel's module state when the panel opens and again on every way
// out, so nothing points into a closed panel and nothing of the last opening
// is seen by the next.
template <class F> class ScopedReset {
public:
    explicit ScopedReset(F reset) : f_(std::move(reset)) { f_(); }
    ~ScopedReset() { f_(); }
    ScopedReset(const ScopedReset &) = delete;
    ScopedReset &operator=(const ScopedReset &) = delete;

private:
    F f_;
};

// ---- A long store ----------------------------------------------------------

// A short "please wait" line (WAIT_STORING_ID) in a small window of its own
// while a panel stores many rows, so the screen does not seem to hang. Shown
// only when asked for (a panel asks above its own row count), drawn at once,
// and taken away by done() or at the end of the scope. A message box the
// store shows takes it away first, so no box stands over a stale line.
class StoringNotice {
public:
    explicit StoringNotice(bool shown);
    ~StoringNotice() { done(); }
    StoringNotice(const StoringNotice &) = delete;
    StoringNotice &operator=(const StoringNotice &) = delete;
    void done();

private:
    std::unique_ptr<newtkit::Form> form_;
};

// ---- A rule's message in a box of the caller's -----------------------------

// The title and the text kit::show puts in its box, for a caller that shows
// them through a box of its own.
struct MessageTexts {
    std::string title;
    std::string text;
};
MessageTexts messageTexts(const settings::Message &message);

// ---- Lists, after a callback drew elsewhere -------------------------------

// Puts the cursor back on a list's current row, where newt keeps it: the
// list's row of the current entry, counted from its first shown row (exact
// for a list that shows all its rows, and for a one-row list).
void cursorBackToRow(newtComponent list);

} // namespace kit
