// The off-line maintenance settings model over the stand-in utility in a
// scratch tree: what it reads, and the one request each OK sends. It never
// reboots: the reboot-now mode is asked for on its own and nothing runs.
#include "settings/maintenance.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using namespace settings::maintenance;

// The state holds a line "installed N" and a line "mode A B". The tests write it to set up a case
// and read it back to see what a request left.
constexpr char kState[] = "standin/oflmu";

// The requests the stand-in logged, as "first second", in order.
std::vector<std::string> requests(const TempTree &tree)
{
    std::vector<std::string> out;
    const std::string log = tree.log();
    const std::string mark = "OFLMUSetMode(";
    // Searching on from at + 1 steps past the mark just found; from at itself the loop would find
    // the same one for ever.
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t start = at + mark.size();
        std::string pair = log.substr(start, log.find(')', start) - start);
        // Only the comma goes and the space after it stays, so "1, 1" becomes "1 1". A request
        // logged without a comma would make erase throw and fail the test.
        pair.erase(pair.find(','), 1);
        out.push_back(pair);
    }
    return out;
}

std::vector<std::string> texts(const std::vector<settings::Message> &messages)
{
    std::vector<std::string> out;
    for (const auto &m : messages)
        out.push_back(m.titleId + ": " + m.textId);
    return out;
}

TEST(MaintenanceLoad, TheBoxStartsFromTheBootModeAndEachFailureHasItsMessage)
{
    struct Case {
        const char *what;
        const char *state;  // standin/oflmu, null: none
        const char *faults; // standin/faults
        bool installed;
        bool nextBoot;
        std::optional<settings::Message> failure;
    };
    // Modes 1 and 17 both tick the box and mode 0 leaves it clear. A new tree counts as installed
    // with the box clear. Each of the two failing calls has its own message, so the fault name
    // decides which one is expected.
    const Case cases[] = {
        {"a new tree", nullptr, "", true, false, std::nullopt},
        {"next boot", "installed 1\nmode 1 1\n", "", true, true, std::nullopt},
        {"a pending reboot into the utility", "installed 1\nmode 17 1\n", "", true, true, std::nullopt},
        {"not installed", "installed 0\nmode 0 0\n", "", false, false, std::nullopt},
        {"status unreadable", nullptr, "GetInstallStatus\n", false, false,
         settings::FailedCall("GetInstallStatus", 100)},
        {"boot mode unreadable", nullptr, "GetUtlBootMode\n", false, false,
         settings::Titled("TITTLE_OFLMU_ID", "OFLMUERR_GET_ID")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        // A null state leaves the file out altogether, which is not the same as writing an empty
        // one.
        if (c.state != nullptr)
            tree.write(kState, c.state);
        tree.write("standin/faults", c.faults);
        const auto read = Load();
        if (c.failure) {
            ASSERT_TRUE(std::holds_alternative<settings::Message>(read));
            EXPECT_EQ(std::get<settings::Message>(read), *c.failure);
            // After a failure there is no Loaded in the variant, so the checks below do not apply.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Loaded>(read));
        EXPECT_EQ(std::get<Loaded>(read).installed, c.installed);
        EXPECT_EQ(std::get<Loaded>(read).values.nextBoot, c.nextBoot);
    }
}

TEST(MaintenanceStore, OneRequestPerOkAsTheBoxSaysChangedOrNot)
{
    struct Case {
        const char *what;
        const char *state;
        bool nextBoot;
        const char *faults;
        bool closes;
        std::vector<std::string> requests;
        std::vector<std::string> messages;
        bool nextBootAfter;
    };
    // The first case sends its request although the box did not change: OK asks for what the box
    // says, "1 1" when ticked and "0 0" when clear. Without the utility nothing is sent, yet the
    // panel closes. A refused request keeps the panel open and leaves the old mode in place.
    const Case cases[] = {
        {"next boot, as it was", "installed 1\nmode 1 1\n", true, "", true, {"1 1"}, {}, true},
        {"next boot, newly", "installed 1\nmode 0 0\n", true, "", true, {"1 1"}, {}, true},
        {"boot as usual", "installed 1\nmode 1 1\n", false, "", true, {"0 0"}, {}, false},
        {"refused: told, the panel stays",
         "installed 1\nmode 0 0\n",
         true,
         "OFLMUSetMode\n",
         false,
         {"1 1"},
         {"TITTLE_OFLMU_ID: OFLMUERR_SET_ID"},
         false},
        {"not installed: nothing", "installed 0\nmode 0 0\n", true, "", true, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write(kState, c.state);
        // Load runs before the case's fault is written, so the fault can only meet the request and
        // not this read.
        const auto read = Load();
        ASSERT_TRUE(std::holds_alternative<Loaded>(read));
        const Loaded &loaded = std::get<Loaded>(read);
        // Check has no objection in any of these cases, even where the request is refused later;
        // that refusal comes only from Store.
        EXPECT_EQ(Check(loaded, {c.nextBoot}), std::nullopt);
        tree.write("standin/faults", c.faults);
        std::vector<settings::Message> told;
        EXPECT_EQ(Store(loaded, {c.nextBoot}, [&](const settings::Message &m) { told.push_back(m); }), c.closes);
        EXPECT_EQ(requests(tree), c.requests);
        EXPECT_EQ(texts(told), c.messages);
        // The fault is cleared first, so that the values below come from a plain read of the
        // state.
        tree.write("standin/faults", "");
        ASSERT_TRUE(std::holds_alternative<Loaded>(Load()));
        // Reads the state again rather than trusting the answer of Store. After the refused case
        // it must still say false, although the box was ticked.
        EXPECT_EQ(std::get<Loaded>(Load()).values.nextBoot, c.nextBootAfter);
    }
}

TEST(MaintenanceStore, TheRebootNowModeIsAskedForOnItsOwn)
{
    TempTree tree;
    std::vector<settings::Message> told;
    auto notify = [&](const settings::Message &m) { told.push_back(m); };
    EXPECT_TRUE(RequestRebootNow(notify));
    // The pair "17 1" sets this request apart from the "1 1" that OK sends for the next boot.
    EXPECT_EQ(requests(tree), std::vector<std::string> {"17 1"});
    EXPECT_NE(tree.read(kState).find("mode 17 1\n"), std::string::npos);
    EXPECT_TRUE(told.empty());

    tree.write("standin/faults", "OFLMUSetMode\n");
    // The list of messages was still empty after the first request, so the single text expected
    // below belongs to this refused one.
    EXPECT_FALSE(RequestRebootNow(notify));
    EXPECT_EQ(texts(told), std::vector<std::string> {"TITTLE_OFLMU_ID: OFLMUERR_SET_ID"});
}

TEST(MaintenanceChanges, TheNextBootBoxWhenTheUtilityIsInstalled)
{
    // The first argument is what was loaded, the box and then whether the utility is installed;
    // the second is the edited box. In the last line the box differs but the utility is missing,
    // so no change is reported.
    EXPECT_EQ(Changes({{false}, true}, {true}), std::vector<std::string> {"next_boot"});
    EXPECT_EQ(Changes({{true}, true}, {true}), std::vector<std::string> {});
    EXPECT_EQ(Changes({{false}, false}, {true}), std::vector<std::string> {});
}

} // namespace
