// A program's own messages in the language of the locale, through gettext:
// the English text in the source is the message's ID, marked with _() where
// it is shown and with N_() where it is only named (a table, a constant) and
// translated where it is shown. xgettext finds both (po/CMakeLists.txt).
#pragma once

#include <libintl.h>

#include <initializer_list>
#include <string>
#include <string_view>

#define _(text) ::i18n::Text(text)
#define N_(text) text

namespace i18n {

// The locale of the environment (setlocale(LC_ALL, "")), and the program's
// messages from <dir>/<language>/LC_MESSAGES/<domain>.mo, chosen by
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG as gettext chooses. They come out
// in the locale's character set; where that set cannot hold the translation
// of probe (a message every translation has), in English, as the console
// does with its catalogue.
void Start(const char *domain, const char *dir, const char *probe);

// The translation of a message (the message itself without one, or where
// Start found the locale's set unable to hold the translations).
const char *Text(const char *message);

// The text with its conversions "%s" (in order) or "%N$s" (the Nth
// argument) replaced by the arguments; "%%" is a "%".
std::string Filled(std::string_view text, std::initializer_list<std::string_view> arguments);

} // namespace i18n
