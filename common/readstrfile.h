// String catalogue: "[ID]="text"" entries looked up by text ID.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr int kReadStringSize = 1024;

// Destination of every lookup; valid until the next one.
extern char ReadString[kReadStringSize];
// The loaded catalogue text (file bytes followed by a NUL), or null.
extern char *SOV_RcFileBuf;

// Opens "%SovDir%" + relativePath for reading and stores its size; null on
// failure (logged).
FILE *OpenStrFile(const char *relativePath, int32_t *size);

// Leaves the value of the ID in the lookup buffer (empty when absent).
// -1 when the catalogue text is null, else 0.
int CPFindDestStr(const char *text, const char *id);

// Copies the text of the ID into destination ("No Such Name" when absent or
// empty) and returns destination, which must hold kReadStringSize bytes.
char *CPGetText(const char *id, char *destination, char *text);

// LANG, or null when unset.
char *GetEnvLang();

// The character set of the user's locale, as the screen library decides on
// it (setlocale(LC_ALL, "") and nl_langinfo(CODESET)).
const char *LocaleCharset();

// True when a character set name means UTF-8.
bool IsUtf8Charset(const char *charset);

// Converts catalogue text (UTF-8) to charset with iconv. False, with text
// unchanged, when iconv has no such conversion or charset cannot hold every
// character of the text.
bool ConvertCatalogue(std::string &text, const char *charset);
