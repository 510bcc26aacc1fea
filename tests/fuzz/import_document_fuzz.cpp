// sovmonctl's import over any document, against areas held in memory: it
// never writes after a refusal or a usage error, writes only areas of the
// document in the console's order, and prints one line per area it names.
// The input is also read as the inside of a document nested as deep as a
// hundred thousand objects (refused beyond the limit, never a crash), as the second object
// of an area given twice (refused, never last-wins), and as the bytes of a
// text (written as JSON and imported back byte for byte, a NUL refused).
#include "sovmonctl/commands.h"
#include "sovmonctl/json_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/unit/fake_area.h"
#include "util/printable.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace {

struct Run {
    int status = 0;
    fakearea::Agent agent;
    std::string out, err;
};

Run Import(const std::string &document, bool check)
{
    Run run;
    std::ostringstream out, err;
    // Every area but one is offered, as on an agent without a tab.
    const std::vector<std::string_view> &names = monctl::AreaNames();
    std::vector<std::string_view> offered(names.begin(), names.end() - 1);
    monctl::Context context {
        offered, [&](std::string_view name) { return std::make_unique<fakearea::Area>(std::string(name), run.agent); },
        fakearea::Text, out, err};
    run.status = monctl::Import(context, document, {check, true, false});
    run.out = out.str();
    run.err = err.str();

    FUZZ_CHECK(run.status == monctl::kDone || run.status == monctl::kRefused || run.status == monctl::kUsage);
    if (run.status != monctl::kDone || check)
        FUZZ_CHECK(run.agent.written.empty());
    // What was written, was written in the console's order and once.
    size_t last = 0;
    for (const std::string &name : run.agent.written) {
        const size_t at = static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
        FUZZ_CHECK(at < offered.size());
        FUZZ_CHECK(last == 0 || at + 1 > last);
        last = at + 1;
    }
    // Nothing printed can drive a terminal: no control byte but line ends.
    for (char c : run.out + run.err)
        FUZZ_CHECK(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
    if (run.status == monctl::kDone) {
        FUZZ_CHECK(run.err.empty());
        // Each area's line starts a line of its own; --diff lines are indented.
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            FUZZ_CHECK(line.rfind("  ", 0) == 0 || line.ends_with(": changed") || line.ends_with(": unchanged") ||
                       line.ends_with(": would change"));
        // The secret is never printed in clear without --show-secrets.
        for (const auto &[name, values] : run.agent.stored)
            if (values.secret != "hidden" && !values.secret.empty() && values.secret.find("*") == std::string::npos)
                FUZZ_CHECK(run.out.find(monctl::WriteJson(monctl::Json(values.secret))) == std::string::npos);
    } else {
        FUZZ_CHECK(run.err.rfind("sovmonctl: ", 0) == 0);
    }
    return run;
}

std::string Repeated(std::string_view text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    for (bool check : {false, true})
        Import(input, check);

    // Nested under as many objects as the first byte says, below 240; from
    // 240 on, 6,400 to 102,400 of them (a few runs only, as they are slow).
    if (!input.empty()) {
        const size_t first = static_cast<unsigned char>(input[0]);
        const size_t depth = first < 240 ? first : (first - 239) * size_t {6'400};
        const Run run = Import(Repeated("{\"general\": ", depth) + input.substr(1) + std::string(depth, '}'), false);
        if (depth >= monctl::kMaxDepth)
            FUZZ_CHECK(run.status == monctl::kUsage);
    }

    // An area given twice is refused whatever its second object.
    FUZZ_CHECK(Import("{\"general\": {\"number\": 5}, \"general\": " + input + "}", false).status == monctl::kUsage);

    // The input as the bytes of a text: written as UTF-8 JSON with nothing a
    // terminal obeys, and read back byte for byte; a NUL is refused.
    const std::string written = monctl::WriteJson(monctl::Json(input));
    for (size_t i = 0; i < written.size(); i = printable::Utf8End(written, i)) {
        FUZZ_CHECK(printable::Utf8End(written, i) > i);
        FUZZ_CHECK(static_cast<unsigned char>(written[i]) >= 0x20 && written[i] != 0x7F);
    }
    Run run = Import("{\"general\": {\"secret\": " + written + "}}", false);
    if (input.find('\0') != std::string::npos) {
        FUZZ_CHECK(run.status == monctl::kUsage && run.agent.written.empty());
    } else {
        FUZZ_CHECK(run.status == monctl::kDone);
        FUZZ_CHECK(run.agent.of("general").secret == input);
    }
    return 0;
}
