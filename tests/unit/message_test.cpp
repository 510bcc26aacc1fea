#include "settings/message.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(FillFormat, FillsIntegerConversionsAndOneNameAndNothingElse)
{
    struct Case {
        const char *format;
        std::optional<std::string_view> name;
        const char *expected;
    };
    // All cases share these two numbers. A format that needs fewer leaves the rest unused, so
    // "%i%%" gives "1%".
    const long bounds[] = {1, 3600};
    const Case cases[] = {
        {"from %d to %d seconds.", std::nullopt, "from 1 to 3600 seconds."},
        {"%ld..%lu", std::nullopt, "1..3600"},
        {"%i%%", std::nullopt, "1%"},
        // A catalogue text is no printf format: other conversions stay text,
        // and a third number is never read.
        {"%s %n %d %d %d", std::nullopt, "%s %n 1 3600 %d"},
        {"trailing %", std::nullopt, "trailing %"},
        {"%l", std::nullopt, "%l"},
        // The first "%s" takes the name; a second stays as it stands.
        {"The call to %s failed.", "malloc", "The call to malloc failed."},
        {"%s and %s", "malloc", "malloc and %s"},
        {"100%% %d %n %s", "malloc", "100% 1 %n malloc"},
        {"ends in %", "x", "ends in %"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settings::FillFormat(c.format, bounds, c.name), c.expected) << c.format;
}

TEST(FillFormat, IsCutToItsBufferAtACharacterBoundary)
{
    const long none[] = {0};
    // With no numbers to give, each %d stays as it stands.
    EXPECT_EQ(settings::FillFormat("The interval must be from %d to %d seconds.", std::span<const long>(), {}, 80),
              "The interval must be from %d to %d seconds.");
    EXPECT_EQ(settings::FillFormat(std::string(100, 'a'), none, {}, 80), std::string(79, 'a'));
    // 79 bytes is the longest text that fits whole; the line above starts from 100 and loses 21.
    EXPECT_EQ(settings::FillFormat(std::string(79, 'a'), none, {}, 80), std::string(79, 'a'));
    // Thirty three-byte characters: 26 whole ones fit in 79 bytes.
    std::string japanese;
    for (int i = 0; i < 30; ++i)
        japanese += "\xe9\x96\x93";
    // The 30 characters take 90 bytes. A cut at 79 would leave one stray byte of the 27th, so the
    // text ends at 26 * 3 = 78.
    EXPECT_EQ(settings::FillFormat(japanese, none, {}, 80), japanese.substr(0, 78));
    // A name that makes the text too long is cut the same way.
    EXPECT_EQ(settings::FillFormat("%s", none, japanese, 80), japanese.substr(0, 78));
    // Size 0 has no room even for the closing byte and must not wrap to a huge limit; size 1 has
    // room for that byte alone.
    EXPECT_EQ(settings::CutAtCharacter("abc", 0), "");
    EXPECT_EQ(settings::CutAtCharacter("abc", 1), "");
}

TEST(MessageText, LooksUpTheFormatOrShowsTheFixedText)
{
    // The transparent std::less<> lets find take a string_view without building a string.
    const std::map<std::string, std::string, std::less<>> catalogue {
        {"FUNC_CALL_ERR", "The call to %s failed."},
        {"RANGE", "From %d to %d."},
    };
    auto text = [&](std::string_view id) {
        auto it = catalogue.find(id);
        return it == catalogue.end() ? std::string("No Such Name") : it->second;
    };
    EXPECT_EQ(settings::MessageText(settings::FailedCall("ReadCpuThreshold"), text),
              "The call to ReadCpuThreshold failed.");
    EXPECT_EQ(settings::MessageText(settings::Range("T", "RANGE", 10, 3600), text), "From 10 to 3600.");
    // A buffer of 8 leaves 7 characters, just "From 10".
    EXPECT_EQ(settings::MessageText(settings::Range("T", "RANGE", 10, 3600, 8), text), "From 10");
    settings::Message fixed;
    fixed.fixedText = "Write failed.";
    EXPECT_EQ(settings::MessageText(fixed, text), "Write failed.");
    EXPECT_TRUE(settings::FailedCall("x").titleId.empty());
}

} // namespace
