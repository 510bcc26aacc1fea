// sovprodreg as installed, in private agent trees with the stand-in product
// libraries. Half-done states come from real runs that the fault list stops.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;

// agentPath gives a path as the program under test sees it; the test process itself reaches the
// same files through box().path.
const std::string kProdreg = Sandbox::agentPath("bin/sovprodreg");
const std::string kOk = "Check over and everything is ok\n";
const std::string kSeeLog = "; see " + Sandbox::agentPath("log/SOVagent.log") + "\n";

// A run fails when its status has bit 16 (for -c and -cc, whose other bits
// are findings) or, for the other commands, is 16 or more.
bool failed(const std::vector<std::string> &args, int status)
{
    // Examples: -cc ending in 21 (1 + 4 + 16) failed, in 5 (1 + 4) it only found something; -r
    // ending in 16 failed, in 2 it refused.
    bool check = !args.empty() && (args[0] == "-c" || args[0] == "-cc");
    return check ? (status & 16) != 0 : status >= 16;
}

// The report-table source defaults to three entries of the product's own.
std::string infoFile(const std::string &name, const std::string &version = "1.0", const std::string &lang = "1033",
                     std::string table = {})
{
    // An empty table asks for the default, so a file without report entries cannot be made this
    // way. Entries are separated by semicolons.
    if (table.empty())
        table = name + "/Events;" + name + "/Alerts;" + name + "/Health";
    // The texts are inserted unescaped. An empty name still gives a complete file, with a bare
    // "Name=" line, which the no-name case relies on.
    return "[Product]\nName=" + name + "\nText1=" + name + " for HostWarden\nText2=Vendor\nLanguageID=" + lang +
           "\nProductNumber=42\nVersion=" + version + "\nReportTable=" + table + "\n";
}

// Each test gets its own agent tree, and its runs act on that tree one after another, so the state
// one run leaves is what the next one finds. Tests write their input with inf, name the library
// calls that shall fail with faults, and compare status and both output streams with expectRun.
class ProdregCli : public ::testing::Test {
protected:
    // Takes the arguments by value because the program's path is put in front of them.
    RunResult run(std::vector<std::string> args, std::string_view input = {})
    {
        args.insert(args.begin(), kProdreg);
        return box().run(args, input, false);
    }

    // Writes an information file into the tree; returns its path as the
    // program sees it.
    std::string inf(const std::string &file, const std::string &content)
    {
        box().writeFile("inf/" + file, content);
        return Sandbox::agentPath("inf/" + file);
    }

    // Replaces the whole list, one operation per line. It stays in force for every later run in
    // this tree, so a test clears it with an empty text before a run that shall succeed.
    void faults(const std::string &operations) { box().writeFile("standin/faults", operations); }

    // Installs a product completely.
    void install(const std::string &name, const std::string &version = "1.0")
    {
        RunResult r = run({"-i", inf(name + ".inf", infoFile(name, version))});
        // A fatal assertion leaves only this helper; the calling test goes on with the product not
        // properly installed.
        ASSERT_EQ(r.status, 0) << r.out << box().log();
    }

    void expectRun(const std::vector<std::string> &args, int status, const std::string &out,
                   std::string_view input = {})
    {
        // Standard output must match to the last byte. The expectations are not fatal, so one run
        // reports all its differences, with the agent log beside a wrong status.
        RunResult r = run(args, input);
        EXPECT_EQ(r.status, status) << ::testing::PrintToString(args) << "\n" << r.out << box().log();
        EXPECT_EQ(r.out, out) << ::testing::PrintToString(args);
        // A failure adds one reason line on standard error, and nothing else does.
        if (failed(args, status)) {
            // The first newline being also the last character is what proves there is just one
            // line.
            EXPECT_TRUE(r.err.starts_with("sovprodreg: ") && r.err.ends_with(kSeeLog) &&
                        r.err.find('\n') == r.err.size() - 1)
                << ::testing::PrintToString(args) << "\n"
                << r.err;
        } else {
            EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
        }
    }

    // Do not keep this reference across renew, which destroys the tree it refers to.
    Sandbox &box() { return *sandbox_; }
    // Starts again with a new tree.
    void renew() { sandbox_ = std::make_unique<Sandbox>(); }

private:
    // Held by pointer so that renew can replace it. The new tree is built before the old one is
    // destroyed, so the two exist together for a moment.
    std::unique_ptr<Sandbox> sandbox_ = std::make_unique<Sandbox>();
};

