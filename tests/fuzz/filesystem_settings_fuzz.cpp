// The file-system service over any mount list and settings file, through its
// C interface in a scratch tree. A read that succeeds gives one record per
// file system the documented rules find (lines cut as the stand-in cuts
// them; a test tree's list: its lines as they are, when absolute ('#'
// comments and empty lines are not); a mountinfo text: '#' comment lines
// left out, the fifth field (fields apart at blanks) with the kernel's octal
// escapes decoded when absolute, type and source after the lone "-", the top mount of a
// point, pseudo types and unmeasurable points left out), in order, with the
// text "listed" or "<type> <source>", a mode of 2 to 4 and a spare of 0.
// Storing what was read is accepted and reads back the same records and
// interval.
//
// First byte: bit 0 set = a mountinfo text, else a list. The rest up to its
// first NUL is that text, the remainder the settings file (with no NUL, the
// text is a fixed one and the rest the settings file).
#include "agentlib/filesystem_settings.h"
#include "tests/fuzz/framing.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace {

struct Fs {
    std::string path, text;
};

// The lines of a text as the stand-in cuts them: at LF, a CR belonging to
// the line end only directly before an LF.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::min(text.find('\n', pos), text.size());
        std::string line = text.substr(pos, end - pos);
        if (end < text.size() && !line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        pos = end + 1;
    }
    return out;
}

// The fields of a mountinfo line: the words between blanks (space or tab).
std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        if (end > pos)
            out.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<Fs> expectedList(const std::string &list)
{
    std::vector<Fs> out;
    for (const std::string &line : lines(list))
        if (!line.empty() && line[0] == '/' && line.size() < SOV_FS_PATH_SIZE)
            out.push_back({line, "listed"});
    return out;
}

std::vector<Fs> expectedMounts(const std::string &mountinfo)
{
    static const std::set<std::string> pseudo = {
        "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
        "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
        "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};
    std::vector<Fs> out;
    for (const std::string &line : lines(mountinfo)) {
        const std::vector<std::string> f = fields(line);
        if (!f.empty() && f[0].front() == '#')
            continue; // a comment line
        size_t dash = 0;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (dash < 6 || dash + 3 > f.size())
            continue;
        const std::string path = unescape(f[4]);
        if (path.front() != '/')
            continue; // the kernel writes absolute mount points only
        std::erase_if(out, [&](const Fs &fs) { return fs.path == path; });
        if (!pseudo.contains(f[dash + 1]))
            out.push_back({path, f[dash + 1] + " " + unescape(f[dash + 2])});
    }
    std::erase_if(out, [](const Fs &fs) {
        struct statvfs st {};
        return fs.path.empty() || fs.path.size() >= SOV_FS_PATH_SIZE || ::statvfs(fs.path.c_str(), &st) != 0 ||
               st.f_blocks == 0;
    });
    return out;
}

// The records of a read, or an empty list when it failed.
struct Read {
    SOV_FS_THRESHOLD *head = nullptr;
    LONG interval = -5;
    int rc = 0;
    Read()
    {
        head = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
        FUZZ_CHECK(head != nullptr);
        rc = File_ReadThresholdFromFile(head, &interval);
    }
    ~Read() { FreeMemofStruct(&head); }
    Read(const Read &) = delete;
    Read &operator=(const Read &) = delete;
};

bool sameRecord(const SOV_FS_THRESHOLD &a, const SOV_FS_THRESHOLD &b)
{
    return std::memcmp(&a, &b, offsetof(SOV_FS_THRESHOLD, next)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool mounts = (data[0] & 1) != 0;
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t nul = input.find('\0');
    const std::string source = nul != std::string::npos ? input.substr(0, nul)
                               : mounts ? "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n30 22 0:5 / /proc rw - proc proc rw\n"
                                        : "/\n/srv/data\n";
    const std::string settings = nul == std::string::npos ? input : input.substr(nul + 1);
    fuzz::removeScratch("standin");
    fuzz::writeScratch(mounts ? "standin/mountinfo" : "standin/filesystems", source);
    fuzz::writeScratch("data/SOVFs.conf", settings);

    Read first;
    if (first.rc == 0)
        return 0;
    FUZZ_CHECK(first.rc == 1);
    FUZZ_CHECK(!fuzz::cutShort(settings, "filesystem-settings"));
    const std::vector<Fs> expected = mounts ? expectedMounts(source) : expectedList(source);
    size_t n = 0;
    for (const SOV_FS_THRESHOLD *r = first.head; r != nullptr; r = r->next, ++n) {
        FUZZ_CHECK(n < expected.size());
        const Fs &fs = expected[n];
        FUZZ_CHECK(std::string(r->path, fs.path.size()) == fs.path && r->path[fs.path.size()] == '\0');
        const std::string text = fs.text.substr(0, SOV_FS_TEXT_SIZE - 1);
        FUZZ_CHECK(std::string(r->text, text.size()) == text && r->text[text.size()] == '\0');
        FUZZ_CHECK(r->mode >= SOV_FS_MODE_OFF && r->mode <= SOV_FS_MODE_SPACE && r->spare == 0);
    }
    FUZZ_CHECK(n == expected.size());

    // Stored as read: the same records and interval come back.
    const int stored = ResetFilesysService(first.head, first.interval);
    FUZZ_CHECK(stored == 0 || stored == -1);
    FUZZ_CHECK(fuzz::writtenWhole(fuzz::readScratch("data/SOVFs.conf"), "filesystem-settings"));
    Read second;
    FUZZ_CHECK(second.rc == 1 && second.interval == first.interval);
    const SOV_FS_THRESHOLD *a = first.head, *b = second.head;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
        FUZZ_CHECK(sameRecord(*a, *b));
    FUZZ_CHECK(a == nullptr && b == nullptr);
    return 0;
}
