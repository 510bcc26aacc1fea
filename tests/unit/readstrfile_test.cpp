#include "kit/readstrfile.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The catalogue is taken by value because CPGetText wants a writable pointer. The result is copied
// into the returned string while dest still exists, so it does not matter whether CPGetText
// returns dest or something else.
std::string lookup(std::string catalogue, const char *id)
{
    char dest[kReadStringSize];
    return CPGetText(id, dest, catalogue.data());
}

struct LookupCase {
    const char *name;
    std::string catalogue;
    const char *id;
    std::string expected;
};

TEST(CatalogueLookup, FollowsTheFileRules)
{
    const std::string longValue(2000, 'x');
    // A key counts at the very start of a line and must match whole, so TAB_ID is not found inside
    // TAB_ID_LONG, whichever comes first. The value runs to the closing quote, across line ends if
    // need be, or to the end of the text. An empty value gives the same "No Such Name" as an
    // absent id.
    const std::vector<LookupCase> cases = {
        {"plain entry", "[A_ID]=\"Alpha\"\n", "A_ID", "Alpha"},
        {"first of two", "[A_ID]=\"one\"\n[A_ID]=\"two\"\n", "A_ID", "one"},
        {"longer key first wins", "[TAB_ID_LONG]=\"long\"\n[TAB_ID]=\"short\"\n", "TAB_ID", "long"},
        {"prefix key first", "[TAB_ID]=\"short\"\n[TAB_ID_LONG]=\"long\"\n", "TAB_ID_LONG", "long"},
        {"key after a blank is not a key", " [A_ID]=\"blank\"\n[A_ID]=\"real\"\n", "A_ID", "real"},
        {"key after a tab is not a key", "\t[A_ID]=\"tab\"\n", "A_ID", "No Such Name"},
        {"missing opening quote", "[A_ID]=Alpha\"\n", "A_ID", "Alpha"},
        {"value across lines keeps the line end", "[A_ID]=\"one\ntwo\"\n", "A_ID", "one\ntwo"},
        {"value ends at the end of the text", "[A_ID]=\"open", "A_ID", "open"},
        {"equals sign on the next line", "[A_ID]\n=\"next\"\n", "A_ID", "next"},
        {"comments and blank lines skipped", "# [A_ID]=\"no\"\n\n; x\n[A_ID]=\"yes\"\n", "A_ID", "yes"},
        {"empty value", "[A_ID]=\"\"\n", "A_ID", "No Such Name"},
        {"absent id", "[B_ID]=\"b\"\n", "A_ID", "No Such Name"},
        {"empty catalogue", "", "A_ID", "No Such Name"},
        {"no equals sign", "[A_ID]\n", "A_ID", "No Such Name"},
        {"cut at 1023", "[A_ID]=\"" + longValue + "\"\n", "A_ID", std::string(1023, 'x')},
        {"bytes copied unchanged", "[A_ID]=\"温度 %d\"\n", "A_ID", "温度 %d"},
    };
    for (const LookupCase &c : cases)
        EXPECT_EQ(lookup(c.catalogue, c.id), c.expected) << c.name;
}

TEST(CatalogueLookup, EveryLookupStartsAfresh)
{
    std::string cat = "[LONG_ID]=\"a much longer text\"\n[SHORT_ID]=\"ab\"\n";
    char dest[kReadStringSize];
    EXPECT_STREQ(CPGetText("LONG_ID", dest, cat.data()), "a much longer text");
    // The same dest still holds the longer text. "ab" comes out right only if it is terminated
    // anew.
    EXPECT_STREQ(CPGetText("SHORT_ID", dest, cat.data()), "ab");
    EXPECT_STREQ(CPGetText("MISSING_ID", dest, cat.data()), "No Such Name");
}

TEST(CatalogueLookup, NullCatalogueIsReported)
{
    EXPECT_EQ(CPFindDestStr(nullptr, "A_ID"), -1);
    std::string cat = "[A_ID]=\"a\"\n";
    // Zero says that there was a catalogue to search, not that the id was found: the absent B_ID
    // gives it too.
    EXPECT_EQ(CPFindDestStr(cat.c_str(), "A_ID"), 0);
    EXPECT_EQ(CPFindDestStr(cat.c_str(), "B_ID"), 0);
}

