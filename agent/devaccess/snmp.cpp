// SNMP and rack settings. The flags, the agent's community and the rack ID
// live in the registry store, with defaults for what is not stored yet; the
// communities to choose from come from the SNMP daemon's configuration (see
// agent/README.md, "SNMP and rack settings"). The community name is a shared
// secret: it is never logged (lines are named by number) and its value file
// is readable by root only.
#include "snmp.h"

#include "hostbase.h"
#include "registry_private.h"
#include "snmp_rack.h"
#include "tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace snmpsim {

bool validCommunity(std::string_view name)
{
    if (name.empty() || name.size() > kCommunityMax)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

std::vector<std::string> splitWords(std::string_view line)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (blank(line[i])) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"' || line[i] == '\'') {
            const char quote = line[i++];
            while (i < line.size() && line[i] != quote) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word += line[i++];
            }
            if (i < line.size())
                ++i; // the closing quote
        } else {
            while (i < line.size() && !blank(line[i])) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word += line[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The community word of a directive's words (the directive first), or
// nullptr when the line is no community directive. missing is set when it is
// one but names no community.
const std::string *communityWord(const std::vector<std::string> &words, bool &missing)
{
    missing = false;
    const std::string directive = lower(words.front());
    if (directive == "rocommunity" || directive == "rwcommunity" || directive == "rocommunity6" ||
        directive == "rwcommunity6") {
        if (words.size() < 2) {
            missing = true;
            return nullptr;
        }
        return &words[1];
    }
    if (directive == "com2sec" || directive == "com2sec6") {
        size_t i = 1;
        // Options and their arguments come before the security name.
        while (i < words.size() && words[i].starts_with('-'))
            i += 2;
        // security name, source, community
        if (i + 2 >= words.size()) {
            missing = true;
            return nullptr;
        }
        return &words[i + 2];
    }
    return nullptr;
}

} // namespace

ConfCommunities parseCommunities(std::string_view text)
{
    ConfCommunities out;
    size_t lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        std::vector<std::string> words = splitWords(line);
        if (words.empty() || words.front().starts_with('#'))
            continue;
        bool missing = false;
        const std::string *name = communityWord(words, missing);
        if (missing) {
            out.unusable.push_back(lineNo);
            continue;
        }
        if (name == nullptr)
            continue;
        if (name->size() > kCommunityMax) {
            // Stored cut it would never match again; the agent cannot use it.
            out.tooLong.push_back(lineNo);
            continue;
        }
        if (!validCommunity(*name)) {
            out.unusable.push_back(lineNo);
            continue;
        }
        if (std::find(out.names.begin(), out.names.end(), *name) == out.names.end())
            out.names.push_back(*name);
    }
    return out;
}

std::string confPath()
{
    auto setting = standin::readFile(standin::treePath(kConfPathSetting));
    if (!setting)
        return kStandardConf;
    std::string_view path(*setting);
    path = path.substr(0, path.find('\n'));
    while (!path.empty() && (path.back() == ' ' || path.back() == '\r' || path.back() == '\t'))
        path.remove_suffix(1);
    while (!path.empty() && (path.front() == ' ' || path.front() == '\t'))
        path.remove_prefix(1);
    if (path.empty())
        return kStandardConf;
    // A relative path is taken inside the agent tree.
    return path.front() == '/' ? std::string(path) : standin::treePath(path);
}

} // namespace snmpsim

