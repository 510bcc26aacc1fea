// sovmonctl: the console's monitoring settings from the command line. The
// arguments are read first (nothing of the agent is touched for a usage
// error); then, as the console starts, the catalogue, the core service and
// the agent's version decide what is offered.
#include "agentlib/hostbase.h"
#include "core/catalogue.h"
#include "core/common_ctl.h"
#include "core/offered.h"
#include "generated/sov_config.h"
#include "settings/audit.h"
#include "sovmonctl/commands.h"
#include "sovmonctl/facts.h"
#include "sovmonctl/schema.h"
#include "util/i18n.h"
#include "util/printable.h"
#include "util/stdopts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>
#include <wchar.h>

extern "C" {
HKEY HKEY_LOCAL_MACHINE = SOV_HKEY_LOCAL_MACHINE_VALUE;
}

namespace {

constexpr const char *kSynopsis = "       sovmonctl show [AREA|AREA.KEY...] [-o json] [--show-secrets]\n"
                                  "       sovmonctl get AREA.KEY... [--show-secrets]\n"
                                  "       sovmonctl set AREA KEY=VALUE... [--check] [--diff] [--skip-absent]\n"
                                  "                     [-o json]\n"
                                  "       sovmonctl export [-f FILE]\n"
                                  "       sovmonctl import FILE [--check] [--diff] [--skip-absent] [-o json]\n"
                                  "       sovmonctl schema\n"
                                  "       sovmonctl facts [-o json]\n"
                                  "       sovmonctl history [AREA|AREA.KEY...] [--since TIME] [-o json]\n"
                                  "       sovmonctl --help | --version\n";
constexpr const char *kCommandHelp =
    N_("   show, get     the settings or the keys named; get: bare values, one a line\n"
       "   set           changes keys of one area (VALUE as JSON when it parses)\n"
       "   export        every offered area as one JSON document (-f FILE: mode 0600)\n"
       "   import        applies a document (\"-\": standard input); schema: its schema\n"
       "   facts         each file system's use; history: who changed what (--since)\n"
       "   --check writes nothing; --diff prints each changed key; --skip-absent passes\n"
       "   over keys of hardware this server lacks; -o json: the result as JSON;\n"
       "   --show-secrets: the SNMP community in clear. Patterns: cpu.cpu*.monitor.\n"
       "Exit status: 0 done, 1 refused by a rule, 2 usage error, 3 the agent or journal\n"
       "unreadable or unwritable, 4 done but standard output lost. See sovmonctl(8).\n");

constexpr const char *kTryHelp = N_("Try 'sovmonctl --help'.");

// The columns a text takes at a terminal of the locale (its bytes where
// they are not characters of the locale).
size_t Columns(const std::string &text)
{
    std::wstring wide(text.size() + 1, L'\0');
    const size_t length = std::mbstowcs(wide.data(), text.c_str(), wide.size());
    const int columns = length == static_cast<size_t>(-1) ? -1 : ::wcswidth(wide.c_str(), length);
    return columns < 0 ? text.size() : static_cast<size_t>(columns);
}

// The synopsis under the word for "Usage:" in the language of the messages,
// each line of commands lined up under the first.
std::string Synopsis()
{
    const std::string label = std::string(_("Usage:")) + " ";
    const std::string indent(Columns(label), ' ');
    std::string text;
    std::string_view rest = kSynopsis;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The lines are written under "Usage: " (seven columns); what is
        // indented further stays so.
        line.remove_prefix(std::min<size_t>(line.find_first_not_of(' '), 7));
        text += (text.empty() ? label : indent) + std::string(line) + "\n";
    }
    return text;
}

// The usage: the synopsis, what the program does with the areas' names as
// the console has them, the commands.
const char *Usage()
{
    static const std::string usage = [] {
        std::string areas;
        for (std::string_view area : monctl::AreaNames())
            areas += (areas.empty() ? "" : " ") + std::string(area);
        const std::string words =
            i18n::Filled(_("Shows and changes the HostWarden agent's monitoring settings with "
                           "the console's rules and texts. Areas: %s (those the console offers)."),
                         {areas});
        // Lines of at most 80 columns.
        std::string text = Synopsis(), line;
        size_t start = 0;
        while (start < words.size()) {
            size_t end = words.find(' ', start);
            const std::string word = words.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && Columns(line) + 1 + Columns(word) > 80) {
                text += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            start = end == std::string::npos ? words.size() : end + 1;
        }
        return text + line + "\n" + _(kCommandHelp);
    }();
    return usage.c_str();
}

// The status of a run that did its work but could not write its answer on
// standard output (a failed run keeps its own status).
constexpr int kOutputLost = 4;

