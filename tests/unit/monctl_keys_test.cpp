// The key tables against what people read of them: the manual page names
// every key of every area, and names no key an area does not have.
#include "sovmonctl/area.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The "Keys" subsection of the page: for each entry of its outer list (one
// or more areas), the keys its inner list names. A line with an argument
// (Ar: a row, device, path or sensor) names per-instance fields, written
// with their leading dot; any other line names area-wide keys.
struct Section {
    std::vector<std::string> areas;
    std::set<std::string> keys;   // area-wide
    std::set<std::string> fields; // per instance
};

std::vector<Section> KeysOfPage(std::istream &page)
{
    std::vector<Section> sections;
    bool inKeys = false;
    int depth = 0;
    for (std::string line; std::getline(page, line);) {
        if (line.starts_with(".Ss ") || line.starts_with(".Sh ")) {
            inKeys = line == ".Ss Keys";
            depth = 0;
            continue;
        }
        if (!inKeys)
            continue;
        if (line.starts_with(".Bl")) {
            ++depth;
            continue;
        }
        if (line.starts_with(".El")) {
            --depth;
            continue;
        }
        if (!line.starts_with(".It "))
            continue;
        const std::vector<std::string> words = Words(line.substr(4));
        if (depth == 1) {
            Section s;
            for (const std::string &w : words)
                if (w != "Cm" && w != ",")
                    s.areas.push_back(w);
            sections.push_back(s);
            continue;
        }
        if (depth != 2 || sections.empty())
            continue;
        const bool instance = std::find(words.begin(), words.end(), "Ar") != words.end();
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string &w = words[i];
            if (instance && w.size() > 1 && w.front() == '.')
                sections.back().fields.insert(w.substr(1));
            else if (!instance && w != "Cm" && w != "," && w != "Ns")
                sections.back().keys.insert(w);
        }
    }
    return sections;
}

TEST(KeyTables, TheManualPageNamesEveryKeyOfEveryAreaAndNoOther)
{
    std::ifstream page(SOV_SOURCE_MAN_DIR "/sovmonctl.8.in");
    ASSERT_TRUE(page) << SOV_SOURCE_MAN_DIR "/sovmonctl.8.in";
    const std::vector<Section> sections = KeysOfPage(page);

    std::map<std::string, const Section *> sectionOf;
    for (const Section &s : sections)
        for (const std::string &area : s.areas)
            sectionOf[area] = &s;

    std::map<std::string, std::set<std::string>> keysOf, fieldsOf;
    for (const monctl::AreaKeys &a : monctl::KeyListings()) {
        const std::string area(a.area);
        ASSERT_TRUE(sectionOf.count(area)) << "the page has no entry for the area " << area;
        const Section &s = *sectionOf[area];
        for (const settings::keys::Info &k : a.keys.keys) {
            keysOf[area].insert(std::string(k.name));
            EXPECT_TRUE(s.keys.count(std::string(k.name))) << area << "." << k.name << " is not on the page";
        }
        for (const settings::keys::Info &f : a.keys.fields) {
            fieldsOf[area].insert(std::string(f.name));
            EXPECT_TRUE(s.fields.count(std::string(f.name)))
                << area << ": the field " << f.name << " of each " << a.keys.group.shape << " is not on the page";
        }
    }
    // What the page names is a key of one of the entry's areas.
    for (const Section &s : sections) {
        auto ofAny = [&](const std::map<std::string, std::set<std::string>> &table, const std::string &name) {
            for (const std::string &area : s.areas)
                if (table.count(area) && table.at(area).count(name))
                    return true;
            return false;
        };
        for (const std::string &k : s.keys)
            EXPECT_TRUE(ofAny(keysOf, k)) << "the page names " << k << " under " << s.areas.front();
        for (const std::string &f : s.fields)
            EXPECT_TRUE(ofAny(fieldsOf, f)) << "the page names the field " << f << " under " << s.areas.front();
    }
}

// A page entry missing a key is found: the reading above is not one that
// passes whatever the page says.
TEST(KeyTables, APageEntryWithoutAKeyIsSeen)
{
    std::istringstream page(".Ss Keys\n.Bl -tag\n.It Cm lan\n.Bl -tag -compact\n.It Cm interval\n"
                            ".It Ar row Ns Cm .monitor , .fatal\n.El\n.El\n.Sh FILES\n");
    const std::vector<Section> sections = KeysOfPage(page);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].areas, std::vector<std::string> {"lan"});
    EXPECT_EQ(sections[0].keys, std::set<std::string> {"interval"});
    EXPECT_EQ(sections[0].fields, (std::set<std::string> {"monitor", "fatal"}));
}

} // namespace
