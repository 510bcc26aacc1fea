// An in-memory fake of the product libraries and of the base layer's log, for
// unit tests of sovprodreg's logic that need chosen results. It records every
// call and every log line, and fails any operation named in `failing`
// ("Operation" for every call, "Operation:name" for one product).
#pragma once

#include "agentlib/prodlib.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct Product {
    std::string name;
    std::string languageID = "1033";
    std::string productNumber = "7";
    std::string version = "1.0";
    std::string source = "T/A;T/B";
    std::string text1 = "text one";
    std::string text2 = "text two";
    bool manual = true;
    uint64_t time = 100;
};

struct Link {
    std::string name;
    bool manual = true;
    uint64_t time = 100;
    std::vector<std::string> paths;
    std::string removeSource;
    DWORD languageID = 0;
    DWORD productNumber = 0;
    std::string text1, text2;
};

// What one AMACRTWriteInnerProductParam call asked for.
struct InnerWrite {
    std::string name;
    bool removeSourceSet = false;
    std::string removeSource;
    bool timeSet = false;
    uint64_t time = 0;
    bool pathsSet = false;
    DWORD pathsLen = 0;
    std::vector<std::string> paths;
    bool productFieldsSet = false; // name, texts, language, number, manual
    DWORD languageID = 0, productNumber = 0, manual = 0;
    std::string text1, text2;
};

// What one ExecRTCopy call was given.
struct Copy {
    std::string name;
    DWORD mode = 0;
    std::string source;
    DWORD sourceLen = 0;
    std::vector<std::string> oldTable;
    DWORD oldTableLen = 0;
    DWORD languageID = 0;
};

struct Agent {
    std::vector<Product> products;
    std::vector<Link> links;
    std::vector<std::string> registerPath;
    std::map<std::string, Product> infoFiles; // path -> what SOVPRGX_readRI returns
    DWORD languageID = 1033;
    bool languageReadable = true;
    uint64_t clock = 1000;
    std::set<std::string> failing;

    std::vector<std::string> calls; // operation names, in order
    std::vector<std::string> log;   // SovLog messages
    std::vector<InnerWrite> writes;
    std::vector<Copy> copies;

    Product *product(const std::string &name);
    Link *link(const std::string &name);
    // A product both registered and linked with matching times.
    void addComplete(const Product &p, std::vector<std::string> paths = {"T/A", "T/B"});
    bool called(const std::string &operation) const;
    bool logged(const std::string &text) const;
};

Agent &agent();
void reset();

ProductInfo *newInfo(const Product &p);

} // namespace fake