struct Arguments {
    std::string command;
    std::vector<std::string> operands;
    std::optional<std::string> output; // -o FORMAT
    std::optional<std::string> file;   // -f FILE
    std::optional<std::string> since;  // --since TIME
    bool showSecrets = false;
    bool check = false;
    bool diff = false;
    bool skipAbsent = false;
};

constexpr std::string_view kCommands[] = {"show", "get", "set", "export", "import", "schema", "facts", "history"};

// Every option, the commands that take it, and where it goes.
struct Option {
    std::string_view name;
    std::string_view alias;
    std::initializer_list<std::string_view> commands;
    std::optional<std::string> Arguments::*value; // an option with a value
    bool Arguments::*flag;                        // a flag
};
const Option kOptions[] = {
    {"-o", "--output", {"show", "set", "export", "import", "facts", "history"}, &Arguments::output, nullptr},
    {"-f", "--file", {"export"}, &Arguments::file, nullptr},
    {"--since", "", {"history"}, &Arguments::since, nullptr},
    {"--show-secrets", "", {"show", "get", "set", "import"}, nullptr, &Arguments::showSecrets},
    {"--check", "", {"set", "import"}, nullptr, &Arguments::check},
    {"--diff", "", {"set", "import"}, nullptr, &Arguments::diff},
    {"--skip-absent", "", {"set", "import"}, nullptr, &Arguments::skipAbsent},
};

std::string CommandList()
{
    std::string out;
    for (std::string_view c : kCommands)
        out += (out.empty() ? "" : ", ") + std::string(c);
    return out;
}

// The arguments, or the reason they are not usable.
std::optional<Arguments> Parse(int argc, char **argv, std::string &error)
{
    Arguments a;
    if (argc < 2) {
        error = i18n::Filled(_("no command (%s)"), {CommandList()});
        return std::nullopt;
    }
    a.command = argv[1];
    if (std::find(std::begin(kCommands), std::end(kCommands), a.command) == std::end(kCommands)) {
        error = i18n::Filled(_("%s: no such command (%s)"), {printable::Escaped(a.command), CommandList()});
        return std::nullopt;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // KEY=VALUE is an operand whatever it holds ("key=-1" is a value).
        if (arg == "-" || !arg.starts_with("-") || arg.find('=') != std::string::npos) {
            a.operands.push_back(arg);
            continue;
        }
        const Option *option = nullptr;
        for (const Option &o : kOptions)
            if (o.name == arg || (!o.alias.empty() && o.alias == arg))
                option = &o;
        const bool taken = option != nullptr && std::find(option->commands.begin(), option->commands.end(),
                                                          a.command) != option->commands.end();
        if (!taken) {
            error = i18n::Filled(_("%s: not an option of %s"), {printable::Escaped(arg), a.command});
            return std::nullopt;
        }
        if (option->flag != nullptr) {
            a.*option->flag = true;
        } else if (i + 1 < argc) {
            a.*option->value = argv[++i];
        } else {
            error = i18n::Filled(_("%s needs a value"), {printable::Escaped(arg)});
            return std::nullopt;
        }
    }
    // -o is the output's format in every command.
    if (a.output && *a.output != "json") {
        error = a.command == "export"
                    ? i18n::Filled(_("-o %s: the output format is json (the file is -f FILE)"),
                                   {printable::Escaped(*a.output)})
                    : i18n::Filled(_("-o %s: the output format is json"), {printable::Escaped(*a.output)});
        return std::nullopt;
    }
    if (a.command == "set" && a.operands.size() < 2) {
        error = _("set needs an area and KEY=VALUE");
        return std::nullopt;
    }
    if (a.command == "get" && a.operands.empty()) {
        error = _("get needs AREA.KEY");
        return std::nullopt;
    }
    if (a.command == "export" && !a.operands.empty()) {
        error = i18n::Filled(_("%s: export takes no operand (-f FILE writes a file)"),
                             {printable::Escaped(a.operands.front())});
        return std::nullopt;
    }
    if ((a.command == "schema" || a.command == "facts") && !a.operands.empty()) {
        error = i18n::Filled(a.command == "schema" ? _("%s: schema takes no operand") : _("%s: facts takes no operand"),
                             {printable::Escaped(a.operands.front())});
        return std::nullopt;
    }
    if (a.command == "import" && a.operands.size() != 1) {
        error = _("import needs one FILE (\"-\": standard input)");
        return std::nullopt;
    }
    return a;
}

// The most an import document may hold: an export of tens of thousands of
// file systems stays well below it; more is not a document of ours.
constexpr size_t kDocumentCap = 64u << 20;

// Reads at most kDocumentCap bytes of in; nothing when there is more or the
// read fails (a directory, a device error).
std::optional<std::string> ReadCapped(std::istream &in, const std::string &name)
{
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > kDocumentCap) {
            std::cerr << "sovmonctl: "
                      << i18n::Filled(_("%s: larger than %s bytes"),
                                      {printable::Escaped(name), std::to_string(kDocumentCap)})
                      << "\n";
            return std::nullopt;
        }
    }
    if (in.bad()) {
        std::cerr << "sovmonctl: " << i18n::Filled(_("%s: cannot be read"), {printable::Escaped(name)}) << "\n";
        return std::nullopt;
    }
    return text;
}

