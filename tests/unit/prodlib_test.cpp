// The stand-in product libraries in-process against a scratch tree: the
// information file, the state file, path lists, time stamps and faults.
#include "agentlib/hostbase.h"
#include "agentlib/prodlib.h"
#include "standin/prodtable/store.h"
#include "tests/unit/child_processes.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bytes of address space the process uses now.
size_t currentAddressSpace()
{
    // The first number in statm is the total mapped size in pages, so one extraction is enough and
    // the page size turns it into bytes. A failed read leaves pages at 0, and the limit built from
    // it would then be the bare extra amount.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitAddressSpace = false; // the sanitizer reserves terabytes
#else
constexpr bool kCanLimitAddressSpace = true;
#endif

// Lets the process (a test's child) take at most extra bytes more.
void limitAddressSpace(size_t extra)
{
    // Under the address sanitizer no limit is set, so a bounded child is then held back by its
    // alarm alone.
    if (!kCanLimitAddressSpace)
        return;
    // RLIMIT_AS counts everything mapped, not just what is touched, so the present size has to be
    // added: with 300 MiB mapped and 256 MiB extra the limit is 556 MiB. Setting the hard limit as
    // well means an unprivileged process cannot raise it again, which is why this belongs in a
    // child and not in the test process.
    rlimit limit {};
    limit.rlim_cur = limit.rlim_max = currentAddressSpace() + extra;
    ::setrlimit(RLIMIT_AS, &limit);
}

// The records returned by SOVPRGX_readRI and GetProductInfo are released with free, so the default
// deleter of unique_ptr would not match them. A null result needs no special care, as unique_ptr
// calls no deleter for it.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using InfoPtr = std::unique_ptr<ProductInfo, FreeDeleter>;

// The layout varies on purpose: a comment line, blanks around one equals sign and one line ending
// in CR LF. The field test expects values without the blanks and without the carriage return.
const std::string kInfo = "# a product\n"
                          "[Product]\n"
                          "Name = Disk Sentinel\n"
                          "Text1=Disk Sentinel for HostWarden\r\n"
                          "Text2=MIROVAN\n"
                          "LanguageID=1033\n"
                          "ProductNumber=4711\n"
                          "Version=2.1\n"
                          "ReportTable=DS/Events;DS/Alerts\n";

class ProdLib : public ::testing::Test {
protected:
    // dwManual lives outside the fixture, so it is set again before each test instead of relying
    // on what an earlier one left there.
    void SetUp() override { dwManual = 1; }

    // Each call replaces p.inf, and the file stays after the record is returned; the fault test
    // reads it again by path. The result is null when the content is refused.
    InfoPtr readInfo(const std::string &content)
    {
        tree.write("p.inf", content);
        return InfoPtr(SOVPRGX_readRI(tree.path("p.inf").c_str()));
    }

    // Registers the information file's product at the outer level.
    void registerInfo(const std::string &content = kInfo)
    {
        // The assertions return from this helper only, so a test goes on after a failure here.
        // registerPP reports success as 0, the reverse of the AMACRT calls, where 0 is the
        // failure.
        InfoPtr info = readInfo(content);
        ASSERT_NE(info, nullptr) << tree.log();
        ASSERT_EQ(registerPP(info.get()), 0u) << tree.log();
    }

    std::vector<std::string> innerPaths(const char *name)
    {
        // The buffer is zeroed and one byte longer than the length passed on, so a zero byte still
        // ends the list if all 254 bytes are filled.
        char buf[255] = {};
        InnerProductParam p {};
        p.dwSize = sizeof p;
        p.dwInnerTablePathLen = 254;
        p.chInnerTablePath = buf;
        // An ASSERT cannot be used in a function that returns a value. If the read fails and
        // leaves the buffer alone, the loop finds an empty first item and the result is an empty
        // list.
        EXPECT_NE(AMACRTReadInnerProductParam(0, name, &p), 0u);
        std::vector<std::string> out;
        // Each item is its text, a NUL and SOV_PATH_ITEM_EXTRA further bytes, so the step from
        // "DS/Events" is 9 + 1 + SOV_PATH_ITEM_EXTRA. An empty text where the next item would
        // start ends the list.
        for (size_t pos = 0; buf[pos] != '\0'; pos += std::strlen(buf + pos) + 1 + SOV_PATH_ITEM_EXTRA)
            out.push_back(buf + pos);
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so no state file, log or fault list
    // carries over from one test to the next.
    TempTree tree;

    // Every exported operation with a call on the registered and linked
    // product that gives the operation's failure result when it fails.
    struct Operation {
        const char *operation;
        bool readsState;
        std::function<bool()> failed;
    };
    std::vector<Operation> everyOperation()
    {
        registerInfo();
        EXPECT_NE(AMACRTAddInnerProduct("Disk Sentinel"), 0u);
        pp.dwSize = sizeof pp;
        ipp.dwSize = sizeof ipp;
        info = readInfo(kInfo);
        copy = *info;
        std::strcpy(copy.szVersion, "9");
        return {
            {"AMACEXSetRegistryNumber", false, [&] { return AMACEXSetRegistryNumber(0) == 0; }},
            {"AMACRTReadLanguageID", false, [&] { return AMACRTReadLanguageID(&lang) == 0; }},
            {"AMACRTEnumProduct", true, [&] { return AMACRTEnumProduct(&n, &w, &data) == 0; }},
            {"AMACRTEnumInnerProduct", true, [&] { return AMACRTEnumInnerProduct(&n, &w, &data) == 0; }},
            {"AMACRTCheckProduct", true, [&] { return AMACRTCheckProduct(name, &flag) == 0; }},
            {"AMACRTCheckInnerProduct", true, [&] { return AMACRTCheckInnerProduct(name, &flag) == 0; }},
            {"AMACRTIsManualProduct", true, [&] { return AMACRTIsManualProduct(name) == 0; }},
            {"AMACRTIsManualInnerProduct", true, [&] { return AMACRTIsManualInnerProduct(name) == 0; }},
            {"AMACRTReadProductParam", true, [&] { return AMACRTReadProductParam(0, name, &pp) == 0; }},
            {"AMACRTReadInnerProductParam", true, [&] { return AMACRTReadInnerProductParam(0, name, &ipp) == 0; }},
            {"AMACRTWriteInnerProductParam", true, [&] { return AMACRTWriteInnerProductParam(1, name, &ipp) == 0; }},
            {"AMACRTReadInnerSaveParam", true,
             [&] { return AMACRTReadInnerSaveParam("RegisterPath", &size, &type, buf) == 0; }},
            {"AMACRTGetProductTime", true, [&] { return AMACRTGetProductTime(name, &t) == 0; }},
            {"AMACRTAddInnerProduct", true, [&] { return AMACRTAddInnerProduct("New") == 0; }},
            {"AMACRTDeleteProduct", true, [&] { return AMACRTDeleteProduct(name) == 0; }},
            {"AMACRTDeleteInnerProduct", true, [&] { return AMACRTDeleteInnerProduct(name) == 0; }},
            {"ExecRTCopy", true, [&] { return ExecRTCopy(name, 0, "A/B", 254, "", 0, 1033, 0) == 0; }},
            {"UpdateSrc", true, [&] { return UpdateSrc(name) == 0; }},
            {"registerPP", true,
             [&] {
                 ProductInfo other = *info;
                 std::strcpy(other.szProductName, "Other");
                 return registerPP(&other) == SOV_PP_FAILED;
             }},
            {"updatePP", true, [&] { return updatePP(&copy) == SOV_PP_FAILED; }},
            {"SOVPRGX_readRI", false, [&] { return SOVPRGX_readRI(tree.path("p.inf").c_str()) == nullptr; }},
            {"SOVPRGX_PPVersionNewer", false, [&] { return SOVPRGX_PPVersionNewer(&copy, info.get()) == 0; }},
            {"GetProductInfo", true, [&] { return GetProductInfo(name) == nullptr; }},
        };
    }

private:
    // What the calls of everyOperation() use.
    const char *name = "Disk Sentinel";
    DWORD n = 0, w = 0, flag = 0, size = 254, type = 0, lang = 0;
    char *data = nullptr;
    char buf[254] = {};
    FILETIME t {};
    ProductParam pp {};
    InnerProductParam ipp {};
    InfoPtr info;
    ProductInfo copy {};
};

// Every field comes back as text, the numeric ones too. The Text1 line ends in CR LF in the file,
// so its comparison also shows that the carriage return is dropped.
TEST_F(ProdLib, InformationFileFields)
{
    InfoPtr info = readInfo(kInfo);
    ASSERT_NE(info, nullptr) << tree.log();
    EXPECT_STREQ(info->szProductName, "Disk Sentinel");
    EXPECT_STREQ(info->szProductText1, "Disk Sentinel for HostWarden");
    EXPECT_STREQ(info->szLanguageID, "1033");
    EXPECT_STREQ(info->szProductNumber, "4711");
    EXPECT_STREQ(info->szProductText2, "MIROVAN");
    EXPECT_STREQ(info->szVersion, "2.1");
    EXPECT_STREQ(info->szReportTableSource, "DS/Events;DS/Alerts");

    // A missing Name gives an empty string and not a null result, unlike a missing LanguageID,
    // which makes the read fail in the next test.
    InfoPtr unnamed = readInfo("[Product]\nLanguageID=1\nProductNumber=0\nVersion=1\n");
    ASSERT_NE(unnamed, nullptr) << "a file without a name is read; the tool refuses it";
    EXPECT_STREQ(unnamed->szProductName, "");
}

// Each case must give null and also log its own reason, so a file refused for some other cause
// does not pass.
TEST_F(ProdLib, BadInformationFilesAreRefusedWithTheReason)
{
    const std::string head = "[Product]\nName=P\n";
    const std::string rest = "LanguageID=1033\nProductNumber=1\nVersion=1.0\n";
    // Lengths matter in some contents. The name of 256 characters is one over the limit of 255,
    // and the long ReportTable has 200 + 1 + 50 = 251 characters in two otherwise ordinary
    // entries. The text with a NUL is built with an explicit length of 10, because a string made
    // from the bare literal would end at the NUL and lose the rest of the line.
    struct Case {
        std::string content;
        const char *why;
    } cases[] = {
        {"", "exactly one [Product]"},
        {head + rest + "[Product]\nName=Q\n" + rest, "exactly one [Product]"},
        {"Name=P\n" + rest, "before the first"},
        {head + "garbage\n" + rest, "line 3: expected Key=Value"},
        {head + rest + "Colour=red\n", "unknown key \"Colour\""},
        {head + "Name=Q\n" + rest, "given twice"},
        {head + "ProductNumber=1\nVersion=1.0\n", "without LanguageID"},
        {head + "LanguageID=English\nProductNumber=1\nVersion=1\n", "LanguageID must be"},
        {head + "LanguageID=70000\nProductNumber=1\nVersion=1\n", "LanguageID must be"},
        {head + "LanguageID=1033\nProductNumber=-1\nVersion=1\n", "ProductNumber must be"},
        {head + "LanguageID=1033\nProductNumber=1\nVersion=1..2\n", "Version must be"},
        {head + rest + "ReportTable=a;;b\n", "ReportTable must be"},
        {head + rest + "ReportTable=" + std::string(200, 'x') + ";" + std::string(50, 'y') + "\n",
         "ReportTable must be"},
        {"[Product]\nName=" + std::string(256, 'n') + "\n" + rest, "longer than 255"},
        {head + "Text1=a\tb\n" + rest, "control character"},
        {head + rest + std::string("Text2=a\0b\n", 10), "NUL byte"},
        {"[Product\n" + rest, "line 1"},
    };
    for (const Case &c : cases) {
        // The comparison drops the record at once; only the refusal and the logged reason are of
        // interest.
        EXPECT_EQ(readInfo(c.content), nullptr) << c.content;
        EXPECT_NE(tree.log().rfind(c.why), std::string::npos) << c.why << "\n" << tree.log();
    }
    EXPECT_EQ(SOVPRGX_readRI(tree.path("missing.inf").c_str()), nullptr);
    EXPECT_NE(tree.log().find("cannot read " + tree.path("missing.inf")), std::string::npos);
    // On Linux a directory can be opened for reading although reading it fails, so a successful
    // open alone must not count as a readable file.
    EXPECT_EQ(SOVPRGX_readRI(tree.root().c_str()), nullptr) << "a directory";
}

// Runs body in a child that may not wait long nor take much memory, so that
// a hang or a runaway read fails the test instead of the machine; the child
// exits 0 when body returns true.
void expectInBoundedChild(const std::function<bool()> &body)
{
    // The body runs in a forked child. If the alarm fires, SIGALRM kills the child, which is not
    // an exit with code 0 and so fails the expectation. _Exit leaves without running exit handlers
    // or static destructors inherited from the test process. What the body changes in memory is
    // lost to the parent, while files it writes remain, so the callers can still read the log.
    EXPECT_EXIT(
        {
            ::alarm(20);
            limitAddressSpace(256u << 20);
            std::_Exit(body() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Whatever the path names, only a regular file of at most 64 KiB is read,
// and never more of it than that and one byte.
TEST_F(ProdLib, HostileInformationFilesAreRefusedAtOnce)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a reader that simply opened the path would hang until the alarm.
    ASSERT_EQ(::mkfifo(tree.path("fifo.inf").c_str(), 0600), 0);
    {
        // The inner block closes the new empty file before truncate extends it to 1 GiB. truncate
        // needs an existing file, and the extension is a hole that takes up next to no disk space.
        std::ofstream sparse(tree.path("huge.inf"));
    }
    ASSERT_EQ(::truncate(tree.path("huge.inf").c_str(), off_t {1} << 30), 0);
    struct Case {
        std::string path;
        const char *why;
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a regular file"},
        {tree.path("fifo.inf"), "fifo.inf is not a regular file"},
        {tree.root(), "is not a regular file"},
        {tree.path("huge.inf"), "huge.inf is larger than 65536 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The child reports only whether the result was null; the reason is then looked up by the
        // parent in the log file that both share.
        expectInBoundedChild([&] { return SOVPRGX_readRI(c.path.c_str()) == nullptr; });
        EXPECT_NE(tree.log().find(c.why), std::string::npos) << tree.log();
    }

    // The limit itself: a valid file padded to exactly 64 KiB is read.
    std::string padded = kInfo + "#";
    // One byte is kept back for the line end: with s bytes so far, s + (65536 - s - 1) + 1 is
    // exactly 65536. The extra line end further down makes 65537, the smallest size that must be
    // refused.
    padded += std::string(65536 - padded.size() - 1, 'x') + "\n";
    ASSERT_EQ(padded.size(), 65536u);
    EXPECT_NE(readInfo(padded), nullptr) << tree.log();
    EXPECT_EQ(readInfo(padded + "\n"), nullptr);
}

// An exception inside an operation is answered with the operation's failure
// result and a log line, and the process goes on: "<operation>:throw" in
// standin/faults makes the operation's read of the state throw.
TEST_F(ProdLib, NoExceptionCrossesTheInterface)
{
    const std::vector<Operation> operations = everyOperation();
    const std::string before = tree.read("standin/products/state");
    for (const Operation &c : operations) {
        if (!c.readsState)
            continue;
        SCOPED_TRACE(c.operation);
        tree.write("standin/faults", std::string(c.operation) + ":throw\n");
        // An exception that left the operation would end the child (terminate).
        EXPECT_EXIT(std::_Exit(c.failed() ? 0 : 1), ::testing::ExitedWithCode(0), "");
        EXPECT_NE(tree.log().find(std::string(c.operation) +
                                  ": failed: standin/faults makes reading the product state throw"),
                  std::string::npos)
            << tree.log();
        EXPECT_EQ(tree.read("standin/products/state"), before);
    }
    // The fault names the one operation: the others work on.
    DWORD registered = 0;
    EXPECT_NE(AMACRTCheckProduct("Disk Sentinel", &registered), 0u) << tree.log();
    EXPECT_EQ(registered, 1u);
}

// The product state, beyond its 32 MiB, is refused before it is read, and
// so is anything but a regular file in its place: every operation fails at
// once, says why, and overwrites nothing.
TEST_F(ProdLib, HostileStateFilesFailEveryOperationAtOnce)
{
    const std::string path = tree.path("standin/products/state");
    struct Case {
        const char *what;
        std::function<void()> plant;
        const char *why;
    } cases[] = {
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, "not a regular file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
        {"a directory", [&] { std::filesystem::create_directory(path); }, "not a regular file"},
        {"a file one byte over the cap",
         [&] {
             tree.write("standin/products/state", "");
             ASSERT_EQ(::truncate(path.c_str(), off_t {32} << 20 | 1), 0);
         },
         "larger than 33554432 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(tree.path("standin/products"));
        c.plant();
        expectInBoundedChild([] {
            DWORD count = 0, width = 0, flag = 7;
            char *data = nullptr;
            return AMACRTEnumProduct(&count, &width, &data) == 0 && AMACRTCheckInnerProduct("A", &flag) == 0 &&
                   flag == 7 && AMACRTAddInnerProduct("A") == 0;
        });
        EXPECT_NE(tree.log().find("AMACRTAddInnerProduct: cannot read " + path + ": " + c.why), std::string::npos)
            << tree.log();
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode) && info.st_size == 0) << "never overwritten";
        std::filesystem::remove(path);
    }
}

// A state file of one product, written by hand.
std::string stateWith(const std::string &name)
{
    return "[Product]\nName=" + name + "\nManual=1\nLanguageID=1033\nProductNumber=1\nVersion=1.0\n";
}

void setTimes(const std::string &path, timespec time)
{
    const timespec times[2] {time, time};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Sets the file's times to secondsAgo before now and returns that time.
timespec stamp(const std::string &path, time_t secondsAgo)
{
    timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    time.tv_sec -= secondsAgo;
    setTimes(path, time);
    return time;
}

// sovprodreg makes several calls per product: the process parses the state
// once and answers them all from it while the file stays as it was.
TEST_F(ProdLib, TheStateIsParsedOnceWhileTheFileIsUnchanged)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += stateWith("P" + std::to_string(i)) + "[Linked]\nName=P" + std::to_string(i) + "\nManual=1\n";
    tree.write("standin/products/state", text);
    stamp(tree.path("standin/products/state"), 60);
    const size_t before = prodstore::stateParses();
    DWORD count = 0, width = 0;
    char *data = nullptr;
    ASSERT_NE(AMACRTEnumProduct(&count, &width, &data), 0u) << tree.log();
    std::free(data);
    EXPECT_EQ(count, 50u);
    for (int i = 0; i < 50; ++i) {
        const std::string name = "P" + std::to_string(i);
        DWORD flag = 0;
        FILETIME time {};
        InnerProductParam inner {};
        inner.dwSize = sizeof inner;
        inner.lpInnerTime = &time;
        EXPECT_NE(AMACRTCheckInnerProduct(name.c_str(), &flag), 0u);
        EXPECT_EQ(flag, 1u);
        EXPECT_EQ(AMACRTIsManualProduct(name.c_str()), 1u);
        EXPECT_NE(AMACRTGetProductTime(name.c_str(), &time), 0u);
        EXPECT_NE(AMACRTReadInnerProductParam(0, name.c_str(), &inner), 0u);
        InfoPtr info(GetProductInfo(name.c_str()));
        EXPECT_NE(info, nullptr);
    }
    // What the process writes it keeps: the calls after its writes (as an
    // install makes them, within the same tick of the clock) parse nothing.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "New" + std::to_string(i);
        DWORD flag = 0;
        ASSERT_NE(AMACRTAddInnerProduct(name.c_str()), 0u) << tree.log();
        EXPECT_NE(AMACRTCheckInnerProduct(name.c_str(), &flag), 0u);
        EXPECT_EQ(flag, 1u);
        EXPECT_EQ(AMACRTIsManualInnerProduct(name.c_str()), 1u);
    }
    EXPECT_EQ(prodstore::stateParses() - before, 1u);
}

// Whatever changes the file after a process has read it, through the
// libraries or by hand, the process's next call sees the change.
TEST_F(ProdLib, AChangedStateFileIsSeenByTheNextCall)
{
    const std::string path = tree.path("standin/products/state");
    ProductInfo bravo {};
    std::strcpy(bravo.szProductName, "Bravo");
    std::strcpy(bravo.szLanguageID, "1033");
    std::strcpy(bravo.szProductNumber, "1");
    std::strcpy(bravo.szVersion, "1.0");
    struct Case {
        const char *what;
        time_t age; // seconds from the file's time to its first read
        std::function<void(timespec)> change;
        const char *gone;  // no longer registered after the change
        const char *added; // registered after it
    } cases[] = {
        {"another process registers a product", 60,
         [&](timespec) { EXPECT_EQ(runInChild([&] { return registerPP(&bravo) == 0 ? 0 : 1; }), 0); }, nullptr,
         "Bravo"},
        {"another process deletes the product", 60,
         [&](timespec) { EXPECT_EQ(runInChild([] { return AMACRTDeleteProduct("Alpha") == 1 ? 0 : 1; }), 0); }, "Alpha",
         nullptr},
        // Written, read and written again in place before the clock that
        // stamps files has passed the file's time (as within one tick of it):
        // the same inode, size and time.
        {"a hand edit in place of the same size and time before the clock passed it", -5,
         [&](timespec old) {
             tree.write("standin/products/state", stateWith("Bravo"));
             setTimes(path, old);
         },
         "Alpha", "Bravo"},
        {"a hand edit in place that puts the old time back", 60,
         [&](timespec old) {
             tree.write("standin/products/state", stateWith("Bravo-2"));
             setTimes(path, old);
         },
         "Alpha", "Bravo-2"},
        {"another file of the same size and time renamed over it", 60,
         [&](timespec old) {
             tree.write("standin/products/new", stateWith("Bravo"));
             setTimes(tree.path("standin/products/new"), old);
             std::filesystem::rename(tree.path("standin/products/new"), path);
         },
         "Alpha", "Bravo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree.write("standin/products/state", stateWith("Alpha"));
        const timespec old = stamp(path, c.age);
        DWORD flag = 0;
        ASSERT_NE(AMACRTCheckProduct("Alpha", &flag), 0u) << tree.log();
        ASSERT_EQ(flag, 1u);
        c.change(old);
        for (const char *name : {c.gone, c.added}) {
            if (name == nullptr)
                continue;
            flag = 7;
            EXPECT_NE(AMACRTCheckProduct(name, &flag), 0u) << tree.log();
            EXPECT_EQ(flag, name == c.added ? 1u : 0u) << name;
        }
        if (c.added != nullptr) {
            EXPECT_EQ(AMACRTDeleteProduct(c.added), 1u) << "a write works on the changed state";
        }
    }
}

// A writer stopped between writing its temporary state file and renaming it
// leaves that file behind; the next writer removes it, a reader does not.
TEST_F(ProdLib, StaleTemporaryStateFilesGoWithTheNextWriter)
{
    // Registering first gives the later check a valid state to read, so that its success is not in
    // question.
    registerInfo();
    const std::string stale = "standin/products/state.tmpAb12Cd";
    tree.write(stale, "[Product]\nName=Half\n");
    // This name shares the prefix but has four characters after "tmp" where the stale file has
    // six. It must survive, so the clean-up may not go by the prefix alone.
    tree.write("standin/products/state.tmpnote", "not one of ours");
    DWORD flag = 0;
    // A pure read comes first and the stale file must still be there afterwards; only then does a
    // writing call follow.
    ASSERT_NE(AMACRTCheckProduct("Disk Sentinel", &flag), 0u);
    EXPECT_TRUE(std::filesystem::exists(tree.path(stale)));
    ASSERT_NE(AMACRTAddInnerProduct("Disk Sentinel"), 0u);
    EXPECT_FALSE(std::filesystem::exists(tree.path(stale)));
    EXPECT_TRUE(std::filesystem::exists(tree.path("standin/products/state.tmpnote")));
    EXPECT_NE(tree.log().find("removed " + tree.path(stale)), std::string::npos) << tree.log();
}

// Whether a process waits for the state's lock file in the given mode
// ("READ" or "WRITE"), as the kernel lists it.
bool waitingForLock(ino_t inode, const char *mode)
{
    // A waiting request is listed with an arrow as its second field, such as "1: -> FLOCK ADVISORY
    // WRITE 1234 08:01:5678 0 EOF". A held lock has no arrow, so its fields shift by one and the
    // test on arrow rejects it.
    std::ifstream locks("/proc/locks");
    // The colon belongs to the suffix so that only the whole inode number matches: ":678" is not
    // the end of "08:01:5678".
    const std::string suffix = ":" + std::to_string(inode);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, how, pid, device;
        fields >> number >> arrow >> kind >> advisory >> how >> pid >> device;
        // The size is compared first because compare throws when its start lies beyond the end,
        // which a short or empty device field would cause through the unsigned subtraction.
        if (arrow == "->" && kind == "FLOCK" && how == mode && device.size() > suffix.size() &&
            device.compare(device.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// A writer holds the lock file exclusively from its read to its write, a
// reader holds it shared: each waits while the other kind holds it.
TEST_F(ProdLib, OperationsWaitForTheStateLock)
{
    registerInfo();
    const std::string lockPath = tree.path("standin/products/state.lock");
    // The cases run in this order on one state: the last deletes the inner product that the first
    // one added, and each operation must succeed once it gets the lock.
    struct Case {
        const char *what;
        int held;          // the lock the test holds
        const char *waits; // how the operation waits for it
        std::function<DWORD()> operation;
    } cases[] = {
        {"a writer waits for a reader", LOCK_SH, "WRITE", [] { return AMACRTAddInnerProduct("Disk Sentinel"); }},
        {"a reader waits for a writer", LOCK_EX, "READ",
         [] {
             DWORD flag = 0;
             return AMACRTCheckInnerProduct("Disk Sentinel", &flag);
         }},
        {"a writer waits for a writer", LOCK_EX, "WRITE", [] { return AMACRTDeleteInnerProduct("Disk Sentinel"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // flock locks belong to the open file description, so this descriptor conflicts with one
        // the operation opens for itself, even though both are in the same process. O_CREAT covers
        // a lock file that is not there yet.
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, c.held), 0);
        struct stat info {};
        // The inode number is what identifies this lock file in the kernel's list.
        ASSERT_EQ(::fstat(fd, &info), 0);
        std::atomic<bool> done {false};
        DWORD result = 0;
        // result is a plain variable: the worker writes it and the test reads it only after join.
        // done is atomic because the loop below reads it while the worker may be running.
        std::thread worker([&] {
            result = c.operation();
            done = true;
        });
        bool waited = false;
        // Polls every 5 ms for at most 10 seconds. It stops early once the wait is seen, or once
        // the operation has finished, which means it did not wait at all.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !done && !waited && std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(5)))
            waited = waitingForLock(info.st_ino, c.waits);
        // These are EXPECTs because leaving the loop body here would destroy a joinable thread,
        // which ends the whole process. The lock must also be released before the join, or the
        // worker would wait for the test and the test for the worker.
        EXPECT_TRUE(waited) << "the operation did not wait for the lock";
        EXPECT_FALSE(done);
        ::close(fd); // releases it
        worker.join();
        EXPECT_NE(result, 0u) << tree.log();
    }
}

// Parts are compared as numbers, so 2.10 is above 2.9, where a text comparison would say the
// opposite. A missing part counts as zero: 2.1 and 2.1.0 are equal, and equal is not newer.
TEST_F(ProdLib, VersionsCompareNumberByNumber)
{
    struct Case {
        const char *newer, *installed;
        bool higher;
    } cases[] = {
        {"2.10", "2.9", true}, {"2.1", "2.1.0", false}, {"2.1.1", "2.1", true},
        {"1.0", "2.0", false}, {"3", "2.99.99", true},  {"2.0", "2.0", false},
    };
    for (const Case &c : cases) {
        ProductInfo a {}, b {};
        std::strcpy(a.szVersion, c.newer);
        std::strcpy(b.szVersion, c.installed);
        EXPECT_EQ(SOVPRGX_PPVersionNewer(&a, &b) != 0, c.higher) << c.newer << " vs " << c.installed;
    }
    // A version that is no number gives 0, the same answer as "not newer", so a caller cannot tell
    // the two apart by the result.
    ProductInfo bad {}, good {};
    std::strcpy(bad.szVersion, "x");
    std::strcpy(good.szVersion, "1");
    EXPECT_EQ(SOVPRGX_PPVersionNewer(&bad, &good), 0u);
}

// Follows one product through registration, a refused second registration and an update, comparing
// the time stamps before and after.
TEST_F(ProdLib, RegistrationTimesAreNonZeroAndMoveOnUpdate)
{
    registerInfo();
    FILETIME first {};
    ASSERT_NE(AMACRTGetProductTime("Disk Sentinel", &first), 0u);
    EXPECT_NE(first.dwHighDateTime, 0u);
    EXPECT_EQ(AMACRTIsManualProduct("Disk Sentinel"), 1u);

    InfoPtr again = readInfo(kInfo);
    // Registering never replaces an existing product; a changed version has to go through
    // updatePP, which in turn refuses a name that is not registered.
    EXPECT_EQ(registerPP(again.get()), SOV_PP_FAILED) << "registered already";
    std::strcpy(again->szVersion, "2.2");
    ASSERT_EQ(updatePP(again.get()), 0u);
    FILETIME second {};
    ASSERT_NE(AMACRTGetProductTime("Disk Sentinel", &second), 0u);
    // Only a difference is required, not a direction. The two calls can follow each other very
    // quickly, so the stamp has to change even then.
    EXPECT_NE(CompareFileTime(&first, &second), 0);
    // Read back from the stored state, not from the record passed in, and owned by the test like a
    // record from readInfo.
    InfoPtr stored(GetProductInfo("Disk Sentinel"));
    ASSERT_NE(stored, nullptr);
    EXPECT_STREQ(stored->szVersion, "2.2");

    std::strcpy(again->szProductName, "Unknown");
    EXPECT_EQ(updatePP(again.get()), SOV_PP_FAILED);
    // The name fills its whole field with no terminating NUL. It has to be refused by looking
    // within the field, as a plain strlen would run on into the fields behind it.
    ProductInfo unterminated {};
    std::memset(unterminated.szProductName, 'x', sizeof unterminated.szProductName);
    EXPECT_EQ(registerPP(&unterminated), SOV_PP_FAILED);
}

// Walks one product through import, re-import and removal, with a second product trying to claim
// the same entries. An entry has one owner at a time, and a refused import leaves nothing behind.
TEST_F(ProdLib, ImportReimportAndRemoveKeepTheReportTableOwned)
{
    registerInfo();
    const char *name = "Disk Sentinel";
    ASSERT_NE(ExecRTCopy(name, 0, "DS/Events;DS/Alerts", 254, "", 0, 1033, 0), 0u) << tree.log();
    ASSERT_NE(AMACRTAddInnerProduct(name), 0u);

    // RegisterPath holds the imported list; it fits exactly or not at all.
    char list[254] = {};
    // size is both input and output: the room in list before the call, the bytes used after it.
    DWORD size = 254, type = 0;
    ASSERT_NE(AMACRTReadInnerSaveParam("RegisterPath", &size, &type, list), 0u);
    // Each entry costs 13 bytes besides its text, both texts have 9 characters, and one byte
    // closes the list: 26 + 18 + 1 = 45.
    EXPECT_EQ(size, 2u * 13 + 9 + 9 + 1);
    EXPECT_EQ(type, 3u);
    // With 44 bytes of room, one too few, the call must fail, leave the size at 44 and not touch
    // the buffer. The 'z' fill makes even a partial copy visible.
    DWORD small = size - 1;
    char untouched[254];
    std::memset(untouched, 'z', sizeof untouched);
    EXPECT_EQ(AMACRTReadInnerSaveParam("RegisterPath", &small, &type, untouched), 0u);
    EXPECT_EQ(small, size - 1);
    EXPECT_EQ(untouched[0], 'z');

    // Hands the saved list on to the inner product in the same binary form, with the size just
    // reported; innerPaths then splits it again.
    InnerProductParam w {};
    w.dwSize = sizeof w;
    w.dwInnerTablePathLen = size;
    w.chInnerTablePath = list;
    ASSERT_NE(AMACRTWriteInnerProductParam(1, name, &w), 0u);
    EXPECT_EQ(innerPaths(name), (std::vector<std::string> {"DS/Events", "DS/Alerts"}));

    // Another product cannot take an entry that belongs to this one.
    EXPECT_EQ(ExecRTCopy("Other", 0, "X/1;DS/Alerts", 254, "", 0, 1033, 0), 0u);
    std::string state = tree.read("standin/products/state");
    EXPECT_EQ(state.find("X/1"), std::string::npos) << "nothing imported";

    // A re-import drops the old entries and registers the new ones.
    ASSERT_NE(ExecRTCopy(name, 1, "DS/New", 254, list, size, 1033, 0), 0u) << tree.log();
    state = tree.read("standin/products/state");
    // A [Linked] record can hold Path lines too. Including the start of the following Product line
    // makes the search match an owned entry and not the list kept with the inner product.
    EXPECT_EQ(state.find("Path=DS/Events\nProduct"), std::string::npos) << state;
    EXPECT_NE(state.find("Path=DS/New\nProduct=Disk Sentinel"), std::string::npos) << state;
    EXPECT_NE(ExecRTCopy("Other", 0, "DS/Events", 254, "", 0, 1033, 0), 0u) << "free again";

    // Removal takes away the entries of the named product alone; the DS/Events entry that Other
    // has just taken over stays.
    ASSERT_NE(ExecRTCopy(name, 2, "", 508, "", 0, 0, 0), 0u);
    state = tree.read("standin/products/state");
    EXPECT_EQ(state.find("Product=Disk Sentinel"), std::string::npos) << state;
    EXPECT_NE(state.find("Product=Other"), std::string::npos);
    EXPECT_EQ(ExecRTCopy(name, 7, "", 0, "", 0, 0, 0), 0u) << "unknown mode";
}

// A read checks that everything fits before it writes anything, and a write is refused as a whole.
TEST_F(ProdLib, InnerParametersReadWholeOrNotAtAll)
{
    registerInfo();
    const char *name = "Disk Sentinel";
    ASSERT_NE(AMACRTAddInnerProduct(name), 0u);
    char text[] = "a product text";
    DWORD number = 12, lang = 1033;
    FILETIME time {5, 6};
    // Zeroing the record leaves the unused pointers null, so just the four fields set below take
    // part in the write.
    InnerProductParam w {};
    w.dwSize = sizeof w;
    w.lpszProductText1 = text;
    w.lpdwProductNumber = &number;
    w.lpdwLanguageID = &lang;
    w.lpInnerTime = &time;
    ASSERT_NE(AMACRTWriteInnerProductParam(1, name, &w), 0u);

    // The text needs 15 bytes with its NUL and gets 4. The time would fit, yet it must stay zero
    // as well.
    char small[4];
    std::memset(small, 'z', sizeof small);
    FILETIME got {};
    InnerProductParam r {};
    r.dwSize = sizeof r;
    r.lpInnerTime = &got;
    r.dwProductText1Len = sizeof small;
    r.lpszProductText1 = small;
    EXPECT_EQ(AMACRTReadInnerProductParam(0, name, &r), 0u);
    EXPECT_EQ(small[0], 'z');
    EXPECT_EQ(got.dwLowDateTime, 0u) << "nothing written when one field does not fit";

    char big[64] = {};
    DWORD gotNumber = 0;
    // The length is an in and out field, so it is set anew before the second try.
    r.dwProductText1Len = sizeof big;
    r.lpszProductText1 = big;
    r.lpdwProductNumber = &gotNumber;
    ASSERT_NE(AMACRTReadInnerProductParam(0, name, &r), 0u);
    EXPECT_STREQ(big, "a product text");
    // After a successful read the length is that of the text without its NUL, here 14.
    EXPECT_EQ(r.dwProductText1Len, std::strlen(text));
    EXPECT_EQ(gotNumber, 12u);
    EXPECT_EQ(got.dwLowDateTime, 5u);
    EXPECT_EQ(got.dwHighDateTime, 6u);

    // Texts that would break the state file, another name, or a record too
    // small are refused and change nothing.
    char newline[] = "two\nlines";
    InnerProductParam bad {};
    bad.dwSize = sizeof bad;
    bad.lpszProductText2 = newline;
    EXPECT_EQ(AMACRTWriteInnerProductParam(1, name, &bad), 0u);
    char other[] = "Other";
    InnerProductParam rename {};
    rename.dwSize = sizeof rename;
    rename.lpszProductName = other;
    EXPECT_EQ(AMACRTWriteInnerProductParam(1, name, &rename), 0u);
    InnerProductParam shortRecord {};
    // 8 bytes cannot cover the fields of the record, so the size has to be checked before any of
    // them is used.
    shortRecord.dwSize = 8;
    EXPECT_EQ(AMACRTReadInnerProductParam(0, name, &shortRecord), 0u);
    // "lines" is the second half of the refused text; finding it would mean that the value had
    // been written after all.
    EXPECT_EQ(tree.read("standin/products/state").find("lines"), std::string::npos);
}

// The state file drops blanks around a value: a name or text with a blank at
// either end would come back as another one (the product lost, registered a
// second time, and the state file then unreadable). Such values are refused.
TEST_F(ProdLib, NamesAndTextsWithABlankAtEitherEndAreRefused)
{
    registerInfo();
    ASSERT_NE(AMACRTAddInnerProduct("Disk Sentinel"), 0u);
    // Compared byte by byte at the end, so any write by a refused call shows up.
    const std::string before = tree.read("standin/products/state");

    // Builds a complete, valid record and applies one change to it, so that each record in the
    // list below has a single bad value.
    auto info = [](auto change) {
        ProductInfo i {};
        std::strcpy(i.szProductName, "Blank Test");
        std::strcpy(i.szLanguageID, "1033");
        std::strcpy(i.szProductNumber, "1");
        std::strcpy(i.szVersion, "1.0");
        change(i);
        return i;
    };
    const ProductInfo bad[] = {
        info([](ProductInfo &i) { std::strcpy(i.szProductName, "Disk Sentinel "); }),
        info([](ProductInfo &i) { std::strcpy(i.szProductName, "\tDisk Sentinel"); }),
        info([](ProductInfo &i) { std::strcpy(i.szProductText1, " text"); }),
        info([](ProductInfo &i) { std::strcpy(i.szProductText2, "text\t"); }),
        info([](ProductInfo &i) { std::strcpy(i.szReportTableSource, "DS/Events "); }),
    };
    // Both ways of storing a record have to make the check, since either could put the value into
    // the state file.
    for (const ProductInfo &i : bad) {
        EXPECT_EQ(registerPP(&i), SOV_PP_FAILED) << i.szProductName;
        EXPECT_EQ(updatePP(&i), SOV_PP_FAILED) << i.szProductName;
    }
    EXPECT_EQ(AMACRTAddInnerProduct("Disk Sentinel "), 0u);
    EXPECT_EQ(ExecRTCopy(" Disk Sentinel", SOV_RTCOPY_IMPORT, "DS/X", 5, nullptr, 0, 1033, 0), 0u);
    char text[] = "text ";
    InnerProductParam w {};
    w.dwSize = sizeof w;
    w.lpszProductText1 = text;
    EXPECT_EQ(AMACRTWriteInnerProductParam(1, "Disk Sentinel", &w), 0u);
    EXPECT_EQ(tree.read("standin/products/state"), before) << "nothing stored";

    // A blank inside is kept as it is.
    const ProductInfo inside = info([](ProductInfo &i) { std::strcpy(i.szProductText1, "a  text"); });
    ASSERT_EQ(registerPP(&inside), 0u) << tree.log();
    InfoPtr back(GetProductInfo("Blank Test"));
    ASSERT_NE(back, nullptr) << tree.log();
    EXPECT_STREQ(back->szProductText1, "a  text");
}

// Checks the name lists first without a state file and then with one written by hand, in which
// products differ in Manual and in the level they are registered at.
TEST_F(ProdLib, NameListsAndHandWrittenAutomaticProducts)
{
    // The odd starting values show that an empty result really sets all three outputs; data has to
    // become null instead of keeping an address that cannot be freed.
    DWORD count = 9, width = 9;
    char *data = reinterpret_cast<char *>(1);
    ASSERT_NE(AMACRTEnumProduct(&count, &width, &data), 0u) << "no state file: empty";
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(data, nullptr);

    // B has no Time, which is allowed. "Only Inner" appears in a [Linked] record alone, so it must
    // not be counted among the products.
    tree.write("standin/products/state", "[Product]\nName=Vendor Agent\nManual=0\nTime=5\nLanguageID=1033\n"
                                         "ProductNumber=1\nVersion=1.0\n\n"
                                         "[Product]\nName=B\nManual=1\nLanguageID=1041\nProductNumber=2\nVersion=3\n"
                                         "[Linked]\nName=Only Inner\nManual=1\n");
    ASSERT_NE(AMACRTEnumProduct(&count, &width, &data), 0u) << tree.log();
    ASSERT_EQ(count, 2u);
    // The width is the length of the longest name without its NUL. "Vendor Agent" has 12
    // characters, so with its NUL the next name starts at byte 13.
    EXPECT_EQ(width, 12u);
    EXPECT_STREQ(data, "Vendor Agent");
    EXPECT_STREQ(data + 13, "B");
    // The list belongs to the caller, who releases it with free.
    std::free(data);
    EXPECT_EQ(AMACRTIsManualProduct("Vendor Agent"), 0u);
    EXPECT_EQ(AMACRTIsManualProduct("B"), 1u);
    DWORD flag = 7;
    // The return value says whether the check could be made, and the flag holds the answer. An
    // absent product is therefore a successful call with flag 0, not a failure.
    ASSERT_NE(AMACRTCheckInnerProduct("Only Inner", &flag), 0u);
    EXPECT_EQ(flag, 1u);
    ASSERT_NE(AMACRTCheckProduct("Only Inner", &flag), 0u);
    EXPECT_EQ(flag, 0u);
}

// One bad record makes the whole file unusable: nothing is read from it in part, and no writer
// replaces it with what it could make out.
TEST_F(ProdLib, DamagedStateFailsEveryOperationAndSaysWhere)
{
    // Besides the missing Manual these are a value out of range, a name given twice, a time of 20
    // digits that exceeds 64 bits, an empty path and an unknown section.
    const char *damaged[] = {
        "[Product]\nName=A\nLanguageID=1033\nProductNumber=1\nVersion=1\n", // no Manual
        "[Product]\nName=A\nManual=2\nLanguageID=1033\nProductNumber=1\nVersion=1\n",
        "[Linked]\nName=A\nManual=1\n[Linked]\nName=A\nManual=1\n",
        "[Linked]\nName=A\nManual=1\nTime=99999999999999999999\n",
        "[Linked]\nName=A\nManual=1\nPath=\n",
        "[Mystery]\nName=A\n",
    };
    for (const char *content : damaged) {
        tree.write("standin/products/state", content);
        DWORD flag = 7, count = 0, width = 0;
        char *data = nullptr;
        EXPECT_EQ(AMACRTEnumProduct(&count, &width, &data), 0u) << content;
        EXPECT_EQ(AMACRTCheckInnerProduct("A", &flag), 0u) << content;
        EXPECT_EQ(flag, 7u) << "a failed check leaves the flag alone";
        // Nothing is wrong with this call itself, so it fails only because a writer has to read
        // the old state first.
        EXPECT_EQ(AMACRTAddInnerProduct("B"), 0u) << content;
        EXPECT_EQ(tree.read("standin/products/state"), content) << "never overwritten";
    }
    EXPECT_NE(tree.log().find("standin/products/state line 3: Manual is not a number from 0 to 1"), std::string::npos)
        << tree.log();
}

// The state file starts with its format line and ends with its end line. Cut
// short (at any point past the format line but before the end line) it fails
// every operation instead of reading as a smaller valid state; a state
// written before these lines is read as it is and gets them at its next write.
TEST_F(ProdLib, ACutStateIsRefusedAndAnOldOneGetsItsLines)
{
    // Has neither the format line nor the end line, the form that is still accepted.
    const std::string old = "[Product]\nName=Vendor Agent\nManual=0\nTime=5\nLanguageID=1033\n"
                            "ProductNumber=1\nVersion=1.0\n";
    tree.write("standin/products/state", old);
    DWORD flag = 0;
    ASSERT_NE(AMACRTCheckProduct("Vendor Agent", &flag), 0u) << tree.log();
    EXPECT_EQ(flag, 1u);
    // These writes rewrite the whole state, so the old product has to reappear with its values
    // unchanged between the two new lines.
    registerInfo();
    ASSERT_NE(AMACRTAddInnerProduct("Disk Sentinel"), 0u);
    ASSERT_NE(AMACRTAddInnerProduct("Vendor Agent"), 0u);
    const std::string whole = tree.read("standin/products/state");
    EXPECT_TRUE(whole.starts_with("# sov-format product-state 1\n")) << whole;
    EXPECT_TRUE(whole.ends_with("\n# sov-end\n")) << whole;
    EXPECT_NE(whole.find("[Product]\nName=Vendor Agent\nManual=0\nTime=5\n"), std::string::npos) << whole;

    const size_t firstLine = whole.find('\n') + 1;
    // The four cuts are in the middle of the records, exactly before the last [Linked] record,
    // inside the end line, and right after the format line. The second and the last leave text
    // made of whole records or none, which would read as a valid smaller state if the end line
    // were not required.
    for (size_t cut : {whole.size() * 2 / 3, whole.rfind("[Linked]"), whole.size() - 4, firstLine}) {
        SCOPED_TRACE(cut);
        const std::string damaged = whole.substr(0, cut);
        tree.write("standin/products/state", damaged);
        DWORD count = 0, width = 0;
        char *data = nullptr;
        EXPECT_EQ(AMACRTEnumProduct(&count, &width, &data), 0u);
        EXPECT_EQ(AMACRTEnumInnerProduct(&count, &width, &data), 0u);
        // A writer must refuse as well; saving what is left would make the loss permanent and give
        // it a proper end line.
        EXPECT_EQ(AMACRTDeleteInnerProduct("Disk Sentinel"), 0u);
        EXPECT_EQ(tree.read("standin/products/state"), damaged) << "never overwritten";
    }
    EXPECT_NE(tree.log().find("the file is cut short"), std::string::npos) << tree.log();
}

// Twenty registrations at once from separate processes: every one is kept.
TEST_F(ProdLib, ParallelWritersKeepEveryRegistration)
{
    // Each writer reads the state, adds its name and writes everything back. Without one lock over
    // all three steps, two could start from the same state and the later one would drop the
    // other's name.
    constexpr int kWriters = 20;
    const std::vector<int> results = runTogether(
        kWriters, [](int i) { return AMACRTAddInnerProduct(("P" + std::to_string(i)).c_str()) == 1 ? 0 : 1; });
    // Each child gives 0 for a successful call, so the vector must be all zeros; the names P0 to
    // P19 differ, which makes the count below exact.
    EXPECT_EQ(results, std::vector<int>(kWriters, 0));
    DWORD count = 0, width = 0;
    char *data = nullptr;
    ASSERT_NE(AMACRTEnumInnerProduct(&count, &width, &data), 0u);
    std::free(data);
    EXPECT_EQ(count, static_cast<DWORD>(kWriters));
}

// A registry value is a file in the tree holding its type and its number, so the test can create
// one by writing it. Until then the read fails instead of returning a default.
TEST_F(ProdLib, LanguageAndRegistryNumber)
{
    DWORD lang = 0;
    EXPECT_EQ(AMACRTReadLanguageID(&lang), 0u) << "no LanguageID value";
    tree.write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_LANGUAGEID", "DWORD   1041\n");
    ASSERT_NE(AMACRTReadLanguageID(&lang), 0u);
    EXPECT_EQ(lang, 1041u);
    // Of the three numbers tried, 0 and the largest DWORD are accepted and 3 is refused.
    EXPECT_NE(AMACEXSetRegistryNumber(0), 0u);
    EXPECT_NE(AMACEXSetRegistryNumber(0xFFFFFFFFu), 0u);
    EXPECT_EQ(AMACEXSetRegistryNumber(3), 0u);
}

TEST_F(ProdLib, EveryOperationHonoursTheFaultList)
{
    const std::vector<Operation> operations = everyOperation();
    const std::string before = tree.read("standin/products/state");
    for (const Operation &c : operations) {
        tree.write("standin/faults", std::string("GetCurrentRackId\n") + c.operation + "\n");
        EXPECT_TRUE(c.failed()) << c.operation;
        EXPECT_EQ(tree.read("standin/products/state"), before) << c.operation;
    }
}

} // namespace
