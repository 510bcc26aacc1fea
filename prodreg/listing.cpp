// -l and -ll: the products with their marks, and with their report table
// entries.
#include "prodreg.h"
#include "hostbase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

bool emptyList(DWORD count, DWORD width)
{
    return static_cast<uint64_t>(count) * width == 0;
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
    std::string shown(name, ::strnlen(name, kNameBuffer - 1));
    if (shown.size() > kShownName)
        shown = shown.substr(0, kKeptName) + "...";
    char number[16];
    std::snprintf(number, sizeof number, "%3d", st.index++);
    std::string row = std::string(number) + "   " + shown;
    if (row.size() < kMarkColumn)
        row.append(kMarkColumn - row.size(), ' ');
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