TEST_F(ProdregCli, UsageAndStartFailures)
{
    // With the registry number refused, any library call would end in
    // "Init error": the usage path makes none.
    faults("AMACEXSetRegistryNumber\n");
    const std::string usageHead = "Manual ProdReg tools V1.0!\nUseage: " + kProdreg +
                                  " {-l|-ll|-i inffile|-u inffile|-r PP|-c[c]}\nDESCRIPTION:\n";
    for (const std::vector<std::string> &args : {std::vector<std::string> {},
                                                 {"-l", "extra"},
                                                 {"-i"},
                                                 {"-L"},
                                                 {"-lx"},
                                                 {"-ccc"},
                                                 {"-r", "a", "b"},
                                                 {"-l", "-o"},
                                                 {"-l", "-o", "text"},
                                                 {"-ll", "-o", "json"},
                                                 {"-o", "json", "-l"},
                                                 {"-l", "-o", "json", "x"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.status, 32) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out.substr(0, usageHead.size()), usageHead);
        EXPECT_NE(r.out.find("   -cc          check the products and correct error automatically\n"),
                  std::string::npos);
    }
    expectRun({"-l"}, 33, "Init error\n");
    EXPECT_FALSE(box().exists("standin/products/state"));
}

TEST_F(ProdregCli, ListRowsAndEntryTree)
{
    expectRun({"-l"}, 0, " There is no product installed\n");
    expectRun({"-ll"}, 0, " There is no product installed\n");
    expectRun({"-l", "-o", "json"}, 0, "{\n  \"products\": []\n}\n");

    install("Disk Sentinel");
    install("Twenty-character-nam");  // 20 characters
    install("Twenty-one-characters"); // 21 characters
    expectRun({"-i", inf("jp.inf", infoFile("Japanese Pack", "1.0", "1041", "J/1"))}, 2,
              "The language is not the same as HostWarden, and only be outer registered\n");
    std::string state = box().readFile("standin/products/state").value_or("");
    box().writeFile("standin/products/state", state + "\n[Product]\nName=Vendor Agent\nManual=0\nTime=7\n"
                                                      "LanguageID=1033\nProductNumber=1\nVersion=1\n");

    expectRun({"-l"}, 0,
              "  No.  PRODUCT                LinkedWithAgent         Manually\n"
              "   1   Disk Sentinel                *                    *\n"
              "   2   Twenty-character-nam         *                    *\n"
              "   3   Twenty-one-charac...         *                    *\n"
              "   4   Japanese Pack                -                    *\n"
              "   5   Vendor Agent                 -                    -\n");
    expectRun({"-ll"}, 0,
              "No.  PRODUCT / Entry\n"
              " 1  Disk Sentinel\n"
              "      |-- Disk Sentinel/Alerts \n"
              "      |-- Disk Sentinel/Health \n"
              "      '-- Disk Sentinel/Events \n"
              " 2  Twenty-character-nam\n"
              "      |-- Twenty-character-nam/Alerts \n"
              "      |-- Twenty-character-nam/Health \n"
              "      '-- Twenty-character-nam/Events \n"
              " 3  Twenty-one-characters\n"
              "      |-- Twenty-one-characters/Alerts \n"
              "      |-- Twenty-one-characters/Health \n"
              "      '-- Twenty-one-characters/Events \n"
              " 4  Japanese Pack\n"
              " 5  Vendor Agent\n");
    // The machine-readable listing: whole names, so that two names the rows
    // cut alike stay apart.
    install("Twenty-one-charac...");
    RunResult r = run({"-l", "-o", "json"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, R"({
  "products": [
    {
      "linked": true,
      "manual": true,
      "name": "Disk Sentinel",
      "number": 1
    },
    {
      "linked": true,
      "manual": true,
      "name": "Twenty-character-nam",
      "number": 2
    },
    {
      "linked": true,
      "manual": true,
      "name": "Twenty-one-characters",
      "number": 3
    },
    {
      "linked": false,
      "manual": true,
      "name": "Japanese Pack",
      "number": 4
    },
    {
      "linked": false,
      "manual": false,
      "name": "Vendor Agent",
      "number": 5
    },
    {
      "linked": true,
      "manual": true,
      "name": "Twenty-one-charac...",
      "number": 6
    }
  ]
}
)");
}

