// sovmonctl's own messages in the language of the locale, as a user meets
// them: the installed program in a private agent tree under LANG,
// LC_MESSAGES and LC_ALL, in UTF-8 and in a locale of another character set.
// The words scripts read ("changed", "unchanged") stay English.
#include "tests/support/private_locales.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;

const std::string kCtl = Sandbox::agentPath("bin/sovmonctl");

// Runs sovmonctl with exactly these locale variables (the others unset).
RunResult ctl(const Sandbox &box, const std::vector<std::string> &locale, const std::vector<std::string> &args,
              std::string_view input = {})
{
    std::vector<std::string> argv = {"env",         "-u", "LANGUAGE", "-u", "LC_ALL", "-u",
                                     "LC_MESSAGES", "-u", "LC_CTYPE", "-u", "LANG"};
    argv.insert(argv.end(), locale.begin(), locale.end());
    argv.push_back(kCtl);
    argv.insert(argv.end(), args.begin(), args.end());
    return box.run(argv, input);
}

// UTF-8 text in another character set, or "" when it cannot be converted.
std::string Converted(std::string text, const char *charset)
{
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)))
        return "";
    std::string out(text.size() * 2 + 16, '\0');
    char *in = text.data();
    size_t inLeft = text.size();
    char *to = out.data();
    size_t outLeft = out.size();
    const bool ok = ::iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok ? out : "";
}

const std::string kTryEn = "Try 'sovmonctl --help'.\n";
const std::string kTryJa = "'sovmonctl --help' を参照してください。\n";

TEST(SovmonctlLanguage, OwnMessagesFollowTheLocaleAndVerdictsStayEnglish)
{
    struct Case {
        std::vector<std::string> locale;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<std::string> ja = {"LANG=ja_JP.UTF-8"};
    const std::vector<std::string> c = {"LANG=C"};
    // In order, over one tree: the set that changes comes before the one
    // that finds nothing to change.
    const Case cases[] = {
        {ja, {"show", "-x"}, "", 2, "", "sovmonctl: -x: show のオプションではありません\n" + kTryJa},
        {c, {"show", "-x"}, "", 2, "", "sovmonctl: -x: not an option of show\n" + kTryEn},
        {ja, {"show", "nosuch"}, "", 2, "", "sovmonctl: nosuch: そのような領域はありません\n"},
        {c, {"show", "nosuch"}, "", 2, "", "sovmonctl: nosuch: no such area\n"},
        // gettext's order: LC_ALL over LC_MESSAGES over LANG; the
        // characters are those of LC_CTYPE, and ASCII holds no Japanese.
        {{"LANG=C.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"},
         {"show", "nosuch"},
         "",
         2,
         "",
         "sovmonctl: nosuch: そのような領域はありません\n"},
        {{"LANG=C", "LC_MESSAGES=ja_JP.UTF-8"}, {"show", "nosuch"}, "", 2, "", "sovmonctl: nosuch: no such area\n"},
        {{"LANG=ja_JP.UTF-8", "LC_ALL=C"}, {"show", "nosuch"}, "", 2, "", "sovmonctl: nosuch: no such area\n"},
        {ja, {"set", "cpu", "nosuch=1"}, "", 2, "", "sovmonctl: cpu.nosuch: そのようなキーはありません\n"},
        {ja, {"set", "cpu", "sampling"}, "", 2, "", "sovmonctl: sampling: KEY=VALUE の形で指定してください\n"},
        // The reader's own words for what it found stay English.
        {ja,
         {"import", "-"},
         "{",
         2,
         "",
         "sovmonctl: 文書が JSON ではありません: 1 行目、2 桁目: syntax error while parsing object key - unexpected "
         "end of input; expected string literal\n"},
        {ja,
         {"import", "-"},
         "{\"syslog\": {\"interval\": 30, \"interval\": 40}}",
         2,
         "",
         "sovmonctl: syslog.interval: 二度以上書かれています\n"},
        {ja, {"import", "-"}, "{\"nosuch\": {}}", 2, "", "sovmonctl: nosuch: そのような領域はありません\n"},
        {ja, {"set", "syslog", "interval=30"}, "", 0, "syslog: changed\n", ""},
        {ja, {"set", "syslog", "interval=30"}, "", 0, "syslog: unchanged\n", ""},
        {ja, {"import", "-", "--check"}, "{\"syslog\": {\"interval\": 40}}", 0, "syslog: would change\n", ""},
        // Hardware this server lacks, and a value not stored with the others.
        {ja,
         {"set", "storage", "devices.nosuchdisk.medium.monitor=true"},
         "",
         2,
         "",
         "sovmonctl: storage.devices.nosuchdisk.medium.monitor: このサーバーにはそのデバイスがありません\n"},
        {ja,
         {"set", "storage", "devices.nosuchdisk.medium.monitor=true", "--skip-absent"},
         "",
         0,
         "storage: unchanged\n",
         "sovmonctl: storage.devices.nosuchdisk.medium.monitor: "
         "このサーバーにはそのデバイスがありません。飛ばしました\n"},
        {ja,
         {"set", "shutdown", "timeout=700"},
         "",
         1,
         "",
         "sovmonctl: shutdown.timeout: 監視がオンのときだけ保存されます: set shutdown monitor=true "
         "も指定してください\n"},
    };
    Sandbox box;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.locale.back() + " " + k.args.front() + " " + k.args.back());
        RunResult r = ctl(box, k.locale, k.args, k.input);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.err, k.err);
    }
}

