// The two string catalogues of SOVmonsetup, checked through the console's own
// lookup: every text ID is found, format texts carry exactly the conversions
// their callers pass arguments for, and every text fits where the console
// puts it on an 80x24 screen (a CJK character takes two columns).

#include "kit/readstrfile.h"
#include "tests/support/text_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Kind {
    Title,      // window title, message-box title, title suffix
    Tab,        // tab menu entry
    Button,     // newt button; three action buttons share one row
    Label,      // label beside an entry or list
    Toggle,     // check box or radio button text
    ListRow,    // row of a narrow list (the action lists are 22 columns wide)
    Message,    // one-line message box text, or a label line of that width
    ScreenLine, // help line and root text, drawn across the 80-column screen
};

int columnLimit(Kind kind)
{
    switch (kind) {
    case Kind::Title:
        return 30;
    case Kind::Tab:
        return 24;
    case Kind::Button:
        return 14;
    case Kind::Label:
        return 30;
    case Kind::Toggle:
        return 50;
    case Kind::ListRow:
        return 22;
    case Kind::Message:
        return 70; // a message box is the text plus 5 columns of frame
    case Kind::ScreenLine:
        return 78;
    }
    return 0;
}

struct Entry {
    const char *id;
    Kind kind;
    const char *conversions; // the printf conversions the text must hold, in order
    int lower = 0;           // bounds a range message is filled with, lower first
    int upper = 0;
    std::size_t maxBytes = 0; // the text as shown must fit this many bytes (0: no byte limit)
};

// Range messages go into 80-byte buffers (the watchdog's into 160 bytes); a
// failed-call message into 100 bytes; the off-line maintenance panel copies
// its title into 100 bytes and its messages into 120; tab names sit in 41-byte
// slots; the CPU period labels in 16 bytes; the storage error kinds in 32.
// The byte length of the report and reset column heads sizes the CPU entries.
constexpr std::size_t kRange = 79;
constexpr const char *kLongestCallName = "Mylex_ReadThresholdFromFile";

