// sovprodreg: links add-on products with the agent (install, update,
// remove), lists them and finds and repairs half-done links.
//
// The global operations below are exported by name from the program (see
// exports.list); everything in namespace prodreg is private to it and is
// declared here for the unit tests.
#pragma once

#include "agentlib/prodlib.h"

#include <cstddef>
#include <cstdio>

extern "C" {
int product_list(void);
int product_list_entry(void);
int product_install(ProductInfo *proInfo);
int product_update(ProductInfo *proInfo);
int product_remove(const char *productName);
ProductInfo *check_install(void);
ProductInfo *check_update(void);
char *check_remove(void);
int product_check(int autoCorrect);
void helpinfo(const char *program);
}

namespace prodreg {

// -l -o json: the products with whole names and their marks, one JSON
// document, for programs to read.
int product_list_json();

// Command codes of analysis_cml.
enum Command : int {
    kList = 1,
    kListEntry = 2,
    kInstall = 3,
    kUpdate = 4,
    kRemove = 5,
    kCheck = 6,
    kCheckCorrect = 7,
    kListJson = 8,
    kUsage = 16,
};

// Exit statuses of the program itself (the commands return their own).
constexpr int kExitUsage = 32;
constexpr int kExitInit = 33;
constexpr int kExitInfoFile = 20;

// Bits of product_check.
constexpr int kNotInstalled = 1;
constexpr int kNotUpdated = 2;
constexpr int kNotRemoved = 4;
constexpr int kCorrectionFailed = 16; // also: a product list could not be read

// Used when the agent's language cannot be read.
constexpr DWORD kDefaultLanguageID = 1041;

// Buffer sizes the libraries are handed.
constexpr size_t kNameBuffer = 256;
constexpr size_t kListPathBuffer = 255; // -ll: capacity 254, one NUL to spare
constexpr DWORD kPathCapacity = 254;
constexpr DWORD kSourceCapacity = 254;
constexpr DWORD kRemoveSourceCapacity = 508;

// The agent's language ID, read by init().
extern DWORD dwEnvironmentLanguageID;

// The whole run: returns the exit status.
int run(int argc, char **argv);

int analysis_cml(int argc, char **argv);
int init();
void destroy();

void print_list(const char *name, DWORD linked, DWORD manual);
// paths: the path list read into a buffer of size bytes.
void print_list_entry(DWORD read, const char *paths, size_t size);

char *get_next_outer_product();
char *get_next_inner_product();

int product_install_inner(ProductInfo *info);
int product_remove_outer(const char *productName);
int product_remove_inner(const char *productName);

// ---- Run support (io.cpp) ---------------------------------------------------

// Where messages go and answers come from: stdout and stdin unless a test
// points them elsewhere.
void setStreams(FILE *out, FILE *in);
FILE *inputStream();
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void flushOutput();

// Forgets the listing counters and releases the enumerators' lists, as at
// the start of a run.
void resetRunState();

// Makes every text of a product information record end inside its array.
void terminateInfo(ProductInfo *info);
// Base-10 value of a decimal text field (bounded by the field's size).
long decimalField(const char *field, size_t size);

// Listing counters and enumerator state of one run (listing.cpp, check.cpp).
struct NameList {
    DWORD count = 0;
    DWORD width = 0;
    char *data = nullptr;
    DWORD next = 0;
};
struct RunState {
    int first = 1;
    int index = 1;
    NameList outer;
    NameList inner;
    bool enumerationFailed = false; // a check's name list could not be read
};
RunState &runState();

} // namespace prodreg

namespace prodreg {
// Logs one line (g_debug_flag unchanged, source "sovprodreg") and keeps its
// text as the run's latest reason, which tellWhy repeats on a failure.
void logReason(int line, const char *format, ...) __attribute__((format(printf, 2, 3)));
// When result is a failure of the command, one line on standard error: the
// latest reason logged (or what the result means) and the agent log's path.
void tellWhy(int command, int result, FILE *err = stderr);
// Around one repair of the check: forget the reason before it, and keep what
// it logged once it failed (the notes of later products come after it).
void clearReason();
void keepReason();
} // namespace prodreg

// Every log line of the program.
#define PRODREG_LOG(...) prodreg::logReason(__LINE__, __VA_ARGS__)
