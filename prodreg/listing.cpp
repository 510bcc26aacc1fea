// -l and -ll: the products with their marks, and with their report table
// entries.
#include "agentlib/hostbase.h"
#include "prodreg/prodreg.h"

#include <nlohmann/json.hpp>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace prodreg;

namespace {

constexpr size_t kShownName = 20;  // longer names are shortened to this
constexpr size_t kKeptName = 17;   // ... keeping this many characters
constexpr size_t kMarkColumn = 35; // the link mark follows this field
constexpr int kMarkGap = 20;       // spaces between the two marks

// Copies slot i of a name list into a 256-byte buffer, cut to 255.
void copySlot(char (&name)[kNameBuffer], const char *data, DWORD width, DWORD i)
{
    const char *slot = data + static_cast<size_t>(i) * (static_cast<size_t>(width) + 1);
    size_t len = ::strnlen(slot, static_cast<size_t>(width) + 1);
    if (len > kNameBuffer - 1)
        len = kNameBuffer - 1;
    std::memcpy(name, slot, len);
    name[len] = '\0';
}

bool emptyList(DWORD count, DWORD width) { return static_cast<uint64_t>(count) * width == 0; }

// One UTF-8 character at the start of text: its length in bytes, or 0 when
// the bytes there are not a valid UTF-8 character.
size_t utf8Length(std::string_view text, char32_t &c)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    size_t len = lead >= 0xc2 && lead <= 0xdf   ? 2
                 : lead >= 0xe0 && lead <= 0xef ? 3
                 : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                : 0;
    if (len == 0 || text.size() < len)
        return 0;
    c = lead & (0x7f >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3f);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[len] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    return len;
}

// Terminal columns of a character: two for the wide East Asian ones, none
// for combining marks, whatever the caller's locale is.
size_t columnsOf(char32_t c)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t {});
    if (c < 0x80 || utf8 == locale_t {})
        return 1;
    locale_t previous = ::uselocale(utf8);
    int w = ::wcwidth(static_cast<wchar_t>(c));
    ::uselocale(previous);
    return w < 0 ? 1 : static_cast<size_t>(w);
}

struct ShownName {
    std::string text;
    size_t columns = 0;
};

// The name as the listing shows it. Counted in terminal columns: a UTF-8
// name is cut only between characters, so the text stays valid and the marks
// stay in their columns. A name that is not UTF-8 counts a column a byte.
ShownName shownName(std::string_view name)
{
    std::vector<std::pair<size_t, size_t>> chars; // bytes, columns
    size_t columns = 0;
    for (size_t pos = 0; pos < name.size();) {
        char32_t c = 0;
        size_t len = utf8Length(name.substr(pos), c);
        if (len == 0) {
            chars.assign(name.size(), {1, 1});
            columns = name.size();
            break;
        }
        chars.emplace_back(len, columnsOf(c));
        columns += chars.back().second;
        pos += len;
    }
    if (columns <= kShownName)
        return {std::string(name), columns};
    ShownName shown;
    size_t bytes = 0;
    for (const auto &[len, cols] : chars) {
        if (shown.columns + cols > kKeptName)
            break;
        bytes += len;
        shown.columns += cols;
    }
    shown.text = std::string(name.substr(0, bytes)) + "...";
    shown.columns += 3;
    return shown;
}

} // namespace

extern "C" int product_list(void)
{
    DWORD count = 0, width = 0;
    char *data = nullptr;
    if (AMACRTEnumProduct(&count, &width, &data) == 0) {
        say("Can't access the products installed\n");
        return 16;
    }
    if (emptyList(count, width)) {
        say(" There is no product installed\n");
        std::free(data);
        return 0;
    }
    // One flag for the whole walk: when the check fails, the row shows
    // whatever the library left in it.
    DWORD linked = 0;
    for (DWORD i = 0; i < count; ++i) {
        char name[kNameBuffer];
        copySlot(name, data, width, i);
        if (AMACRTCheckInnerProduct(name, &linked) == 0)
            PRODREG_LOG("Get inner product error!\n");
        DWORD manual = AMACRTIsManualProduct(name);
        print_list(name, linked, manual);
    }
    std::free(data);
    return 0;
}