constexpr std::array kEntries = std::to_array<Entry>({
    {"MAIN_HELPLINE_ID", Kind::ScreenLine, ""},
    {"MAIN_ROOTTEXT_ID", Kind::ScreenLine, ""},
    {"TITTLE_MAIN_ID", Kind::Title, ""},
    {"MAIN_TABNAME_GENERAL_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_CPU_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_SYSLOG_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_STORAGE_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_FILESYS_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_LAN_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_MYLEX_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_OFLMU_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_TEMP_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_VOL_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_WDT_ID", Kind::Tab, "", 0, 0, 40},
    {"MAIN_TABNAME_SHUTDOWN_ID", Kind::Tab, "", 0, 0, 40},
    {"BUTTON_OK_ID", Kind::Button, ""},
    {"BUTTON_CANCEL_ID", Kind::Button, ""},
    {"BUTTON_CLOSE_ID", Kind::Button, ""},
    {"HWERR_OPEN_ID", Kind::Message, ""},
    {"INPUT_NULL_ID", Kind::Message, ""},
    {"WAIT_STORING_ID", Kind::Message, ""},
    {"FUNC_CALL_ERR", Kind::Message, "%s", 0, 0, 99},
    // CPU load
    {"TITTLE_CPU_ID", Kind::Title, ""},
    {"CPU_SAMPLE_ID", Kind::Label, ""},
    {"CPU_UTILI_ID", Kind::Label, ""},
    {"CPU_CPUCYCLE1_ID", Kind::ListRow, "", 0, 0, 15},
    {"CPU_CPUCYCLE2_ID", Kind::ListRow, "", 0, 0, 15},
    {"CPU_CPUCYCLE3_ID", Kind::ListRow, "", 0, 0, 15},
    {"CPU_CPUCYCLE4_ID", Kind::ListRow, "", 0, 0, 15},
    {"CPU_CPUCYCLE5_ID", Kind::ListRow, "", 0, 0, 15},
    {"CPU_CPUCYCLE6_ID", Kind::ListRow, "", 0, 0, 15},
    {"CPU_CPU_ID", Kind::Label, ""},
    {"CPU_ENABLE_ID", Kind::Toggle, ""},
    {"CPU_REPORT_ID", Kind::Label, "", 0, 0, 15},
    {"CPU_RESET_ID", Kind::Label, "", 0, 0, 15},
    {"CPU_FATAL_ID", Kind::Label, ""},
    {"CPU_WARNING_ID", Kind::Label, ""},
    {"CPUERR_FATALBIG_ID", Kind::Message, ""},
    {"CPUERR_WARNSMALL_ID", Kind::Message, ""},
    {"CPUERR_ORDER_ID", Kind::Message, ""},
    // Storage and its threshold sub-panel
    {"TITTLE_STORAGE_ID", Kind::Title, ""},
    {"STOG_DEVICE_ID", Kind::Label, ""},
    {"MYLEX_THRESHOLD_ID", Kind::Button, ""},
    {"STOG_RESET_ID", Kind::Button, ""},
    {"STOG_DEFAULT_ID", Kind::Button, ""},
    {"STORERR_NONESEL_ID", Kind::Message, ""},
    {"STORERR_INTERVAL_ID", Kind::Message, "%d%d", 1, 3600, kRange},
    {"STORERR_DAEMON_ID", Kind::Message, ""},
    {"STORERR_WRITE_ID", Kind::Message, ""},
    {"STOGSUB_THRESHOLD_ID", Kind::Label, ""},
    {"STOGSUB_RECOERR_ID", Kind::ListRow, "", 0, 0, 31},
    {"STOGSUB_NRERR_ID", Kind::ListRow, "", 0, 0, 31},
    {"STOGSUB_MEDERR_ID", Kind::ListRow, "", 0, 0, 31},
    {"STOGSUB_HWERR_ID", Kind::ListRow, "", 0, 0, 31},
    {"STOGSUB_ENABLE_ID", Kind::Toggle, ""},
    {"STOGSUB_THRESHOLD1_ID", Kind::Title, ""},
    // Filled with 1 and 3600, which are not bounds of the rule it states: no conversions.
    {"TEMPERR_THRESHOLD_ID", Kind::Message, "", 1, 3600, kRange},
    // File systems
    {"TITTLE_FILESYS_ID", Kind::Title, ""},
    {"FILE_DEVICE_ID", Kind::Label, ""},
    {"FILE_DISABLE_ID", Kind::Toggle, ""},
    {"FILE_ENABLECP_ID", Kind::Toggle, ""},
    {"FILE_ENABLEBY_ID", Kind::Toggle, ""},
    {"FILE_FATAL_ID", Kind::Label, ""},
    {"FILE_WARNING_ID", Kind::Label, ""},
    {"FILEERR_FATALB_ID", Kind::Message, ""},
    {"FILEERR_INTERVAL_ID", Kind::Message, "%d%d", 1, 3600, kRange},
    {"FILEERR_WARNS_ID", Kind::Message, ""},
    {"FILEERR_ORDER_ID", Kind::Message, ""},
    // LAN
    {"TITTLE_LAN_ID", Kind::Title, ""},
    {"LAN_HW_ID", Kind::Label, ""},
    {"LAN_RETRY_ID", Kind::Label, ""},
    {"LAN_ABORT_ID", Kind::Label, ""},
    {"LANERR_INTERVAL_ID", Kind::Message, "%d%d", 1, 3600, kRange},
    {"LANERR_HW_ID", Kind::Message, "%d%d", 0, 100, kRange},
    {"LANERR_RETRY_ID", Kind::Message, "%d%d", 10, 50, kRange},
    {"LANERR_ABORT_ID", Kind::Message, "%d%d", 10, 50, kRange},
    // RAID controller
    {"TITTLE_MYLEX_ID", Kind::Title, ""},
    {"MYLEXERR_INTERVAL_ID", Kind::Message, "%d%d", 10, 3600, kRange},
    // Syslog
    {"TITTLE_SYSLOG_ID", Kind::Title, ""},
    {"SYSLOG_MONITOR_ID", Kind::Label, ""},
    {"SYSLOG_SETTING_ERR_ID", Kind::Message, "%d%d", 10, 3600, kRange},
    // General
    {"TITTLE_GENERAL_ID", Kind::Title, ""},
    {"GENERAL_ENABLE_ID", Kind::Toggle, ""},
    {"GENERAL_PERMIT_ID", Kind::Toggle, ""},
    {"GENERAL_SNMPC_ID", Kind::Label, ""},
    {"GENERAL_RACK_ID", Kind::Label, ""},
    // Off-line maintenance
    {"TITTLE_OFLMU_ID", Kind::Title, "", 0, 0, 99},
    {"OFLMU_OFFLINE_ID", Kind::Message, ""},
    {"OFLMU_CHECK1_ID", Kind::Toggle, ""},
    {"OFLMU_CHECK2_ID", Kind::Toggle, ""},
    {"OFLMUWARN_REBOOT_ID", Kind::Title, "", 0, 0, 99},
    {"OFLMU_REBOOTNOW_ID", Kind::Message, "", 0, 0, 119},
    {"OFLMUERR_GET_ID", Kind::Message, "", 0, 0, 119},
    {"OFLMUERR_SET_ID", Kind::Message, "", 0, 0, 119},
    // Temperature and voltage
    {"TITTLE_TEMP_ID", Kind::Title, ""},
    {"TEMP_SENSOR_ID", Kind::Label, ""},
    {"TEMP_ENABLE_ID", Kind::Toggle, ""},
    {"TEMP_HFATAL_ID", Kind::Label, ""},
    {"TEMP_HWARNING_ID", Kind::Label, ""},
    {"TEMP_LWARNING_ID", Kind::Label, ""},
    {"TEMP_LFATAL_ID", Kind::Label, ""},
    {"TITTLE_VOL_ID", Kind::Title, ""},
    {"VOL_SENSOR_ID", Kind::Label, ""},
    {"VOL_ENABLE_ID", Kind::Toggle, ""},
    {"VOL_HNORECO_ID", Kind::Label, ""},
    {"VOL_HFATAL_ID", Kind::Label, ""},
    {"VOL_HWARNING_ID", Kind::Label, ""},
    {"VOL_LWARNING_ID", Kind::Label, ""},
    {"VOL_LFATAL_ID", Kind::Label, ""},
    {"VOL_LNORECO_ID", Kind::Label, ""},
    {"EXCESS_LIMITATION_ID", Kind::Message, ""},
    {"COMPARISION_ID", Kind::Message, ""},
    {"IPMISENSOR_GET_ID", Kind::Message, ""},
    {"IPMISENSOR_SET_ID", Kind::Message, ""},
    // Shutdown
    {"TITTLE_SHUTDOWN_ID", Kind::Title, ""},
    {"SHUTDOWN_HANG_ID", Kind::Toggle, ""},
    {"SHUTDOWN_TIMEOUT_ID", Kind::Label, ""},
    {"SHUTDOWN_WHEN_ID", Kind::Label, ""},
    {"SHUTDOWN_WACTION1_ID", Kind::ListRow, ""},
    {"SHUTDOWN_WACTION2_ID", Kind::ListRow, ""},
    {"SHUTDOWN_AFTER_ID", Kind::Label, ""},
    {"SHUTDOWN_AACTION1_ID", Kind::ListRow, ""},
    {"SHUTDOWN_AACTION2_ID", Kind::ListRow, ""},
    {"SHUTDOWN_AACTION3_ID", Kind::ListRow, ""},
    {"SHUTDOWN_AACTION4_ID", Kind::ListRow, ""},
    {"SDERR_RANGE_ID", Kind::Message, "%d%d", 300, 6000, kRange},
    // Watchdog timer
    {"TITTLE_WDT_ID", Kind::Title, ""},
    {"WDT_HANG_ID", Kind::Toggle, ""},
    {"WDT_INTERVAL_ID", Kind::Label, ""},
    {"WDTERR_TRANGE_ID", Kind::Message, "%d%d", 90, 600, 159},
    {"WDTERR_IRANGE_ID", Kind::Message, "%d%d", 30, 60, 159},
});
static_assert(kEntries.size() == 131);

