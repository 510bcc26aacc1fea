// sovmonctl: the console's monitoring settings from the command line. The
// arguments are read first (nothing of the agent is touched for a usage
// error); then, as the console starts, the catalogue, the core service and
// the agent's version decide what is offered.
#include "agentlib/hostbase.h"
#include "core/catalogue.h"
#include "core/common_ctl.h"
#include "core/offered.h"
#include "sovmonctl/commands.h"
#include "sovmonctl/schema.h"
#include "util/stdopts.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern "C" {
HKEY HKEY_LOCAL_MACHINE = SOV_HKEY_LOCAL_MACHINE_VALUE;
}

namespace {

constexpr const char *kSynopsis = "Usage: sovmonctl show [AREA...] [-o json] [--show-secrets]\n"
                                  "       sovmonctl set AREA KEY=VALUE...\n"
                                  "       sovmonctl export [-o FILE]\n"
                                  "       sovmonctl import FILE [--check] [--diff] [--show-secrets]\n"
                                  "       sovmonctl schema\n"
                                  "       sovmonctl --help | --version\n";
constexpr const char *kCommands = "   show          the settings, one block per area (-o json: as export writes)\n"
                                  "   set           changes keys of one area (VALUE as JSON when it parses)\n"
                                  "   export        every offered area as one JSON document (-o FILE: mode 0600)\n"
                                  "   import        applies a document (\"-\": standard input); --check writes\n"
                                  "                 nothing, --diff prints each changed key\n"
                                  "   schema        the JSON Schema of the documents, with the console's labels\n"
                                  "   --show-secrets  the SNMP community in clear\n"
                                  "Exit status: 0 done, 1 refused by a rule, 2 usage error, 3 the agent could not\n"
                                  "be read or written, 4 done but standard output could not be written.\n"
                                  "See sovmonctl(8).\n";

// The usage: the synopsis, what the program does with the areas' names as
// the console has them, the commands.
const char *Usage()
{
    static const std::string usage = [] {
        std::string words = "Shows and changes the HostWarden agent's monitoring settings with the console's "
                            "rules and texts. Areas:";
        for (std::string_view area : monctl::AreaNames())
            words += " " + std::string(area);
        words += " (those the console offers).";
        // Lines of at most 80 columns.
        std::string text = kSynopsis, line;
        size_t start = 0;
        while (start < words.size()) {
            size_t end = words.find(' ', start);
            const std::string word = words.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.size() + 1 + word.size() > 80) {
                text += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            start = end == std::string::npos ? words.size() : end + 1;
        }
        return text + line + "\n" + kCommands;
    }();
    return usage.c_str();
}

// The status of a run that did its work but could not write its answer on
// standard output (a failed run keeps its own status).
constexpr int kOutputLost = 4;

struct Arguments {
    std::string command;
    std::vector<std::string> operands;
    std::optional<std::string> output; // -o
    bool showSecrets = false;
    bool check = false;
    bool diff = false;
};

// The arguments, or the reason they are not usable.
std::optional<Arguments> Parse(int argc, char **argv, std::string &error)
{
    Arguments a;
    if (argc < 2) {
        error = "no command (show, set, export, import, schema)";
        return std::nullopt;
    }
    a.command = argv[1];
    if (a.command != "show" && a.command != "set" && a.command != "export" && a.command != "import" &&
        a.command != "schema") {
        error = a.command + ": no such command (show, set, export, import, schema)";
        return std::nullopt;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // set's arguments are AREA and KEY=VALUE only ("key=-1" is a value).
        if (a.command == "set" || arg == "-" || !arg.starts_with("-")) {
            a.operands.push_back(arg);
        } else if (arg == "-o" && (a.command == "show" || a.command == "export") && i + 1 < argc) {
            a.output = argv[++i];
        } else if (arg == "--show-secrets" && (a.command == "show" || a.command == "import")) {
            a.showSecrets = true;
        } else if ((arg == "--check" || arg == "--diff") && a.command == "import") {
            (arg == "--check" ? a.check : a.diff) = true;
        } else {
            error = arg + ": not an option of " + a.command;
            return std::nullopt;
        }
    }
    if (a.command == "show" && a.output && *a.output != "json") {
        error = "-o " + *a.output + ": show writes text or json";
        return std::nullopt;
    }
    if (a.command == "set" && a.operands.size() < 2) {
        error = "set needs an area and KEY=VALUE";
        return std::nullopt;
    }
    if (a.command == "export" && !a.operands.empty()) {
        error = a.operands.front() + ": export takes no operand (-o FILE writes a file)";
        return std::nullopt;
    }
    if (a.command == "schema" && !a.operands.empty()) {
        error = a.operands.front() + ": schema takes no operand";
        return std::nullopt;
    }
    if (a.command == "import" && a.operands.size() != 1) {
        error = "import needs one FILE (\"-\": standard input)";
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
            std::cerr << "sovmonctl: " << name << ": larger than " << kDocumentCap << " bytes\n";
            return std::nullopt;
        }
    }
    if (in.bad()) {
        std::cerr << "sovmonctl: " << name << ": cannot be read\n";
        return std::nullopt;
    }
    return text;
}

// The document of import, or nothing (the reason printed).
std::optional<std::string> ReadDocument(const std::string &file)
{
    if (file == "-")
        return ReadCapped(std::cin, "standard input");
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "sovmonctl: " << file << ": cannot be read\n";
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
        std::cerr << "sovmonctl: the console's text catalogue cannot be read\n";
        return monctl::kAgent;
    }
    if (CheckNTserverReady() == -1) {
        std::cerr << "sovmonctl: Please confirm SOVcoresrv is running!\n";
        return monctl::kAgent;
    }
    if (GetCurrentVersion(&SovVersion) == 0) {
        std::cerr << "sovmonctl: the agent's version cannot be read\n";
        return monctl::kAgent;
    }
    monctl::Context context {Offered(offered::Areas(DeriveMenuArgs(SovVersion, GetRegValue))), monctl::MakeArea,
                             [](std::string_view id) { return CatalogueText(id); }, std::cout, std::cerr};

    if (a.command == "show")
        return monctl::Show(context, {a.operands, a.output.has_value(), a.showSecrets});
    if (a.command == "set")
        return monctl::Set(context, a.operands.front(), {a.operands.begin() + 1, a.operands.end()});
    if (a.command == "export")
        return monctl::Export(context, a.output.value_or(""));
    if (a.command == "schema")
        return monctl::Schema(context);
    std::optional<std::string> document = ReadDocument(a.operands.front());
    if (!document)
        return monctl::kUsage;
    return monctl::Import(context, *document, {a.check, a.diff, a.showSecrets});
}

int ParseAndRun(int argc, char **argv)
{
    std::string error;
    std::optional<Arguments> arguments = Parse(argc, argv, error);
    if (!arguments) {
        std::cerr << "sovmonctl: " << error << "\nTry 'sovmonctl --help'.\n";
        return monctl::kUsage;
    }
    int status = monctl::kAgent;
    try {
        status = Run(*arguments);
    } catch (const std::exception &e) {
        // Nothing half-known is reported as done.
        std::cerr << "sovmonctl: stopped: " << e.what() << "\n";
    }
    FreeCatalogue();
    return status;
}

} // namespace

int main(int argc, char **argv) { return stdopts::Main(argc, argv, {"sovmonctl", Usage(), kOutputLost}, ParseAndRun); }