extern "C" int product_list_entry(void)
{
    DWORD count = 0, width = 0;
    char *data = nullptr;
    if (AMACRTEnumProduct(&count, &width, &data) == 0) {
        say("Can't enumerate the products installed\n");
        return 16;
    }
    if (emptyList(count, width)) {
        say(" There is no product installed\n");
        std::free(data);
        return 0;
    }
    say("No.  PRODUCT / Entry\n");
    for (DWORD i = 0; i < count; ++i) {
        char name[kNameBuffer];
        copySlot(name, data, width, i);
        say(" %ld  %s\n", static_cast<long>(i) + 1, name);
        DWORD linked = 0;
        if (AMACRTCheckInnerProduct(name, &linked) == 0) {
            PRODREG_LOG("Product not be inner register!!!\n");
            continue;
        }
        if (linked == 0)
            continue;
        char paths[kListPathBuffer] = {};
        InnerProductParam record {};
        record.dwSize = sizeof record;
        record.dwInnerTablePathLen = kPathCapacity;
        record.chInnerTablePath = paths;
        DWORD read = AMACRTReadInnerProductParam(0, name, &record);
        print_list_entry(read, paths, sizeof paths);
    }
    std::free(data);
    return 0;
}

namespace prodreg {

int product_list_json()
{
    DWORD count = 0, width = 0;
    char *data = nullptr;
    if (AMACRTEnumProduct(&count, &width, &data) == 0) {
        say("Can't access the products installed\n");
        return 16;
    }
    nlohmann::json products = nlohmann::json::array();
    for (DWORD i = 0; !emptyList(count, width) && i < count; ++i) {
        char name[kNameBuffer];
        copySlot(name, data, width, i);
        // A product whose link cannot be checked is not shown as linked.
        DWORD linked = 0;
        if (AMACRTCheckInnerProduct(name, &linked) == 0) {
            PRODREG_LOG("Get inner product error!\n");
            linked = 0;
        }
        products.push_back(
            {{"number", i + 1}, {"name", name}, {"linked", linked != 0}, {"manual", AMACRTIsManualProduct(name) != 0}});
    }
    std::free(data);
    // A name that is not UTF-8 keeps its other bytes; the bad ones become U+FFFD.
    const std::string text =
        nlohmann::json {{"products", products}}.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    say("%s\n", text.c_str());
    return 0;
}

void print_list(const char *name, DWORD linked, DWORD manual)
{
    if (name == nullptr) {
        PRODREG_LOG("print_list(): product name is NULL\n");
        return;
    }
    RunState &st = runState();
    if (st.first == 1) {
        say("  No.  PRODUCT                LinkedWithAgent         Manually\n");
        st.first = 0;
    }
    ShownName shown = shownName(std::string_view(name, ::strnlen(name, kNameBuffer - 1)));
    char number[16];
    std::snprintf(number, sizeof number, "%3d", st.index++);
    std::string row = std::string(number) + "   " + shown.text;
    const size_t used = std::strlen(number) + 3 + shown.columns;
    if (used < kMarkColumn)
        row.append(kMarkColumn - used, ' ');
    row += linked != 0 ? '*' : '-';
    row.append(kMarkGap, ' ');
    row += manual != 0 ? '*' : '-';
    say(" %s\n", row.c_str());
}

void print_list_entry(DWORD read, const char *paths, size_t size)
{
    if (read == 0) {
        say("      '-- \"Read report table error\"\n");
        return;
    }
    if (paths == nullptr) {
        PRODREG_LOG("print_list_entry(): param chInnerTablePath is NULL\n");
        return;
    }
    // Items: path, NUL, 12 bytes. The first item closes the branch, so the
    // walk starts at the second and prints the first last.
    size_t firstLen = ::strnlen(paths, size);
    if (firstLen == 0 || firstLen == size)
        return; // an empty list, or no path ends inside the buffer
    size_t pos = firstLen + 1 + SOV_PATH_ITEM_EXTRA;
    while (pos < size) {
        size_t len = ::strnlen(paths + pos, size - pos);
        if (len == 0 || len == size - pos)
            break;
        say("      %s %.*s \n", "|--", static_cast<int>(len), paths + pos);
        pos += len + 1 + SOV_PATH_ITEM_EXTRA;
    }
    say("      %s %s \n", "'--", paths);
}

} // namespace prodreg