// Strict UTF-8 decoding: no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<std::u32string> decodeUtf8(std::string_view bytes)
{
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + extra >= bytes.size())
            return std::nullopt;
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// East Asian wide and fullwidth blocks that Japanese text uses.
bool isWide(char32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
           (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF01 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Display columns of a text, or an explanation when a character's width is
// not certain on the terminal (control, combining or ambiguous-width
// characters).
std::optional<int> displayColumns(std::string_view text, std::string &why)
{
    auto decoded = decodeUtf8(text);
    if (!decoded) {
        why = "not valid UTF-8";
        return std::nullopt;
    }
    int columns = 0;
    for (char32_t cp : *decoded) {
        if (cp >= 0x20 && cp <= 0x7E) {
            columns += 1;
        } else if (isWide(cp)) {
            columns += 2;
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            why = std::string("character ") + hex + " has no certain width";
            return std::nullopt;
        }
    }
    return columns;
}

// The printf conversions of a text in order, each as written ("%%" included),
// so that any stray percent sign shows up as a difference.
std::string conversionsOf(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        std::size_t j = i + 1;
        while (j < text.size() && std::string_view("-+ #0'").find(text[j]) != std::string_view::npos)
            ++j;
        while (j < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '*' || text[j] == '.'))
            ++j;
        while (j < text.size() && std::string_view("hlLqjzt").find(text[j]) != std::string_view::npos)
            ++j;
        if (j < text.size())
            ++j; // the conversion character, whatever it is
        out.append(text.substr(i, j - i));
        i = j - 1;
    }
    return out;
}