namespace {

using snmpsim::kCommunityMax;
using snmpsim::kRackIdMax;

constexpr const char *kSource = "snmp";
constexpr const char *kSnmpKey = "SOFTWARE/MIROVAN/SOVAgent/SNMP";
constexpr const char *kRackKey = "SOFTWARE/MIROVAN/SOVAgent/RACK";
constexpr const char *kDefaultCommunity = "public";
constexpr int kFailed = 1;
constexpr int kDone = 0;

const HKEY kRoot = SOV_HKEY_LOCAL_MACHINE_VALUE;

void logProblem(DWORD severity, int line, const std::string &message)
{
    SovLog(g_debug_flag | severity, kSource, line, "%s", message.c_str());
}

class Key {
public:
    ~Key()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    // false when the key does not exist (its values then read as not stored).
    bool open(const char *path) { return RegOpenKeyEx(kRoot, path, 0, KEY_READ, &key_) == ERROR_SUCCESS; }
    bool create(const char *path)
    {
        DWORD disposition = 0;
        return RegCreateKeyEx(kRoot, path, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key_, &disposition) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

enum class Read { Stored, NotStored, Unreadable };

Read readNumber(const Key &key, const char *name, LONG &value)
{
    if (key.get() == nullptr)
        return Read::NotStored;
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    LONG rc = RegQueryValueEx(key.get(), name, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return Read::NotStored;
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data)
        return Read::Unreadable;
    value = static_cast<LONG>(data);
    return Read::Stored;
}

// A text value, without its NUL, whatever its length.
Read readText(const Key &key, const char *name, std::string &value)
{
    if (key.get() == nullptr)
        return Read::NotStored;
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG rc = RegQueryValueEx(key.get(), name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return Read::NotStored;
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return Read::Unreadable;
    std::vector<char> buffer(size);
    rc = RegQueryValueEx(key.get(), name, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size);
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0 || size > buffer.size())
        return Read::Unreadable;
    value.assign(buffer.data(), strnlen(buffer.data(), size));
    return Read::Stored;
}

bool writeNumber(const Key &key, const char *name, LONG value)
{
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueEx(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data), sizeof data) ==
           ERROR_SUCCESS;
}

bool hasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Releases a list from its first record on.
void freeRecords(SOV_COMMUNITY *record)
{
    while (record != nullptr) {
        SOV_COMMUNITY *next = record->next;
        std::free(record);
        record = next;
    }
}

void fillRecord(SOV_COMMUNITY &record, LONG index, const std::string &name)
{
    record.index = index;
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
    record.next = nullptr;
}

} // namespace

extern "C" int GetCurrentRackId(char *rackId)
{
    if (rackId == nullptr || standin::faultRequested("GetCurrentRackId"))
        return kFailed;
    Key key;
    key.open(kRackKey);
    std::string value;
    const Read read = readText(key, "RackID", value);
    if (read == Read::Unreadable) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "the stored rack ID is not a text");
        return kFailed;
    }
    if (value.size() > kRackIdMax) {
        // Only a hand-edited store holds more; the first 255 are what the
        // console would have stored.
        logProblem(SOV_LOG_CONFIG, __LINE__,
                   "the stored rack ID is longer than 255 characters; its first 255 are used");
        value.resize(kRackIdMax);
    }
    std::memset(rackId, 0, SOV_RACK_ID_SIZE);
    std::memcpy(rackId, value.data(), value.size());
    return kDone;
}

extern "C" int ApplyRackmount(const char *rackId)
{
    if (rackId == nullptr || standin::faultRequested("ApplyRackmount"))
        return kFailed;
    const std::string_view text(rackId, strnlen(rackId, kRackIdMax + 1));
    if (text.size() > kRackIdMax || hasLineEnd(text)) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "rack ID refused: more than 255 characters or a line end");
        return kFailed;
    }
    Key key;
    if (!key.create(kRackKey) ||
        RegSetValueEx(key.get(), "RackID", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.data()),
                      static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS) {
        logProblem(SOV_LOG_SYSFAIL, __LINE__, "cannot store the rack ID");
        return kFailed;
    }
    SovLog(g_debug_flag, kSource, __LINE__, "rack ID \"%.*s\" applied", static_cast<int>(text.size()), text.data());
    return kDone;
}

extern "C" int GetSnmpFlagsfromReg(SOV_SNMP_FLAGS *flags)
{
    if (flags == nullptr || standin::faultRequested("GetSnmpFlagsfromReg"))
        return kFailed;
    SOV_SNMP_FLAGS out {0, 0};
    Key key;
    key.open(kSnmpKey);
    if (readNumber(key, "Enable", out.enable) == Read::Unreadable ||
        readNumber(key, "Permit", out.permit) == Read::Unreadable) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "an SNMP flag is not a 32-bit number");
        return kFailed;
    }
    *flags = out;
    return kDone;
}

extern "C" int SetSnmpFlagstoReg(const SOV_SNMP_FLAGS *flags)
{
    if (flags == nullptr || standin::faultRequested("SetSnmpFlagstoReg"))
        return kFailed;
    auto flag = [](LONG v) { return v == 0 || v == 1; };
    if (!flag(flags->enable) || !flag(flags->permit)) {
        logProblem(SOV_LOG_CONFIG, __LINE__,
                   "SNMP flags refused: " + std::to_string(flags->enable) + " " + std::to_string(flags->permit));
        return kFailed;
    }
    Key key;
    if (!key.create(kSnmpKey) || !writeNumber(key, "Enable", flags->enable) ||
        !writeNumber(key, "Permit", flags->permit)) {
        logProblem(SOV_LOG_SYSFAIL, __LINE__, "cannot store the SNMP flags");
        return kFailed;
    }
    return kDone;
}