TEST_F(ProdregCli, InstallResults)
{
    // A missing file and an invalid one give the same status and output; only the log tells what
    // was wrong.
    expectRun({"-i", Sandbox::agentPath("inf/missing.inf")}, 20, "Error analyse the information file\n");
    expectRun({"-i", inf("bad.inf", "[Product]\nName=P\nLanguageID=1033\n")}, 20,
              "Error analyse the information file\n");
    // The reported line is the one where the section starts, since an absent key has no line of
    // its own.
    EXPECT_NE(box().log().find("bad.inf line 1: [Product] without ProductNumber"), std::string::npos) << box().log();
    // This file is well formed, so it passes the analysis and is refused by a message of its own,
    // though with the same status.
    expectRun({"-i", inf("noname.inf", infoFile(""))}, 20, "Product name is not appointed in information file\n");

    std::string p = inf("p.inf", infoFile("P"));
    faults("registerPP\n");
    // When the outer registration fails nothing may be left behind: the list stays empty, and the
    // same file then installs with status 0 rather than being reported as existing.
    expectRun({"-i", p}, 17, "Install product \"P\" error\n");
    faults("");
    expectRun({"-l"}, 0, " There is no product installed\n");
    expectRun({"-i", p}, 0, "Product \"P\" INSTALLED successfully\n");
    // A second install of the same product is answered with status 1, and the check after it must
    // still find nothing to correct.
    expectRun({"-i", p}, 1, "Product \"P\" exist\n");
    expectRun({"-c"}, 0, kOk);

    // A product registered by something else is not installed over either.
    std::string state = box().readFile("standin/products/state").value_or("");
    box().writeFile("standin/products/state", state + "[Product]\nName=Vendor Agent\nManual=0\nLanguageID=1033\n"
                                                      "ProductNumber=1\nVersion=1\n");
    // The name alone decides: the higher version 9.0 does not turn the install into an update.
    expectRun({"-i", inf("v.inf", infoFile("Vendor Agent", "9.0"))}, 1, "Product \"Vendor Agent\" exist\n");
}

// Whatever the information file is, the tool answers at once and reads no
// more than an information file can hold.
TEST_F(ProdregCli, HostileInformationFilesAreRefusedAtOnce)
{
    box().writeFile("inf/huge.inf", "");
    // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
    ASSERT_EQ(::mkfifo(box().path("inf/fifo.inf").c_str(), 0600), 0);
    // truncate needs an existing file, hence the empty one written above. It extends that file to
    // 1 GiB without the test writing the data.
    ASSERT_EQ(::truncate(box().path("inf/huge.inf").c_str(), off_t {1} << 30), 0);
    // Four inputs that are no plausible information file: an endless device, a FIFO without a
    // writer, a directory and an oversized regular file.
    for (const std::string &path : {std::string("/dev/zero"), Sandbox::agentPath("inf/fifo.inf"),
                                    Sandbox::agentPath("inf"), Sandbox::agentPath("inf/huge.inf")}) {
        for (const char *option : {"-i", "-u"}) {
            SCOPED_TRACE(std::string(option) + " " + path);
            // Called directly rather than through run, to limit the time: a read that blocks or
            // never ends then shows as a failed case after 20 seconds.
            RunResult r = box().run({kProdreg, option, path}, {}, false, std::chrono::seconds(20));
            EXPECT_EQ(r.status, 20) << r.err;
            EXPECT_EQ(r.out, "Error analyse the information file\n");
        }
    }
    // None of the eight refused runs may have registered anything.
    expectRun({"-l"}, 0, " There is no product installed\n");
}

