// raidsvcsetup's reading of its two files, over any content, in a scratch
// tree: the start priority (get_priority) and the settings values
// (read_infparam), each against the documented rules worked out here on the
// whole text. Only the reading functions are called: nothing is installed,
// linked or deleted.
//
// The input is used as the priority file and as the settings file.
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"
#include "tools/raidsvcsetup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kLineKept = 8192;

struct Line {
    std::string text; // without its newline and one carriage return before it
    bool overlong;    // longer than the readers keep
};

// A file's lines: every byte is part of a line, NULs included; the text
// after the last newline is a line when it is not empty.
std::vector<Line> lines(std::string_view all)
{
    std::vector<Line> out;
    while (!all.empty()) {
        size_t end = all.find('\n');
        std::string_view raw = all.substr(0, end);
        all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
        Line l {std::string(raw.substr(0, kLineKept)), raw.size() > kLineKept};
        if (!l.text.empty() && l.text.back() == '\r')
            l.text.pop_back();
        out.push_back(std::move(l));
    }
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The priority a file names: the first line holding "SOVraidmon" whose
// first non-blank is not '#'; after the name, blanks, a number 0-99 and
// blanks only.
std::optional<int> expectedPriority(const std::vector<Line> &file)
{
    for (const Line &l : file) {
        const std::string &t = l.text;
        size_t name = t.find("SOVraidmon");
        if (name == std::string::npos)
            continue;
        size_t first = 0;
        while (first < t.size() && blank(t[first]))
            ++first;
        if (first < t.size() && t[first] == '#')
            continue;
        if (l.overlong)
            return std::nullopt;
        size_t i = name + 10;
        while (i < t.size() && blank(t[i]))
            ++i;
        size_t digits = i;
        long value = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && value <= 99)
            value = value * 10 + (t[i++] - '0');
        if (i == digits || value > 99)
            return std::nullopt;
        while (i < t.size() && blank(t[i]))
            ++i;
        if (i != t.size())
            return std::nullopt;
        return static_cast<int>(value);
    }
    return std::nullopt;
}

struct Setting {
    raidsvcsetup::InfParam result;
    std::string value;
};

// A key's value: past the first line naming the section, the first line
// naming the key gives what follows the key and one more character, unless
// it is too long or holds a NUL; a line with a '[' before it ends the
// section.
Setting expectedSetting(const std::vector<Line> &file, const std::string &section, const std::string &key,
                        size_t valueSize)
{
    size_t i = 0;
    while (i < file.size() && file[i].text.find(section) == std::string::npos)
        ++i;
    for (++i; i < file.size(); ++i) {
        const std::string &t = file[i].text;
        size_t at = t.find(key);
        if (at != std::string::npos) {
            std::string v = t.substr(std::min(t.size(), at + key.size() + 1));
            if (file[i].overlong || v.size() + 1 > valueSize || v.find('\0') != std::string::npos)
                return {raidsvcsetup::InfParam::TooLong, {}};
            return {raidsvcsetup::InfParam::Found, v};
        }
        if (t.find('[') != std::string::npos)
            break;
    }
    return {raidsvcsetup::InfParam::NotFound, {}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::vector<Line> file = lines(input);
    const std::string &root = fuzz::scratchRoot();

    // The priority: the documented answer; nothing written on a refusal,
    // and no error number for a regular file that names no priority.
    fuzz::writeScratch("data/daemon_priority", input);
    int priority = -7, error = -7;
    const bool got = raidsvcsetup::get_priority(&priority, root.c_str(), &error);
    const std::optional<int> expected = expectedPriority(file);
    FUZZ_CHECK(got == expected.has_value());
    FUZZ_CHECK(got ? priority == *expected : priority == -7);
    FUZZ_CHECK(error == -7);

    // The settings: every key the tool reads, into exact-size buffers so a
    // write past the end shows; a refusal leaves the buffer as it was.
    fuzz::writeScratch("data/sovraidmon.inf", input);
    std::FILE *fp = std::fopen((root + "/data/sovraidmon.inf").c_str(), "r");
    FUZZ_CHECK(fp != nullptr);
    struct Query {
        const char *section, *key;
    };
    for (const Query q : {Query {"Linux common", "LogFile"}, Query {"Linux common", "DatFile"},
                          Query {"ErrorLog", "TruncateSize"}, Query {"[", "="}}) {
        for (size_t capacity : {size_t {0}, size_t {1}, size_t {8}, size_t {PATH_MAX}}) {
            std::unique_ptr<char[]> value(new char[capacity + 1]);
            std::memset(value.get(), 0x5A, capacity + 1);
            const raidsvcsetup::InfParam result =
                raidsvcsetup::read_infparam(fp, q.section, q.key, value.get(), capacity);
            const Setting want = expectedSetting(file, q.section, q.key, capacity);
            FUZZ_CHECK(result == want.result);
            FUZZ_CHECK(value[capacity] == 0x5A);
            if (result == raidsvcsetup::InfParam::Found)
                FUZZ_CHECK(std::string(value.get(), want.value.size()) == want.value &&
                           value[want.value.size()] == '\0');
            else
                for (size_t i = 0; i < capacity; ++i)
                    FUZZ_CHECK(value[i] == 0x5A);
        }
    }
    std::fclose(fp);
    return 0;
}
