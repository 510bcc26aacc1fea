// The lines standin/faults may hold: every fault the stand-in honours, and
// the one reading of the file. The services ask for their faults by these
// names; a line naming anything else is logged and ignored. Self-contained
// (the standard library only), so that the tests that write fault lists can
// refuse a name the stand-in does not know.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace standin {

// "Operation" fails the operation as its callers see a failure;
// "Operation:<result>" makes it return that result where that result arises;
// "Operation:throw" makes it throw inside (caught at the library's edge).
inline constexpr std::string_view kFaultNames[] = {
    // libhostbase.so: the registry store and named events
    "RegCreateKeyEx",
    "RegSetValueEx",
    "RegSetValueEx:throw",
    "RegQueryValueEx:throw",
    "OpenEvent",
    // a writer of a several-file record stopped half way
    "standin:exit-after-intent",
    "standin:exit-after-first-rename",
    // a store's flush fails as a failing device's would: the new files'
    // bytes, or their directories
    "standin:fail-file-flush",
    "standin:fail-directory-flush",
    // every call of a watched operation logged (standin/base/calls.h)
    "standin:log-calls",
    // libhwprobe.so: CPU, LAN and file-system settings
    "GetCpuDataFromRegistry",
    "PutCpuThreshold",
    "PutCycletoReg",
    "GetLanDataFromRegistry",
    "PutLanThreshold",
    "File_ReadThresholdFromFile",
    "TestInputFilesysParameter",
    "ResetFilesysService",
    // libdevaccess.so: storage, RAID controller, SNMP and rack settings
    "ReadThresholdFromFile",
    "WriteThreshold:-1",
    "WriteThreshold:-2",
    "ResetStorageService:-1",
    "ResetStorageService:-2",
    "SetDefaultStorageService:-1",
    "SetDefaultStorageService:-2",
    "Mylex_ReadThresholdFromFile",
    "ResetMylexService:-1",
    "ResetMylexService:-2",
    "GetCurrentRackId",
    "ApplyRackmount",
    "GetSnmpFlagsfromReg",
    "SetSnmpFlagstoReg",
    "GetCommunityNamefromReg",
    "SetCommunityNametoReg",
    "GetCommunityNamefromConf",
    "TestCurrentSameasBefore",
    // libdevaccessipmi.so: IPMI sensors and the off-line maintenance utility
    "GetIpmiTempLocation",
    "TempGetIpmiThreshold",
    "TempSetIpmiThreshold",
    "GetIpmiVoltLocation",
    "VoltGetIpmiThreshold",
    "VoltpSetIpmiThreshold",
    "GetInstallStatus",
    "GetUtlBootMode",
    "OFLMUSetMode",
    // sovsensor.dll: shutdown and watchdog settings
    "GetTimeoutAct",
    "SetTimeoutAct",
    "GetAllofShutDown",
    "SetAllofShutDown",
    "GetAllofWDT",
    "SetAllofWDT",
    // the product libraries: those that read the state also throw there
    "AMACEXSetRegistryNumber",
    "AMACRTReadLanguageID",
    "SOVPRGX_readRI",
    "SOVPRGX_PPVersionNewer",
    "AMACRTEnumProduct",
    "AMACRTEnumProduct:throw",
    "AMACRTCheckProduct",
    "AMACRTCheckProduct:throw",
    "AMACRTIsManualProduct",
    "AMACRTIsManualProduct:throw",
    "AMACRTReadProductParam",
    "AMACRTReadProductParam:throw",
    "AMACRTGetProductTime",
    "AMACRTGetProductTime:throw",
    "AMACRTDeleteProduct",
    "AMACRTDeleteProduct:throw",
    "GetProductInfo",
    "GetProductInfo:throw",
    "AMACRTEnumInnerProduct",
    "AMACRTEnumInnerProduct:throw",
    "AMACRTCheckInnerProduct",
    "AMACRTCheckInnerProduct:throw",
    "AMACRTIsManualInnerProduct",
    "AMACRTIsManualInnerProduct:throw",
    "AMACRTReadInnerProductParam",
    "AMACRTReadInnerProductParam:throw",
    "AMACRTWriteInnerProductParam",
    "AMACRTWriteInnerProductParam:throw",
    "AMACRTReadInnerSaveParam",
    "AMACRTReadInnerSaveParam:throw",
    "AMACRTAddInnerProduct",
    "AMACRTAddInnerProduct:throw",
    "AMACRTDeleteInnerProduct",
    "AMACRTDeleteInnerProduct:throw",
    "ExecRTCopy",
    "ExecRTCopy:throw",
    "registerPP",
    "registerPP:throw",
    "updatePP",
    "updatePP:throw",
    "UpdateSrc",
    "UpdateSrc:throw",
    // the power commands in the sandbox (scripts/power-standin)
    "reboot",
    "shutdown",
    "halt",
    "poweroff",
};

