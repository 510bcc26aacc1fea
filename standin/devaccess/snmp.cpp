// SNMP and rack settings. The flags, the agent's community and the rack ID
// live in the registry store, with defaults for what is not stored yet; the
// communities to choose from come from the SNMP daemon's configuration (see
// standin/README.md, "SNMP and rack settings"). The community name is a shared
// secret: it is never logged (lines are named by number) and its value file
// is readable by root only.
#include "standin/devaccess/snmp.h"

#include "agentlib/hostbase.h"
#include "agentlib/snmp_rack.h"
#include "standin/base/logging.h"
#include "standin/base/regkey.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace snmpsim {

bool validCommunity(std::string_view name)
{
    return !name.empty() && name.size() <= kCommunityMax && !standin::hasControl(name);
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
    // Names seen so far: each is listed once, at its first line, in one pass.
    std::unordered_set<std::string> seen;
    for (const standin::Line &line : standin::splitLines(text)) {
        std::vector<std::string> words = splitWords(line.text);
        if (words.empty() || words.front().starts_with('#'))
            continue;
        bool missing = false;
        const std::string *name = communityWord(words, missing);
        if (missing) {
            out.unusable.push_back(line.number);
            continue;
        }
        if (name == nullptr)
            continue;
        if (name->size() > kCommunityMax) {
            // Stored cut it would never match again; the agent cannot use it.
            out.tooLong.push_back(line.number);
            continue;
        }
        if (!validCommunity(*name)) {
            out.unusable.push_back(line.number);
            continue;
        }
        if (seen.insert(*name).second)
            out.names.push_back(*name);
    }
    return out;
}

std::string confPath()
{
    auto setting = standin::readFile(standin::treePath(kConfPathSetting), kConfPathSettingCap);
    if (!setting)
        return kStandardConf;
    std::string_view path = standin::trim(standin::firstLine(*setting));
    if (path.empty())
        return kStandardConf;
    // A relative path is taken inside the agent tree.
    return path.front() == '/' ? std::string(path) : standin::treePath(path);
}

} // namespace snmpsim