TEST(OpenStrFile, OpensUnderTheAgentDirectory)
{
    TempTree tree;
    tree.write("data/E_ctlpanel.rc", "[A_ID]=\"a\"\n");
    int32_t size = -1;
    FILE *fp = OpenStrFile("/data/E_ctlpanel.rc", &size);
    ASSERT_NE(fp, nullptr);
    // The size is the file's length in bytes: 6 for [A_ID], 1 for the equals sign, 3 for the
    // quoted letter and 1 for the line end.
    EXPECT_EQ(size, 11);
    std::fclose(fp);
}

TEST(OpenStrFile, MissingFileIsLogged)
{
    TempTree tree;
    int32_t size = -1;
    EXPECT_EQ(OpenStrFile("/data/J_ctlpanel.rc", &size), nullptr);
    EXPECT_EQ(size, -1);
    std::string log = tree.log();
    EXPECT_NE(log.find("readstrfile:"), std::string::npos) << log;
    EXPECT_NE(log.find("System fopen failed. Can't open the rc file!"), std::string::npos) << log;
    EXPECT_NE(log.find("level=0x1 "), std::string::npos) << log;
}

TEST(GetEnvLang, FollowsLang)
{
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ASSERT_NE(GetEnvLang(), nullptr);
    EXPECT_STREQ(GetEnvLang(), "ja_JP.UTF-8");
    ::unsetenv("LANG");
    // An unset variable gives a null pointer and not an empty string, so callers have to test for
    // it.
    EXPECT_EQ(GetEnvLang(), nullptr);
}

} // namespace

// The Japanese catalogue is stored in UTF-8 and shown in the locale's set.
TEST(ConvertCatalogue, ToTheLocaleCharacterSet)
{
    const std::string source = "[TITTLE_MAIN_ID]=\"\xE7\x9B\xA3\xE8\xA6\x96\xE8\xA8\xAD\xE5\xAE\x9A\"\n"; // 監視設定
    struct Case {
        const char *charset;
        bool ok;
        std::string out; // when ok
    } cases[] = {
        // 監視設定 in EUC-JP: two bytes each, the ASCII around it unchanged.
        {"EUC-JP", true, "[TITTLE_MAIN_ID]=\"\xB4\xC6\xBB\xEB\xC0\xDF\xC4\xEA\"\n"},
        {"eucJP", true, "[TITTLE_MAIN_ID]=\"\xB4\xC6\xBB\xEB\xC0\xDF\xC4\xEA\"\n"},
        {"SHIFT_JIS", true, "[TITTLE_MAIN_ID]=\"\x8A\xC4\x8E\x8B\x90\xDD\x92\xE8\"\n"},
        // A stateful set ends back in ASCII.
        {"ISO-2022-JP", true, "[TITTLE_MAIN_ID]=\"\x1B$B4F;k@_Dj\x1B(B\"\n"},
        {"UTF-8", true, source},
        {"utf8", true, source},
        // Sets that cannot hold the texts, and names iconv does not know.
        {"ANSI_X3.4-1968", false, {}},
        {"ISO-8859-1", false, {}},
        {"NO-SUCH-CHARSET", false, {}},
        {"", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charset);
        std::string text = source;
        EXPECT_EQ(ConvertCatalogue(text, c.charset), c.ok);
        // The whole text is compared, so a conversion that stops at the first character the set
        // lacks must not leave the part before it converted.
        EXPECT_EQ(text, c.ok ? c.out : source) << "a failed conversion leaves the text as it was";
    }
}

// A catalogue larger than the first guess of the output's size, in a set
// whose bytes outnumber UTF-8's (UTF-16: two bytes for each ASCII one).
TEST(ConvertCatalogue, GrowsItsOutput)
{
    std::string text(5000, 'a');
    ASSERT_TRUE(ConvertCatalogue(text, "UTF-16LE"));
    ASSERT_EQ(text.size(), 10000u);
    // The length is given because the expected bytes contain NULs. The low byte comes first, and
    // no byte order mark precedes the text.
    EXPECT_EQ(text.substr(0, 4), std::string("a\0a\0", 4));
}
