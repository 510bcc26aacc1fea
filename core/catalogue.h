// String catalogue without a screen: "[ID]="text"" entries looked up by text
// ID, the catalogue of the user's language loaded as the console loads it.
// The console (through readstrfile.h) and sovmonctl share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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

// Copies the text of the ID into destination, which must hold
// kReadStringSize bytes: "No Such Name" when absent or empty. False, with
// destination empty, when the catalogue text is null.
bool LookUpText(const char *id, char *destination, const char *text);

// The text of the ID in the loaded catalogue (SOV_RcFileBuf), as the console
// shows it: "No Such Name" when absent, empty or nothing is loaded.
std::string CatalogueText(std::string_view id);

// LANG, or null when unset.
char *GetEnvLang();

// True when LANG chooses the Japanese catalogue.
bool JapaneseChosen();

// The character set of the user's locale, as the screen library decides on
// it (setlocale(LC_ALL, "") and nl_langinfo(CODESET)).
const char *LocaleCharset();

// True when a character set name means UTF-8.
bool IsUtf8Charset(const char *charset);

// Converts catalogue text (UTF-8) to charset with iconv. False, with text
// unchanged, when iconv has no such conversion or charset cannot hold every
// character of the text.
bool ConvertCatalogue(std::string &text, const char *charset);

// Loads the catalogue of the language LANG chooses into SOV_RcFileBuf; false
// when the program must end (the reason is logged). The Japanese texts are
// stored in UTF-8: in a locale of another character set (ja_JP.eucJP) they
// are converted to it; a set that cannot hold them gets the English
// catalogue instead of unreadable bytes.
bool LoadCatalogue();

// Releases SOV_RcFileBuf and sets it back to null.
void FreeCatalogue();
