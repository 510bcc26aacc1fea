// The SNMP and rack settings service's reading of the SNMP daemon's
// configuration, as plain functions (the operations are in snmp_rack.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace snmpsim {

// Where the configuration is read: the SNMP daemon's standard file, unless
// the agent tree names another one in kConfPathSetting.
inline constexpr char kStandardConf[] = "/etc/snmp/snmpd.conf";
inline constexpr char kConfPathSetting[] = "standin/snmpd_conf_path";
// Read limits: the setting holds one path; a daemon configuration is a few
// kilobytes, and 4 MiB leaves room for any real one.
inline constexpr size_t kConfPathSettingCap = 8192;
inline constexpr size_t kConfCap = 4 * 1024 * 1024;

// The longest community the agent stores (its buffer holds 32 bytes), and the
// longest rack ID (256 bytes).
inline constexpr size_t kCommunityMax = 31;
inline constexpr size_t kRackIdMax = 255;

// A name the service stores as the agent's community: 1 to kCommunityMax
// bytes, none of them a control character.
bool validCommunity(std::string_view name);

// The words of a configuration line as the SNMP daemon splits them: blanks
// separate words; a word that starts with a double or single quote runs to
// the matching quote (blanks included); a backslash takes the next character
// as it is.
std::vector<std::string> splitWords(std::string_view line);

struct ConfCommunities {
    std::vector<std::string> names; // usable names, each once, in file order
    std::vector<size_t> tooLong;    // lines (from 1) whose name is longer than kCommunityMax
    std::vector<size_t> unusable;   // lines with a community directive but no usable name
};

// The communities the configuration text defines: rocommunity, rwcommunity,
// rocommunity6, rwcommunity6 (the name is the first word) and com2sec,
// com2sec6 (options such as "-Cn context" first, then security name, source
// and the name). Directives are matched in any case; lines whose first word
// starts with '#' are comments.
ConfCommunities parseCommunities(std::string_view text);

// The configuration file the service reads.
std::string confPath();

} // namespace snmpsim