extern "C" int GetCommunityNamefromReg(char *name)
{
    if (name == nullptr || standin::faultRequested("GetCommunityNamefromReg"))
        return kFailed;
    Key key;
    key.open(kSnmpKey);
    std::string value;
    switch (readText(key, "Community", value)) {
    case Read::NotStored:
        value = kDefaultCommunity;
        break;
    case Read::Unreadable:
        logProblem(SOV_LOG_CONFIG, __LINE__, "the stored SNMP community is not a text");
        return kFailed;
    case Read::Stored:
        break;
    }
    if (!snmpsim::validCommunity(value)) {
        // Its length only: the name is a secret.
        logProblem(SOV_LOG_CONFIG, __LINE__,
                   "the stored SNMP community (" + std::to_string(value.size()) + " characters) is not a usable name");
        return kFailed;
    }
    std::memset(name, 0, SOV_COMMUNITY_NAME_SIZE);
    std::memcpy(name, value.data(), value.size());
    return kDone;
}

extern "C" int SetCommunityNametoReg(const char *name)
{
    if (name == nullptr || standin::faultRequested("SetCommunityNametoReg"))
        return kFailed;
    const std::string_view value(name, strnlen(name, kCommunityMax + 1));
    if (!snmpsim::validCommunity(value)) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "SNMP community refused: empty, longer than 31 characters or unprintable");
        return kFailed;
    }
    Key key;
    if (!key.create(kSnmpKey) ||
        SovRegSetPrivateValue(key.get(), "Community", REG_SZ, reinterpret_cast<const BYTE *>(value.data()),
                              static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS) {
        logProblem(SOV_LOG_SYSFAIL, __LINE__, "cannot store the SNMP community");
        return kFailed;
    }
    return kDone;
}

extern "C" int GetCommunityNamefromConf(SOV_COMMUNITY *first)
{
    if (first == nullptr)
        return 0;
    // The caller's record is filled in place; whatever it linked is not ours.
    first->next = nullptr;
    if (standin::faultRequested("GetCommunityNamefromConf"))
        return 0;
    const std::string path = snmpsim::confPath();
    auto text = standin::readFile(path);
    if (!text) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "cannot read the SNMP configuration " + path);
        return 0;
    }
    const snmpsim::ConfCommunities found = snmpsim::parseCommunities(*text);
    for (size_t line : found.tooLong)
        logProblem(SOV_LOG_CONFIG, __LINE__,
                   path + " line " + std::to_string(line) + ": community longer than 31 characters left out");
    for (size_t line : found.unusable)
        logProblem(SOV_LOG_CONFIG, __LINE__, path + " line " + std::to_string(line) + ": no usable community");
    if (found.names.empty())
        return 0;

    fillRecord(*first, 0, found.names[0]);
    SOV_COMMUNITY *last = first;
    for (size_t i = 1; i < found.names.size(); ++i) {
        auto *record = static_cast<SOV_COMMUNITY *>(std::malloc(sizeof(SOV_COMMUNITY)));
        if (record == nullptr) {
            logProblem(SOV_LOG_SYSFAIL, __LINE__, "System malloc failed!");
            freeRecords(first->next);
            first->next = nullptr;
            return 0;
        }
        fillRecord(*record, static_cast<LONG>(i), found.names[i]);
        last->next = record;
        last = record;
    }
    return static_cast<int>(std::min<size_t>(found.names.size(), 0x7fffffff));
}

extern "C" int TestCurrentSameasBefore(const char *current, const SOV_COMMUNITY *head, LONG *position)
{
    if (current == nullptr || position == nullptr || standin::faultRequested("TestCurrentSameasBefore"))
        return 1;
    const std::string_view wanted(current, strnlen(current, SOV_COMMUNITY_RECORD_NAME));
    for (const SOV_COMMUNITY *r = head; r != nullptr; r = r->next) {
        if (std::string_view(r->name, strnlen(r->name, sizeof r->name)) == wanted) {
            *position = r->index;
            return 0;
        }
    }
    return 1;
}

extern "C" void FreeCommnityStruct(SOV_COMMUNITY **head)
{
    if (head == nullptr)
        return;
    freeRecords(*head);
    *head = nullptr;
}