// Installs running at the same time each hold the state while they change
// it, so none loses another's product.
TEST_F(ProdregCli, ConcurrentInstallsKeepEveryProduct)
{
    constexpr int kRuns = 8;
    // The script starts all installs in the background and then waits for each process by its
    // number, because a plain wait would not give the individual statuses. Failures are counted
    // and printed.
    std::string script = "pids=; for n in";
    for (int i = 1; i <= kRuns; ++i) {
        // All files are written before the shell starts, so the installs compete only for the
        // product state.
        inf("p" + std::to_string(i) + ".inf", infoFile("Product " + std::to_string(i)));
        script += " " + std::to_string(i);
    }
    script += "; do " + kProdreg + " -i " + Sandbox::agentPath("inf") +
              "/p$n.inf >/dev/null & pids=\"$pids $!\"; done; failed=0; "
              "for p in $pids; do wait $p || failed=$((failed + 1)); done; echo $failed failed";
    RunResult r = box().run({"/bin/sh", "-c", script}, {}, false);
    // The shell's own status is that of its last echo, so it says nothing about the installs. A
    // failed one shows only in the count, as in "1 failed".
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 failed\n") << box().log();

    r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    // The order in which the installs finish is open, so each row is searched for without its
    // number instead of comparing the whole list.
    for (int i = 1; i <= kRuns; ++i)
        EXPECT_NE(r.out.find("   Product " + std::to_string(i) + "                    *                    *\n"),
                  std::string::npos)
            << i << "\n"
            << r.out;
    // Eight rows and the heading make nine newlines, which rules out duplicated or additional
    // rows.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), kRuns + 1) << r.out;
    expectRun({"-c"}, 0, kOk);
}

TEST_F(ProdregCli, UpdateResults)
{
    install("P", "1.5");
    // 1.5.0 counts as equal to 1.5, and only a strictly higher version is accepted.
    expectRun({"-u", inf("same.inf", infoFile("P", "1.5.0"))}, 3,
              "Your information file is not a HIGHER VERSION one\n");
    expectRun({"-u", inf("q.inf", infoFile("Q", "2.0"))}, 1, "Product \"Q\" is not exist\n");
    faults("updatePP\n");
    expectRun({"-u", inf("p2.inf", infoFile("P", "2.0", "1033", "R/New"))}, 16, "Update product \"P\" error\n");
    faults("");
    expectRun({"-c"}, 0, kOk); // a failed outer update leaves the product as it was
    // The same file succeeds once the failure is lifted. Had the failed run already recorded
    // version 2.0, this one would be refused as not higher.
    expectRun({"-u", Sandbox::agentPath("inf/p2.inf")}, 0, "Product \"P\" has been UPDATED successfully\n");
    // An update replaces the report table: the three default entries are gone and only the new one
    // is left.
    expectRun({"-ll"}, 0, "No.  PRODUCT / Entry\n 1  P\n      '-- R/New \n");
    // With another language only the outer registration is updated, which is reported as status 2
    // and does not count as a failure.
    expectRun({"-u", inf("p3.inf", infoFile("P", "3.0", "1041"))}, 2,
              "The language is not the same as HostWarden, and only be outer UPDATED\n");

    std::string state = box().readFile("standin/products/state").value_or("");
    box().writeFile("standin/products/state", state + "[Product]\nName=Vendor Agent\nManual=0\nLanguageID=1033\n"
                                                      "ProductNumber=1\nVersion=1\n");
    // Manual=0 refuses the update even though version 9.0 is higher than the registered 1.
    expectRun({"-u", inf("v.inf", infoFile("Vendor Agent", "9.0"))}, 4,
              "You can't update the product automatically maintained\n");
}

TEST_F(ProdregCli, RemoveResults)
{
    install("P");
    expectRun({"-r", "Q"}, 1, "Product \"Q\" is not exist\n");
    expectRun({"-r", "P"}, 0, "Product \"P\" is REMOVED sucessfully\n");
    expectRun({"-ll"}, 0, " There is no product installed\n");
    std::string state = box().readFile("standin/products/state").value_or("");
    // The state file is read directly because -ll prints entries under their product, so entries
    // left without one might not show there.
    EXPECT_EQ(state.find("[Entry]"), std::string::npos) << "the report table entries went with it\n" << state;

    // Registered but never linked: the unlink finds nothing to do.
    expectRun({"-i", inf("jp.inf", infoFile("JP", "1.0", "1041"))}, 2,
              "The language is not the same as HostWarden, and only be outer registered\n");
    expectRun({"-r", "JP"}, 0, "Product \"JP\" is REMOVED sucessfully\n");

    // Replaces the whole state instead of adding to it, so the final list holds this product
    // alone.
    box().writeFile("standin/products/state", "[Product]\nName=Vendor Agent\nManual=0\nLanguageID=1033\n"
                                              "ProductNumber=1\nVersion=1\n");
    // The refusal must also leave the product registered, which the list below confirms.
    expectRun({"-r", "Vendor Agent"}, 2, "You can't remove the product automatically maintained\n");
    expectRun({"-l"}, 0,
              "  No.  PRODUCT                LinkedWithAgent         Manually\n"
              "   1   Vendor Agent                 -                    -\n");
}

