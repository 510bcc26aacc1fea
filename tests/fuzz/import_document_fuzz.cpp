// sovmonctl's import over any document, against areas held in memory: it
// never writes after a refusal or a usage error, writes only areas of the
// document in the console's order, and prints one line per area it names.
#include "sovmonctl/commands.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/unit/fake_area.h"

#include <algorithm>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string document(reinterpret_cast<const char *>(data), size);
    for (bool check : {false, true}) {
        fakearea::Agent agent;
        std::ostringstream out, err;
        // Every area but one is offered, as on an agent without a tab.
        const std::vector<std::string_view> &names = monctl::AreaNames();
        std::vector<std::string_view> offered(names.begin(), names.end() - 1);
        monctl::Context context {
            offered, [&](std::string_view name) { return std::make_unique<fakearea::Area>(std::string(name), agent); },
            fakearea::Text, out, err};
        const int status = monctl::Import(context, document, {check, true, false});
        FUZZ_CHECK(status == monctl::kDone || status == monctl::kRefused || status == monctl::kUsage);
        if (status != monctl::kDone || check)
            FUZZ_CHECK(agent.written.empty());
        // What was written, was written in the console's order and once.
        size_t last = 0;
        for (const std::string &name : agent.written) {
            const size_t at = static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
            FUZZ_CHECK(at < offered.size());
            FUZZ_CHECK(last == 0 || at + 1 > last);
            last = at + 1;
        }
        if (status == monctl::kDone) {
            FUZZ_CHECK(err.str().empty());
            // Each area's line starts a line of its own; --diff lines are indented.
            std::istringstream lines(out.str());
            for (std::string line; std::getline(lines, line);)
                FUZZ_CHECK(line.rfind("  ", 0) == 0 || line.ends_with(": changed") || line.ends_with(": unchanged") ||
                           line.ends_with(": would change"));
            // The secret is never printed in clear without --show-secrets.
            for (const auto &[name, values] : agent.stored)
                if (values.secret != "hidden" && !values.secret.empty() && values.secret.find("*") == std::string::npos)
                    FUZZ_CHECK(out.str().find("\"" + values.secret + "\"") == std::string::npos);
        } else {
            FUZZ_CHECK(err.str().rfind("sovmonctl: ", 0) == 0);
        }
    }
    return 0;
}