// The document of import, or nothing (the reason printed).
std::optional<std::string> ReadDocument(const std::string &file)
{
    if (file == "-")
        return ReadCapped(std::cin, _("standard input"));
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "sovmonctl: " << i18n::Filled(_("%s: cannot be read"), {printable::Escaped(file)}) << "\n";
        return std::nullopt;
    }
    return ReadCapped(in, file);
}

// The areas the console offers, in the order of AreaNames() (the console's
// menu has maintenance after raid; the command line's documents keep it
// last).
std::vector<std::string_view> Offered(const std::vector<std::string_view> &menu)
{
    std::vector<std::string_view> areas;
    for (std::string_view name : monctl::AreaNames())
        if (std::find(menu.begin(), menu.end(), name) != menu.end())
            areas.push_back(name);
    return areas;
}

int Run(const Arguments &a)
{
    SovLogInit("sovmonctl");
    if (!LoadCatalogue()) {
        std::cerr << "sovmonctl: " << _("the console's text catalogue cannot be read") << "\n";
        return monctl::kAgent;
    }
    // The record of changes is the journal's: read without the service.
    if (a.command != "history" && CheckNTserverReady() == -1) {
        std::cerr << "sovmonctl: Please confirm SOVcoresrv is running!\n";
        return monctl::kAgent;
    }
    if (GetCurrentVersion(&SovVersion) == 0) {
        std::cerr << "sovmonctl: " << _("the agent's version cannot be read") << "\n";
        return monctl::kAgent;
    }
    monctl::Context context {Offered(offered::Areas(DeriveMenuArgs(SovVersion, GetRegValue))),
                             [](std::string_view id) { return CatalogueText(id); }, std::cout, std::cerr};
    context.in = &std::cin;
    context.person = ::isatty(STDERR_FILENO) == 1;
    const monctl::ApplyOptions apply {a.check, a.diff, a.showSecrets, a.skipAbsent, a.output.has_value()};
    if (a.command == "show")
        return monctl::Show(context, {a.operands, a.output.has_value(), a.showSecrets});
    if (a.command == "get")
        return monctl::Get(context, a.operands, a.showSecrets);
    if (a.command == "set")
        return monctl::Set(context, a.operands.front(), {a.operands.begin() + 1, a.operands.end()}, apply);
    if (a.command == "export")
        return monctl::Export(context, a.file.value_or(""));
    if (a.command == "schema")
        return monctl::Schema(context);
    if (a.command == "facts")
        return monctl::Facts(context, a.output.has_value());
    if (a.command == "history")
        return monctl::History(context, {a.operands, a.since, a.output.has_value()});
    std::optional<std::string> document = ReadDocument(a.operands.front());
    if (!document)
        return monctl::kUsage;
    return monctl::Import(context, *document, apply);
}

// A secret's value given on the command line is overwritten in the
// process's own arguments once it is parsed (the copy in Arguments is what
// is used), so that /proc/PID/cmdline, and with it ps and the journal's
// _CMDLINE of what this process records, no longer hold it.
void HideSecrets(const Arguments &a, int argc, char **argv)
{
    if (a.command != "set" || a.operands.empty())
        return;
    for (int i = 2; i < argc; ++i) {
        char *eq = std::strchr(argv[i], '=');
        if (eq == nullptr || !monctl::SecretAssignment(a.operands.front(), argv[i]))
            continue;
        for (char *p = eq + 1; *p != '\0'; ++p)
            *p = '*';
    }
}

int ParseAndRun(int argc, char **argv)
{
    std::string error;
    std::optional<Arguments> arguments = Parse(argc, argv, error);
    if (!arguments) {
        std::cerr << "sovmonctl: " << error << "\n" << _(kTryHelp) << "\n";
        return monctl::kUsage;
    }
    HideSecrets(*arguments, argc, argv);
    int status = monctl::kAgent;
    try {
        status = Run(*arguments);
    } catch (const std::exception &e) {
        // Nothing half-known is reported as done.
        std::cerr << "sovmonctl: " << i18n::Filled(_("stopped: %s"), {e.what()}) << "\n";
    }
    FreeCatalogue();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Before the usage is put together: it is translated too.
    i18n::Start("sovmonctl", SOV_LOCALE_DIR, kTryHelp);
    settings::audit::SetTool("sovmonctl", [](std::string_view id) { return CatalogueText(id); });
    return stdopts::Main(argc, argv, {"sovmonctl", Usage, kOutputLost}, ParseAndRun);
}