// "<name>=<number>": a number the operation reports (standin::faultNumber).
inline constexpr std::string_view kNumberFaults[] = {
    "GetCpuDataFromRegistry:count",
    "ReadThresholdFromFile:count",
};

// "<operation>(<arguments>):<result>": the answer of one call of a watched
// operation (standin::watchCall).
inline constexpr std::string_view kWatchedOperations[] = {
    "GetCpuDataFromRegistry",
    "GetCpuThreshold",
    "TestInputCpuParameter",
    "PutCpuThreshold",
    "PutCycletoReg",
    "TestInputLanParameter",
    "PutLanThreshold",
    "WriteThreshold",
    "TestInputFilesysParameter",
    "ResetFilesysService",
    "ResetMylexService",
    "OFLMUSetMode",
    // libdevaccessipmi.so: the sensors
    "GetIpmiTempLocation",
    "TempGetIpmiThreshold",
    "TempSetIpmiThreshold",
    "GetIpmiVoltLocation",
    "VoltGetIpmiThreshold",
    "VoltpSetIpmiThreshold",
    // sovsensor.dll: shutdown and watchdog settings
    "GetTimeoutAct",
    "SetTimeoutAct",
    "GetAllofShutDown",
    "SetAllofShutDown",
    "GetAllofWDT",
    "SetAllofWDT",
    // the product libraries
    "AMACEXSetRegistryNumber",
    "AMACRTReadLanguageID",
    "AMACRTEnumProduct",
    "AMACRTCheckProduct",
    "AMACRTIsManualProduct",
    "AMACRTReadProductParam",
    "AMACRTGetProductTime",
    "AMACRTDeleteProduct",
    "GetProductInfo",
    "AMACRTEnumInnerProduct",
    "AMACRTCheckInnerProduct",
    "AMACRTIsManualInnerProduct",
    "AMACRTReadInnerProductParam",
    "AMACRTWriteInnerProductParam",
    "AMACRTReadInnerSaveParam",
    "AMACRTAddInnerProduct",
    "AMACRTDeleteInnerProduct",
    "ExecRTCopy",
    "SOVPRGX_readRI",
    "SOVPRGX_PPVersionNewer",
    "registerPP",
    "updatePP",
    "UpdateSrc",
};

// A number as a fault line gives it: decimal with an optional '-', or
// hexadecimal after "0x".
constexpr bool faultNumberText(std::string_view text)
{
    const bool hex = text.size() > 2 && text.substr(0, 2) == "0x";
    if (hex)
        text.remove_prefix(2);
    else if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))
            return false;
    }
    return true;
}

// Whether a fault line (without its blanks) names a fault the stand-in
// honours: a name of kFaultNames, "<name>=<number>" for kNumberFaults, or
// "<operation>(<arguments>):<result>" for kWatchedOperations.
constexpr bool knownFault(std::string_view line)
{
    auto in = [](const auto &names, std::string_view name) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    if (in(kFaultNames, line))
        return true;
    // The arguments may hold anything, '=' too.
    const size_t open = line.find('(');
    if (open != std::string_view::npos && in(kWatchedOperations, line.substr(0, open))) {
        const size_t close = line.rfind("):");
        return close != std::string_view::npos && close > open && faultNumberText(line.substr(close + 2));
    }
    const size_t equals = line.find('=');
    return equals != std::string_view::npos && in(kNumberFaults, line.substr(0, equals)) &&
           faultNumberText(line.substr(equals + 1));
}

// One name line of a fault list.
struct FaultLine {
    std::string_view name; // blanks (spaces, tabs) at either end dropped
    size_t number = 0;     // from 1
};

// The name lines of a fault list, in order. Lines end at LF (a CR directly
// before it belongs to the line end); empty lines, lines of blanks and
// comment lines (first non-blank character '#') are left out.
inline std::vector<FaultLine> faultLines(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<FaultLine> out;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        else if (end > start && text[end - 1] == '\r')
            --end;
        std::string_view line = text.substr(start, end - start);
        start = next;
        ++number;
        while (!line.empty() && blank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && blank(line.back()))
            line.remove_suffix(1);
        if (!line.empty() && line.front() != '#')
            out.push_back({line, number});
    }
    return out;
}

// The name lines of a fault list that the stand-in does not know.
inline std::vector<FaultLine> unknownFaultLines(std::string_view text)
{
    std::vector<FaultLine> unknown;
    for (const FaultLine &line : faultLines(text))
        if (!knownFault(line.name))
            unknown.push_back(line);
    return unknown;
}

} // namespace standin