// Each half-done state, left by a run that the fault list stops, is found
// and repaired by -cc; the check then finds nothing.
TEST_F(ProdregCli, HalfDoneStatesAreRepairedWithoutAsking)
{
    // fault is the library call that stops the run given by args, with status and stoppedOut as
    // its result. repair is what -cc prints afterwards and bits its status: 1 for an unfinished
    // install, 2 for an update, 4 for a removal.
    struct Case {
        const char *what;
        bool installFirst;
        std::vector<std::string> args;
        const char *fault;
        int status;
        std::string stoppedOut;
        std::string repair;
        int bits;
    };
    const std::string installed = "Product \"P\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n";
    // Also expected after an install that stopped just before the time was written: at that point
    // the state is taken for an unfinished update, so that case has bits 2.
    const std::string updated = "Product \"P\" is not be UPDATED completely!\nCorrect it: UPDATE successfully\n";
    const std::string removed = "Product \"P\" is not be REMOVED completely!\nCorrect it: REMOVE sucessfully\n";
    Case cases[] = {
        {"install stopped at the import",
         false,
         {"-i", "p2.inf"},
         "ExecRTCopy",
         19,
         "Install product \"P\" error\n",
         installed,
         1},
        {"install stopped before the outer parameters",
         false,
         {"-i", "p2.inf"},
         "AMACRTReadProductParam",
         18,
         "Install product \"P\" error\n",
         installed,
         1},
        {"install stopped before the time",
         false,
         {"-i", "p2.inf"},
         "UpdateSrc",
         18,
         "Install product \"P\" error\n",
         updated,
         2},
        {"update stopped at the re-import",
         true,
         {"-u", "p2.inf"},
         "ExecRTCopy",
         16,
         "Update product \"P\" error\n",
         updated,
         2},
        {"update stopped at the time",
         true,
         {"-u", "p2.inf"},
         "AMACRTWriteInnerProductParam",
         16,
         "Update product \"P\" error\n",
         updated,
         2},
        {"remove stopped at the unlink",
         true,
         {"-r", "P"},
         "AMACRTDeleteInnerProduct",
         16,
         "Remove the product \"P\" error\n",
         removed,
         4},
        {"remove stopped at the report table",
         true,
         {"-r", "P"},
         "ExecRTCopy",
         16,
         "Remove the product \"P\" error\n",
         removed,
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        renew();
        // The file holds the single entry R/Two, while install below uses the default three.
        // Seeing R/Two alone at the end proves that the repair carried the new file's content
        // through.
        inf("p2.inf", infoFile("P", "2.0", "1033", "R/Two"));
        if (c.installFirst)
            install("P");
        // A copy, since the case is const and the file name becomes a full path only now. For -r
        // the second argument is a product name and stays as it is.
        std::vector<std::string> args = c.args;
        if (args[0] != "-r")
            args[1] = Sandbox::agentPath("inf/" + args[1]);
        faults(std::string(c.fault) + "\n");
        expectRun(args, c.status, c.stoppedOut);
        faults("");
        // The bits report what was found, so the status is nonzero although the repair succeeded.
        // Only the -c that follows returns 0.
        expectRun({"-cc"}, c.bits, c.repair);
        expectRun({"-c"}, 0, kOk);
        // After a finished removal nothing is left to list; after an install or update the product
        // has the new entry.
        if (c.bits != 4)
            expectRun({"-ll"}, 0, "No.  PRODUCT / Entry\n 1  P\n      '-- R/Two \n");
        else
            expectRun({"-ll"}, 0, " There is no product installed\n");
    }
}

TEST_F(ProdregCli, AskingAcceptsOnlyYAndYes)
{
    // The answer must match exactly: a capital letter or a trailing blank refuses, and so does the
    // end of input without an answer.
    struct Case {
        const char *input;
        bool accepted;
    } cases[] = {{"y\n", true}, {"yes\n", true}, {"Y\n", false}, {"yes \n", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        // A new tree for each answer, because an accepted repair leaves the product installed and
        // the next -i would report it as existing.
        renew();
        faults("ExecRTCopy\n");
        expectRun({"-i", inf("p.inf", infoFile("P"))}, 19, "Install product \"P\" error\n");
        faults("");
        // The program prints no newline after the question, so its next text follows directly on
        // the same line. The status is 1 for either answer, as it states the finding and not the
        // outcome.
        expectRun({"-c"}, 1,
                  std::string("Product \"P\" was not be INSTALLED completely!Correct it?(yes/no)") +
                      (c.accepted ? "INSTALL successfully\n" : "Cancel to correct\n"),
                  c.input);
        // A refused repair leaves the product for the next check.
        if (c.accepted)
            expectRun({"-c"}, 0, kOk);
        else
            expectRun({"-c"}, 1,
                      "Product \"P\" was not be INSTALLED completely!Correct it?(yes/no)Cancel to correct\n");
    }
}

TEST_F(ProdregCli, FailedRepairSetsBit16AndTheCheckGoesOn)
{
    install("B");
    faults("AMACRTDeleteInnerProduct\n");
    expectRun({"-r", "B"}, 16, "Remove the product \"B\" error\n");
    // This replaces the earlier list: the unlink works again, so B can be repaired, while reading
    // the parameters now fails and keeps A unfinished.
    faults("AMACRTReadProductParam\n");
    expectRun({"-i", inf("a.inf", infoFile("A"))}, 18, "Install product \"A\" error\n");
    // 1 for A's install, 4 for B's removal and 16 for the failed repair, together 21. B comes
    // after A and is still repaired.
    expectRun({"-cc"}, 1 | 4 | 16,
              "Product \"A\" was not be INSTALLED completely!\nCorrect it: INSTALL error\n"
              "Product \"B\" is not be REMOVED completely!\nCorrect it: REMOVE sucessfully\n");
    faults("");
    // Only A is left to repair; B's removal was completed by the run before, so bit 4 is gone.
    expectRun({"-cc"}, 1, "Product \"A\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n");
}

// Standard output keeps exactly its fixed line; standard error says why, as
// the agent log has it, and where that log is.
TEST_F(ProdregCli, FailuresSayWhyOnStandardError)
{
    // The update and removal cases below need an installed product.
    install("B");
    struct Case {
        const char *fault;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string reason;
        bool logged = true; // else the tool logged nothing and the reason is what the status means
    } cases[] = {
        {"registerPP",
         {"-i", inf("p.inf", infoFile("P"))},
         17,
         "Install product \"P\" error\n",
         "Outer register the product error"},
        {"ExecRTCopy",
         {"-i", inf("p.inf", infoFile("P"))},
         19,
         "Install product \"P\" error\n",
         "Error: import report table."},
        {"",
         {"-i", Sandbox::agentPath("inf/missing.inf")},
         20,
         "Error analyse the information file\n",
         "the information file is missing, unreadable or not valid, or names no product",
         false},
        {"updatePP",
         {"-u", inf("b2.inf", infoFile("B", "2.0"))},
         16,
         "Update product \"B\" error\n",
         "Outer update the product error"},
        // The unlink's failure is not logged by the tool: the result says it.
        {"AMACRTDeleteInnerProduct",
         {"-r", "B"},
         16,
         "Remove the product \"B\" error\n",
         "the product libraries reported a failure",
         false},
        {"AMACRTEnumProduct",
         {"-l"},
         16,
         "Can't access the products installed\n",
         "the product list cannot be read",
         false},
        {"AMACEXSetRegistryNumber",
         {"-l"},
         33,
         "Init error\n",
         "the product libraries refused the agent's registry number",
         false},
        // A check that could not read the lists: the enumerator's line.
        {"AMACRTEnumProduct\nAMACRTEnumInnerProduct",
         {"-c"},
         16,
         "Can't access the products installed\n",
         "check_remove: EnmuProduct Error! ***"},
        // Products examined after the failed repair do not hide its reason.
        {"AMACRTReadProductParam",
         {"-cc"},
         1 | 4 | 16,
         "Product \"P\" was not be INSTALLED completely!\nCorrect it: INSTALL error\n"
         "Product \"B\" is not be REMOVED completely!\nCorrect it: REMOVE sucessfully\n",
         "Error: Read product parameter!!!"},
    };
    // The cases share one tree and depend on their order. The second leaves P half installed and
    // the fifth leaves B half removed; the last one finds both, fails on P and completes the
    // removal of B.
    for (const Case &c : cases) {
        faults(std::string(c.fault) + "\n");
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.out << box().log();
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        // Unlike expectRun, this compares the whole line, so the reason itself is tested as well
        // as its frame.
        EXPECT_EQ(r.err, "sovprodreg: " + c.reason + kSeeLog) << ::testing::PrintToString(c.args);
        if (c.logged) {
            EXPECT_NE(box().log().find(c.reason), std::string::npos) << "the reason is the line logged";
        }
    }
    faults("");
    RunResult ok = run({"-cc"});
    // P is the only unfinished product left, so repairing it gives bit 1 alone.
    EXPECT_EQ(ok.status, 1) << ok.out;
    EXPECT_EQ(ok.err, "") << "a repaired check is no failure";
}

// A check that cannot read the product lists has checked nothing.
TEST_F(ProdregCli, CheckThatCannotReadTheProductsSaysSo)
{
    install("P");
    faults("AMACRTEnumProduct\nAMACRTEnumInnerProduct\n");
    expectRun({"-c"}, 16, "Can't access the products installed\n");
    expectRun({"-cc"}, 16, "Can't access the products installed\n");
    expectRun({"-l"}, 16, "Can't access the products installed\n");
    expectRun({"-l", "-o", "json"}, 16, "Can't access the products installed\n");
    faults("");
    expectRun({"-c"}, 0, kOk);
}

// A state file cut short (here at two thirds) no longer reads as a smaller
// state that passes the check: the check cannot read the products.
TEST_F(ProdregCli, ACutStateFileFailsTheCheck)
{
    install("P");
    install("Q");
    const std::string state = box().readFile("standin/products/state").value_or("");
    // Makes sure there is enough text for the cut to matter; an empty state would stay the same
    // when cut.
    ASSERT_GT(state.size(), 30u);
    // Multiplied before dividing, since 2 / 3 alone is 0 in integers: 300 bytes are cut to 200.
    box().writeFile("standin/products/state", state.substr(0, state.size() * 2 / 3));
    expectRun({"-c"}, 16, "Can't access the products installed\n");
    // Putting back the same bytes makes the check pass again, which ties the failure to the cut
    // alone.
    box().writeFile("standin/products/state", state);
    expectRun({"-c"}, 0, kOk);
}

TEST_F(ProdregCli, CheckPassesOverOtherLanguagesAndAutomaticProducts)
{
    expectRun({"-i", inf("jp.inf", infoFile("JP", "1.0", "1041"))}, 2,
              "The language is not the same as HostWarden, and only be outer registered\n");
    std::string state = box().readFile("standin/products/state").value_or("");
    // Linked but not registered, so it would be a matter for the remove check if Manual=0 did not
    // exclude it.
    box().writeFile("standin/products/state", state + "[Linked]\nName=Vendor Agent\nManual=0\n");
    expectRun({"-c"}, 0, kOk);
    std::string log = box().log();
    // Status 0 does not tell why the check passed. The log does: JP was examined and passed over
    // for its language, while the automatic product was not examined at all.
    EXPECT_NE(log.find("install check: JP"), std::string::npos) << log;
    EXPECT_NE(log.find("The language is not the same as HostWarden"), std::string::npos);
    EXPECT_EQ(log.find("remove check: Vendor Agent"), std::string::npos) << "not examined";
}

TEST_F(ProdregCli, UnreadableAgentLanguageCountsAsJapanese)
{
    // With the agent's language set to 0 the usual results swap: the 1041 file installs completely
    // with status 0, and the 1033 file is only outer registered with status 2.
    box().setRegistry("SOFTWARE/MIROVAN/SOVAgent", "LanguageID", "DWORD", "0");
    expectRun({"-i", inf("jp.inf", infoFile("JP", "1.0", "1041"))}, 0, "Product \"JP\" INSTALLED successfully\n");
    expectRun({"-i", inf("en.inf", infoFile("EN"))}, 2,
              "The language is not the same as HostWarden, and only be outer registered\n");
}

} // namespace
