#include "kit/panelkit.h"

#include "kit/autowin.h"
#include "kit/readstrfile.h"

#include <algorithm>
#include <limits>
#include <slang.h>

namespace kit {

void addHotKeys(newtComponent form, std::initializer_list<int> keys)
{
    for (int key : keys)
        newtFormAddHotKey(form, key);
}

Outcome run(newtComponent form)
{
    struct newtExitStruct es {};
    newtFormRun(form, &es);
    Outcome out;
    if (es.reason == newtExitStruct::NEWT_EXIT_HOTKEY)
        out.key = es.u.key;
    else if (es.reason == newtExitStruct::NEWT_EXIT_COMPONENT)
        out.component = es.u.co;
    return out;
}

std::string text(const char *id) { return CPGetText(id, ReadString, SOV_RcFileBuf); }

void message(const char *titleId, const char *messageId)
{
    // The message first: the title's lookup overwrites the shared buffer.
    std::string body = text(messageId);
    std::string title = text(titleId);
    msgWindow(title.c_str(), kOkLabel, body.c_str());
}

void errorMessage(const char *messageId)
{
    std::string body = text(messageId);
    msgWindow("Error", kOkLabel, body.c_str());
}

void rangeMessage(const char *titleId, const char *formatId, long lower, long upper)
{
    show(settings::Range(titleId, formatId, lower, upper));
}

void show(const settings::Message &m)
{
    std::string body = settings::MessageText(m, [](std::string_view id) { return text(std::string(id).c_str()); });
    std::string title = m.titleId.empty() ? std::string(settings::kErrorTitle) : text(m.titleId.c_str());
    msgWindow(title.c_str(), kOkLabel, body.c_str());
}

StoringNotice::StoringNotice(bool shown)
{
    if (!shown)
        return;
    form_ = std::make_unique<newtkit::Form>();
    newtComponent line = newtLabel(-1, -1, text("WAIT_STORING_ID").c_str());
    newtGrid grid = newtCreateGrid(1, 1);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, line, 1, 0, 1, 0, NEWT_ANCHOR_LEFT, 0);
    newtFormAddComponent(*form_, line);
    form_->openWindow(grid, nullptr); // no title: a line, not a dialog
    newtDrawForm(*form_);
    newtRefresh();
}

void StoringNotice::done()
{
    if (!form_)
        return;
    form_.reset();
    newtRefresh();
}

void failedCall(std::string_view callName) { show(settings::FailedCall(std::string(callName))); }

std::string formatNumbers(std::string_view format, std::span<const long> numbers)
{
    return settings::FillFormat(format, numbers);
}

void *rowKey(long key) { return reinterpret_cast<void *>(static_cast<intptr_t>(key)); }

long currentKey(newtComponent list)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(newtListboxGetCurrent(list)));
}

newtComponent listOf(std::span<const std::string> lines, int height, int flags)
{
    newtComponent list = newtListbox(-1, -1, height, flags);
    for (size_t i = 0; i < lines.size(); ++i)
        newtListboxAppendEntry(list, lines[i].c_str(), rowKey(static_cast<long>(i)));
    return list;
}

std::string padded(std::string_view text, int size)
{
    const size_t columns = size > 0 ? static_cast<size_t>(size - 1) : 0;
    std::string out(text.substr(0, std::min(text.size(), columns)));
    out.resize(columns, ' ');
    return out;
}

namespace {

template <class Int> std::optional<Int> parse(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative)
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    using Wide = __int128;
    const Wide limit = negative ? -Wide {std::numeric_limits<Int>::min()} : Wide {std::numeric_limits<Int>::max()};
    Wide magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = std::min<Wide>(magnitude * 10 + (c - '0'), limit);
    }
    return static_cast<Int>(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<int32_t> parseNumber(std::string_view text) { return parse<int32_t>(text); }

std::optional<int64_t> parseWideNumber(std::string_view text) { return parse<int64_t>(text); }

newtComponent numericEntry(std::string_view value, int width, bool enabled)
{
    newtComponent entry = newtEntry(-1, -1, nullptr, width, nullptr, enabled ? 0 : NEWT_FLAG_DISABLED);
    newtEntrySetFilter(entry, EntryNumricFilter, nullptr);
    setEntry(entry, value);
    return entry;
}

std::string entryText(newtComponent entry)
{
    const char *value = newtEntryGetValue(entry);
    return value != nullptr ? value : "";
}

void setEntry(newtComponent entry, std::string_view value)
{
    // The cursor goes after the text, ready for Backspace, unless the text
    // fills the entry: then newt would scroll its first character out of
    // sight, so the cursor starts on it.
    int width = 0;
    int height = 0;
    newtComponentGetSize(entry, &width, &height);
    const bool fits = value.size() < static_cast<size_t>(std::max(width, 0));
    std::string copy(value);
    newtEntrySet(entry, copy.c_str(), fits ? 1 : 0);
}

void setDisabled(newtComponent entry, bool disabled)
{
    newtEntrySetFlags(entry, NEWT_FLAG_DISABLED, disabled ? NEWT_FLAGS_SET : NEWT_FLAGS_RESET);
}

void cell(newtGrid grid, int col, int row, newtComponent c, Pad pad, int anchor)
{
    newtGridSetField(grid, col, row, NEWT_GRID_COMPONENT, c, pad.left, pad.top, pad.right, pad.bottom, anchor, 0);
}

void cell(newtGrid grid, int col, int row, newtGrid sub, Pad pad, int anchor)
{
    newtGridSetField(grid, col, row, NEWT_GRID_SUBGRID, sub, pad.left, pad.top, pad.right, pad.bottom, anchor, 0);
}

void repaintMark(newtComponent checkbox, char mark)
{
    newtkit::gotoComponent(checkbox, 1);
    SLsmg_set_color(NEWT_COLORSET_CHECKBOX);
    SLsmg_write_char(static_cast<SLwchar_Type>(static_cast<unsigned char>(mark)));
    newtRefresh();
}

void cursorBackTo(newtComponent component)
{
    newtkit::gotoComponent(component);
    newtRefresh();
}

MessageTexts messageTexts(const settings::Message &m)
{
    // The text first: a title's lookup overwrites the shared buffer.
    MessageTexts out;
    out.text = settings::MessageText(m, [](std::string_view id) { return text(std::string(id).c_str()); });
    out.title = m.titleId.empty() ? std::string(settings::kErrorTitle) : text(m.titleId.c_str());
    return out;
}

} // namespace kit

// newt's own cursor placement (window-relative, and kept by newt as where its
// cursor is); not in newt.h.
extern "C" void newtGotorc(int row, int col);

namespace kit {

void cursorBackToRow(newtComponent list)
{
    void *current = newtListboxGetCurrent(list);
    const int count = newtListboxItemCount(list);
    int index = 0;
    for (int i = 0; i < count; ++i) {
        char *text = nullptr;
        void *data = nullptr;
        newtListboxGetEntry(list, i, &text, &data);
        if (data == current) {
            index = i;
            break;
        }
    }
    int width = 0;
    int height = 0;
    newtComponentGetSize(list, &width, &height);
    const int shown = std::clamp(index, 0, std::max(height - 1, 0));
    int left = 0;
    int top = 0;
    newtComponentGetPosition(list, &left, &top);
    newtGotorc(top + shown, left);
    newtRefresh();
}

} // namespace kit
