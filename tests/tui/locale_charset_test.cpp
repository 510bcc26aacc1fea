// SOVmonsetup in Japanese outside UTF-8: in a ja_JP.eucJP locale the
// catalogue is shown in EUC-JP; where the locale's set cannot hold Japanese,
// in English. The locale is generated privately (LOCPATH), never into the
// host's locale archive.
#include "tests/support/private_locales.h"
#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace sovtest;
using console::text;

std::unique_ptr<Term> startIn(const Sandbox &box, const PrivateLocales &locales, const std::string &charset)
{
    return Term::start(
        box.command({console::kMonsetup}),
        {.charset = charset, .env = {"LANG=ja_JP.eucJP", "LC_ALL=", "LC_CTYPE=", "LOCPATH=" + locales.dir()}});
}

TEST(LocaleCharset, JapaneseInEucJp)
{
    PrivateLocales locales;
    ASSERT_TRUE(locales.addEucJp()) << "localedef could not make ja_JP.eucJP (package locales)";
    Sandbox box;
    auto t = startIn(box, locales, "EUC-JP");
    ASSERT_TRUE(t);
    // Shown through a terminal that reads EUC-JP, the texts are the
    // catalogue's, whole: no escaped bytes, each character two columns.
    ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID", true)));
    for (const char *id :
         {"MAIN_TABNAME_GENERAL_ID", "MAIN_TABNAME_CPU_ID", "MAIN_TABNAME_FILESYS_ID", "BUTTON_CLOSE_ID"})
        EXPECT_TRUE(t->contains(text(id, true))) << id;
    EXPECT_EQ(console::highlightedEntry(*t).substr(0, text("MAIN_TABNAME_GENERAL_ID", true).size()),
              text("MAIN_TABNAME_GENERAL_ID", true));

    // A panel's texts come from the same converted catalogue.
    t->send(keys::Down);
    t->send(keys::Enter);
    EXPECT_TRUE(t->waitText(text("TITTLE_CPU_ID", true)));
}

TEST(LocaleCharset, EnglishWhereTheLocaleCannotHoldJapanese)
{
    // No ja_JP.eucJP among the private locales: the C locale's ASCII is the
    // character set, which holds no Japanese.
    PrivateLocales locales;
    Sandbox box;
    auto t = startIn(box, locales, "");
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID")));
    EXPECT_TRUE(t->contains(text("MAIN_TABNAME_GENERAL_ID")));
    t->send(keys::CtrlO);
    EXPECT_EQ(t->waitExit(), 0);
    EXPECT_NE(box.log().find("The Japanese texts cannot be shown in the character set ANSI_X3.4-1968; the English "
                             "ones are used."),
              std::string::npos)
        << box.log();
}

} // namespace
