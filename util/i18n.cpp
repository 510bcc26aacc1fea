#include "util/i18n.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <vector>

namespace i18n {

namespace {

// Whether text in UTF-8 can be written in the character set (the C locale's
// ASCII cannot hold Japanese, EUC-JP can).
bool Representable(const char *charset, std::string text)
{
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)))
        return false;
    std::vector<char> out(text.size() * 4 + 16);
    char *in = text.data();
    size_t inLeft = text.size();
    char *to = out.data();
    size_t outLeft = out.size();
    const bool ok = ::iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) &&
                    ::iconv(cd, nullptr, nullptr, &to, &outLeft) != static_cast<size_t>(-1);
    ::iconv_close(cd);
    return ok;
}

// Whether translations are shown (the locale's set can hold them).
bool translating = true;

} // namespace

const char *Text(const char *message) { return translating ? ::gettext(message) : message; }

void Start(const char *domain, const char *dir, const char *probe)
{
    std::setlocale(LC_ALL, "");
    ::bindtextdomain(domain, dir);
    ::textdomain(domain);
    const char *charset = nl_langinfo(CODESET);
    if (charset == nullptr || ::strcasecmp(charset, "UTF-8") == 0 || ::strcasecmp(charset, "UTF8") == 0)
        return;
    // The translations are kept in UTF-8; gettext would write what the
    // locale's set cannot hold as question marks.
    ::bind_textdomain_codeset(domain, "UTF-8");
    const bool holds = Representable(charset, ::gettext(probe));
    ::bind_textdomain_codeset(domain, charset);
    // (The console's catalogue sets the locale again as it loads: the
    // choice is kept here, not in the locale.)
    translating = holds;
}

std::string Filled(std::string_view text, std::initializer_list<std::string_view> arguments)
{
    const std::vector<std::string_view> args(arguments);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1, index = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            index = index * 10 + static_cast<size_t>(text[j++] - '0');
        const bool positional = j < text.size() && text[j] == '$' && index > 0;
        if (positional)
            ++j;
        else
            j = i + 1;
        if (j < text.size() && text[j] == 's') {
            const size_t n = positional ? index - 1 : next++;
            if (n < args.size())
                out += args[n];
            i = j;
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace i18n