std::string formatted(const Entry &entry, const std::string &text)
{
    char out[2048];
    std::string_view conversions = entry.conversions;
    if (conversions == "%d%d")
        std::snprintf(out, sizeof out, text.c_str(), entry.lower, entry.upper);
    else if (conversions == "%s")
        std::snprintf(out, sizeof out, text.c_str(), kLongestCallName);
    else
        return text;
    return out;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

using sovtest::lines;

TEST(Catalogue, EveryTextIsFoundWellFormedAndFitsTheScreen)
{
    for (const char *language : {"E", "J"}) {
        const std::string path = std::string(SOV_SOURCE_DATA_DIR) + "/" + language + "_ctlpanel.rc";
        SCOPED_TRACE(path);
        std::string text = readFile(path);
        if (text.empty()) {
            ADD_FAILURE() << "cannot read the catalogue";
            continue;
        }
        EXPECT_TRUE(decodeUtf8(text).has_value()) << "the file is not valid UTF-8";

        // Key lines: each exactly [ID]="text" on one line, one per known ID.
        std::vector<std::string> keyLines;
        std::map<std::string, int> keyCount;
        for (const std::string &line : lines(text)) {
            if (line.empty() || line[0] != '[')
                continue;
            keyLines.push_back(line);
            std::size_t close = line.find(']');
            std::string id = line.substr(1, close == std::string::npos ? 0 : close - 1);
            ++keyCount[id];
            EXPECT_TRUE(close != std::string::npos && line.compare(close, 3, "]=\"") == 0 && line.back() == '"' &&
                        line.find('"', close + 3) == line.size() - 1)
                << "malformed entry: " << line;
        }
        for (const auto &[id, count] : keyCount) {
            bool known = false;
            for (const Entry &entry : kEntries)
                known = known || id == entry.id;
            EXPECT_TRUE(known) << "unknown text ID " << id;
        }

        for (const Entry &entry : kEntries) {
            SCOPED_TRACE(entry.id);
            EXPECT_EQ(keyCount[entry.id], 1) << "entries of this ID";
            // The lookup takes the first key line that begins with the ID, so
            // no longer key may stand before the ID's own line.
            for (const std::string &line : keyLines) {
                if (std::string_view(line).substr(1).starts_with(entry.id)) {
                    EXPECT_EQ(line.substr(1, std::strlen(entry.id) + 1), std::string(entry.id) + "]")
                        << "shadowed by " << line;
                    break;
                }
            }

            const std::string value = CPGetText(entry.id, ReadString, text.data());
            if (value == "No Such Name") {
                ADD_FAILURE() << "not found by the lookup";
                continue;
            }
            // Only a text whose conversions match what the caller passes may
            // be used as a format, here as in the console.
            if (conversionsOf(value) != entry.conversions) {
                ADD_FAILURE() << "conversions \"" << conversionsOf(value) << "\", expected \"" << entry.conversions
                              << "\" in: " << value;
                continue;
            }

            const std::string shown = formatted(entry, value);
            std::string why;
            std::optional<int> columns = displayColumns(shown, why);
            if (!columns) {
                ADD_FAILURE() << why << ": " << shown;
                continue;
            }
            EXPECT_LE(*columns, columnLimit(entry.kind)) << "too wide: " << shown;
            if (entry.maxBytes != 0) {
                EXPECT_LE(shown.size(), entry.maxBytes) << "too long for its buffer: " << shown;
            }
        }
    }
}

} // namespace
