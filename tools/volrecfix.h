// volrecfix: rewrites the file-system monitor's log "SOVFs.log" from its
// long-path record format to its short-path one, beside the original.
//
// The log is a 52-byte header (record count N at bytes 8-11), N general
// records of 108 bytes carried over unchanged, and N path records in one of
// three layouts named by the size of their two path fields. All integers are
// little-endian; the records are read and written in place.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace volrecfix {

static_assert(std::endian::native == std::endian::little, "the log's integers are read in place");

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BOOL = std::int32_t;

struct FsLogH {
    unsigned char lead[8];
    DWORD count; // N, records in each table
    unsigned char rest[40];
};
static_assert(sizeof(FsLogH) == 52);
static_assert(offsetof(FsLogH, count) == 8);

// One general record; the tool never looks inside it.
struct FsTbl {
    unsigned char data[108];
};
static_assert(sizeof(FsTbl) == 108);

struct plFsLinuxTbl_4095 {
    WORD value1;
    WORD value2;
    char path1[4095];
    char path2[4095];
    WORD value3;
    DWORD value4;
    DWORD value5;
    DWORD value6;
    DWORD value7;
    WORD value8;
    WORD value9;
    DWORD value10;
};
static_assert(sizeof(plFsLinuxTbl_4095) == 8220);
static_assert(offsetof(plFsLinuxTbl_4095, value1) == 0);
static_assert(offsetof(plFsLinuxTbl_4095, value2) == 2);
static_assert(offsetof(plFsLinuxTbl_4095, path1) == 4);
static_assert(offsetof(plFsLinuxTbl_4095, path2) == 4099);
static_assert(offsetof(plFsLinuxTbl_4095, value3) == 8194);
static_assert(offsetof(plFsLinuxTbl_4095, value4) == 8196);
static_assert(offsetof(plFsLinuxTbl_4095, value5) == 8200);
static_assert(offsetof(plFsLinuxTbl_4095, value6) == 8204);
static_assert(offsetof(plFsLinuxTbl_4095, value7) == 8208);
static_assert(offsetof(plFsLinuxTbl_4095, value8) == 8212);
static_assert(offsetof(plFsLinuxTbl_4095, value9) == 8214);
static_assert(offsetof(plFsLinuxTbl_4095, value10) == 8216);

struct plFsLinuxTbl_4096 {
    WORD value1;
    WORD value2;
    char path1[4096];
    char path2[4096];
    WORD value3;
    unsigned char filler[2];
    DWORD value4;
    DWORD value5;
    DWORD value6;
    DWORD value7;
    WORD value8;
    WORD value9;
    DWORD value10;
};
static_assert(sizeof(plFsLinuxTbl_4096) == 8224);
static_assert(offsetof(plFsLinuxTbl_4096, value1) == 0);
static_assert(offsetof(plFsLinuxTbl_4096, value2) == 2);
static_assert(offsetof(plFsLinuxTbl_4096, path1) == 4);
static_assert(offsetof(plFsLinuxTbl_4096, path2) == 4100);
static_assert(offsetof(plFsLinuxTbl_4096, value3) == 8196);
static_assert(offsetof(plFsLinuxTbl_4096, filler) == 8198);
static_assert(offsetof(plFsLinuxTbl_4096, value4) == 8200);
static_assert(offsetof(plFsLinuxTbl_4096, value5) == 8204);
static_assert(offsetof(plFsLinuxTbl_4096, value6) == 8208);
static_assert(offsetof(plFsLinuxTbl_4096, value7) == 8212);
static_assert(offsetof(plFsLinuxTbl_4096, value8) == 8216);
static_assert(offsetof(plFsLinuxTbl_4096, value9) == 8218);
static_assert(offsetof(plFsLinuxTbl_4096, value10) == 8220);

struct plFsLinuxTbl_255 {
    WORD value1;
    WORD value2;
    char path1[255];
    char path2[255];
    WORD value3;
    DWORD value4;
    DWORD value5;
    DWORD value6;
    DWORD value7;
    WORD value8;
    WORD value9;
    DWORD value10;
};
static_assert(sizeof(plFsLinuxTbl_255) == 540);
static_assert(offsetof(plFsLinuxTbl_255, value1) == 0);
static_assert(offsetof(plFsLinuxTbl_255, value2) == 2);
static_assert(offsetof(plFsLinuxTbl_255, path1) == 4);
static_assert(offsetof(plFsLinuxTbl_255, path2) == 259);
static_assert(offsetof(plFsLinuxTbl_255, value3) == 514);
static_assert(offsetof(plFsLinuxTbl_255, value4) == 516);
static_assert(offsetof(plFsLinuxTbl_255, value5) == 520);
static_assert(offsetof(plFsLinuxTbl_255, value6) == 524);
static_assert(offsetof(plFsLinuxTbl_255, value7) == 528);
static_assert(offsetof(plFsLinuxTbl_255, value8) == 532);
static_assert(offsetof(plFsLinuxTbl_255, value9) == 534);
static_assert(offsetof(plFsLinuxTbl_255, value10) == 536);

// File wrappers with the names, argument order and results of the Win32
// calls. A "descriptor" is a POSIX file descriptor; -1 means failure.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;

// Position record: the offset is its third 32-bit field.
struct OVERLAPPED {
    DWORD Internal;
    DWORD InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
};
static_assert(offsetof(OVERLAPPED, Offset) == 8);

int CreateFile(const char *path, DWORD desiredAccess, DWORD shareMode, void *securityAttributes,
               DWORD creationDisposition, DWORD flagsAndAttributes, void *templateFile);
// Both: the delivered count is 0 first, then the bytes moved; a count below
// the one asked for means end of file (reading). 1 on success, 0 on error.
BOOL ReadFile(int hFile, void *buffer, DWORD bytesToRead, DWORD *bytesRead, OVERLAPPED *overlapped);
BOOL WriteFile(int hFile, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten, OVERLAPPED *overlapped);

// Fills a short record from a long one: values bit for bit, each path cut
// to at most 254 characters and NUL-terminated in its zeroed field.
void ShortenRecord(const plFsLinuxTbl_4095 &in, plFsLinuxTbl_255 &out);
void ShortenRecord(const plFsLinuxTbl_4096 &in, plFsLinuxTbl_255 &out);

// The whole run over the log at logPath (output: logPath + ".n"). Prints the
// tool's messages on standard output; returns the exit status, 0 or -1.
int RunVolRecFix(const std::string &logPath);

// The installed log path: <agent directory>/log/SOVFs.log.
std::string DefaultLogPath();

} // namespace volrecfix