namespace {

using snmpsim::kCommunityMax;
using snmpsim::kRackIdMax;
using standin::RegKey;

constexpr const char *kSource = "snmp";
constexpr const char *kSnmpKey = "SOFTWARE/MIROVAN/SOVAgent/SNMP";
constexpr const char *kRackKey = "SOFTWARE/MIROVAN/SOVAgent/RACK";
constexpr const char *kDefaultCommunity = "public";
constexpr int kFailed = 1;
constexpr int kDone = 0;

constexpr standin::Log kLog(kSource);

// The bytes of an operation's text argument, at most max + 1 of them (so a
// longer one is seen to be longer without reading past it).
std::string_view argument(const char *text, size_t max) { return std::string_view(text, strnlen(text, max + 1)); }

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

// The configuration's text, or nullopt (logged once, with why). A path in
// the agent tree is the tree's own file (a link there is refused); a path
// outside it (the daemon's own file) may be a link, but only a regular file
// is read.
std::optional<std::string> readConf(const std::string &path)
{
    const std::string treePrefix = standin::agentDir() + "/";
    const standin::Links links = path.starts_with(treePrefix) ? standin::Links::Refuse : standin::Links::Follow;
    standin::ReadResult read = standin::readBounded(path, snmpsim::kConfCap, links);
    if (!read.text)
        kLog.config(__LINE__, "cannot read the SNMP configuration " + path + ": " + read.reason());
    return std::move(read.text);
}

int communitiesFromConf(SOV_COMMUNITY *first)
{
    // The caller's record is filled in place; whatever it linked is not ours.
    first->next = nullptr;
    if (standin::faultRequested("GetCommunityNamefromConf"))
        return 0;
    const std::string path = snmpsim::confPath();
    auto text = readConf(path);
    if (!text)
        return 0;
    const snmpsim::ConfCommunities found = snmpsim::parseCommunities(*text);
    {
        standin::SkippedLines skipped(kSource, path);
        for (size_t line : found.tooLong)
            skipped.add(__LINE__, line, "community longer than 31 characters left out");
        for (size_t line : found.unusable)
            skipped.add(__LINE__, line, "no usable community");
    }
    if (found.names.empty())
        return 0;

    fillRecord(*first, 0, found.names[0]);
    SOV_COMMUNITY *last = first;
    for (size_t i = 1; i < found.names.size(); ++i) {
        auto *record = static_cast<SOV_COMMUNITY *>(std::malloc(sizeof(SOV_COMMUNITY)));
        if (record == nullptr) {
            kLog.sysfail(__LINE__, "System malloc failed!");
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

} // namespace

extern "C" int GetCurrentRackId(char *rackId)
{
    return standin::guarded(kSource, "GetCurrentRackId", kFailed, [&] {
        if (rackId == nullptr || standin::faultRequested("GetCurrentRackId"))
            return kFailed;
        RegKey key;
        key.open(kRackKey);
        std::string value;
        if (key.readText("RackID", value) == RegKey::Read::Unreadable) {
            kLog.config(__LINE__, "the stored rack ID is not a text");
            return kFailed;
        }
        if (value.size() > kRackIdMax) {
            // Only a hand-edited store holds more; its first 255 bytes, cut
            // at a character, are what the console would have stored.
            kLog.config(__LINE__, "the stored rack ID is longer than 255 bytes; its first whole characters are used");
        }
        // A tail cut inside a character (by an older console) is dropped, so
        // what is shown can be edited.
        value = std::string(standin::wholeCharacters(value, kRackIdMax));
        std::memset(rackId, 0, SOV_RACK_ID_SIZE);
        std::memcpy(rackId, value.data(), value.size());
        return kDone;
    });
}

extern "C" int ApplyRackmount(const char *rackId)
{
    return standin::guarded(kSource, "ApplyRackmount", kFailed, [&] {
        if (rackId == nullptr || standin::faultRequested("ApplyRackmount"))
            return kFailed;
        const std::string_view text = argument(rackId, kRackIdMax);
        if (text.size() > kRackIdMax || text.find_first_of("\r\n") != std::string_view::npos) {
            kLog.config(__LINE__, "rack ID refused: more than 255 characters or a line end");
            return kFailed;
        }
        RegKey key;
        if (!key.create(kRackKey) || !key.writeText("RackID", text)) {
            kLog.sysfail(__LINE__, "cannot store the rack ID");
            return kFailed;
        }
        // The rack ID is no secret; the log escapes any control byte in it.
        kLog.info(__LINE__, "rack ID \"" + std::string(text) + "\" applied " + standin::changedBy());
        return kDone;
    });
}

extern "C" int GetSnmpFlagsfromReg(SOV_SNMP_FLAGS *flags)
{
    return standin::guarded(kSource, "GetSnmpFlagsfromReg", kFailed, [&] {
        if (flags == nullptr || standin::faultRequested("GetSnmpFlagsfromReg"))
            return kFailed;
        SOV_SNMP_FLAGS out {0, 0};
        RegKey key;
        key.open(kSnmpKey);
        if (key.readSigned("Enable", out.enable) == RegKey::Read::Unreadable ||
            key.readSigned("Permit", out.permit) == RegKey::Read::Unreadable) {
            kLog.config(__LINE__, "an SNMP flag is not a 32-bit number");
            return kFailed;
        }
        *flags = out;
        return kDone;
    });
}

extern "C" int SetSnmpFlagstoReg(const SOV_SNMP_FLAGS *flags)
{
    return standin::guarded(kSource, "SetSnmpFlagstoReg", kFailed, [&] {
        if (flags == nullptr || standin::faultRequested("SetSnmpFlagstoReg"))
            return kFailed;
        auto flag = [](LONG v) { return v == 0 || v == 1; };
        const std::string values = std::to_string(flags->enable) + " " + std::to_string(flags->permit);
        if (!flag(flags->enable) || !flag(flags->permit)) {
            kLog.config(__LINE__, "SNMP flags refused: " + values);
            return kFailed;
        }
        RegKey key;
        if (!key.create(kSnmpKey) || !key.writeSigned("Enable", flags->enable) ||
            !key.writeSigned("Permit", flags->permit)) {
            kLog.sysfail(__LINE__, "cannot store the SNMP flags");
            return kFailed;
        }
        kLog.info(__LINE__, "SNMP flags stored: Enable " + std::to_string(flags->enable) + ", Permit " +
                                std::to_string(flags->permit) + " " + standin::changedBy());
        return kDone;
    });
}

extern "C" int GetCommunityNamefromReg(char *name)
{
    return standin::guarded(kSource, "GetCommunityNamefromReg", kFailed, [&] {
        if (name == nullptr || standin::faultRequested("GetCommunityNamefromReg"))
            return kFailed;
        RegKey key;
        key.open(kSnmpKey);
        std::string value;
        switch (key.readText("Community", value)) {
        case RegKey::Read::NotStored:
            value = kDefaultCommunity;
            break;
        case RegKey::Read::Unreadable:
            kLog.config(__LINE__, "the stored SNMP community is not a text");
            return kFailed;
        case RegKey::Read::Stored:
            break;
        }
        if (!snmpsim::validCommunity(value)) {
            // Its length only: the name is a secret.
            kLog.config(__LINE__, "the stored SNMP community (" + std::to_string(value.size()) +
                                      " characters) is not a usable name");
            return kFailed;
        }
        std::memset(name, 0, SOV_COMMUNITY_NAME_SIZE);
        std::memcpy(name, value.data(), value.size());
        return kDone;
    });
}

extern "C" int SetCommunityNametoReg(const char *name)
{
    return standin::guarded(kSource, "SetCommunityNametoReg", kFailed, [&] {
        if (name == nullptr || standin::faultRequested("SetCommunityNametoReg"))
            return kFailed;
        const std::string_view value = argument(name, kCommunityMax);
        if (!snmpsim::validCommunity(value)) {
            kLog.config(__LINE__, "SNMP community refused: empty, longer than 31 characters or unprintable");
            return kFailed;
        }
        RegKey key;
        if (!key.create(kSnmpKey) || !key.writePrivateText("Community", value)) {
            kLog.sysfail(__LINE__, "cannot store the SNMP community");
            return kFailed;
        }
        // Its length only: the name is a secret.
        kLog.info(__LINE__,
                  "SNMP community stored (" + std::to_string(value.size()) + " characters) " + standin::changedBy());
        return kDone;
    });
}

extern "C" int GetCommunityNamefromConf(SOV_COMMUNITY *first)
{
    if (first == nullptr)
        return 0;
    return standin::guarded(kSource, "GetCommunityNamefromConf", 0, [&] { return communitiesFromConf(first); });
}

extern "C" int TestCurrentSameasBefore(const char *current, const SOV_COMMUNITY *head, LONG *position)
{
    return standin::guarded(kSource, "TestCurrentSameasBefore", 1, [&] {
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
    });
}

extern "C" void FreeCommnityStruct(SOV_COMMUNITY **head)
{
    if (head == nullptr)
        return;
    freeRecords(*head);
    *head = nullptr;
}