// The usage in Japanese: the word for "Usage:" translated, the commands and
// options as they are, each synopsis line under the first.
TEST(SovmonctlLanguage, TheUsageIsTranslatedAndItsCommandsAreNot)
{
    Sandbox box;
    struct Case {
        std::string lang;
        std::string label; // then one space
        std::string exitStatus;
    };
    const Case cases[] = {
        {"LANG=ja_JP.UTF-8", "使い方:", "終了ステータス:"},
        {"LANG=C", "Usage:", "Exit status:"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.lang);
        RunResult r = ctl(box, {k.lang}, {"--help"});
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.out.rfind(k.label + " sovmonctl show ", 0), 0u) << r.out;
        // 使い方: is seven columns wide, as Usage: is six.
        const std::string indent(k.label == "Usage:" ? 7 : 8, ' ');
        EXPECT_NE(r.out.find("\n" + indent + "sovmonctl set AREA KEY=VALUE... [--check] [--diff] [--skip-absent]\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(k.exitStatus), std::string::npos) << r.out;
    }
}

// Outside UTF-8 the translations come in the locale's character set; where
// that set cannot hold Japanese, the messages are English (as the console's
// catalogue is) rather than question marks.
TEST(SovmonctlLanguage, TranslationsComeInTheLocalesCharacterSet)
{
    sovtest::PrivateLocales locales;
    ASSERT_TRUE(locales.addEucJp()) << "localedef could not make ja_JP.eucJP (package locales)";
    ASSERT_TRUE(locales.add("ja_JP.ISO-8859-1", "ja_JP", "ISO-8859-1"));
    const std::string eucJp = Converted("sovmonctl: nosuch: そのような領域はありません\n", "EUC-JP");
    ASSERT_FALSE(eucJp.empty());
    struct Case {
        std::string lang;
        std::string err;
    };
    const Case cases[] = {
        {"LANG=ja_JP.eucJP", eucJp},
        {"LANG=ja_JP.ISO-8859-1", "sovmonctl: nosuch: no such area\n"},
    };
    Sandbox box;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.lang);
        RunResult r = ctl(box, {k.lang, "LOCPATH=" + locales.dir()}, {"show", "nosuch"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, k.err);
    }
}

} // namespace
