// Registrations at both levels: finding, listing, checking and deleting
// products in the state.
#include "store.h"

#include <algorithm>

namespace prodstore {

// Looks up, lists and deletes registrations at one of two levels: products for Level::Outer,
// linked records otherwise. The exported operations open the state with the access they need,
// reduce the chosen list to name and manual flag, and answer from that. The lock lives in the
// opened object, so it's held until the operation returns. The State lookups return pointers into
// vectors, which adding or removing elements can invalidate.
Product *State::product(std::string_view name)
{
    for (Product &p : products)
        if (p.name == name)
            return &p;
    return nullptr;
}

Linked *State::link(std::string_view name)
{
    for (Linked &l : linked)
        if (l.name == name)
            return &l;
    return nullptr;
}

Saved *State::savedValue(std::string_view name)
{
    for (Saved &s : saved)
        if (s.name == name)
            return &s;
    return nullptr;
}

namespace {

// The name is a view into the State, so a Registration must not outlive it or survive a change to
// its lists.
struct Registration {
    std::string_view name;
    bool manual;
};

std::vector<Registration> registrations(const State &st, Level level)
{
    std::vector<Registration> out;
    if (level == Level::Outer)
        for (const Product &p : st.products)
            out.push_back({p.name, p.manual});
    else
        for (const Linked &l : st.linked)
            out.push_back({l.name, l.manual});
    return out;
}

std::optional<Registration> find(const State &st, Level level, std::string_view name)
{
    for (const Registration &r : registrations(st, level))
        if (r.name == name)
            return r;
    return std::nullopt;
}

} // namespace

DWORD enumerate(Level level, const char *source, const char *operation, DWORD *count, DWORD *width, char **data)
{
    auto st = open(source, operation, Access::Read);
    if (!st)
        return 0;
    std::vector<std::string> names;
    for (const Registration &r : registrations(*st, level))
        names.emplace_back(r.name);
    // The names were copied into strings of their own; makeNameList checks the three output
    // pointers, after the state has been read.
    return makeNameList(names, count, width, data);
}

DWORD check(Level level, const char *source, const char *operation, const char *name, DWORD *flag)
{
    if (name == nullptr || flag == nullptr)
        return 0;
    auto st = open(source, operation, Access::Read);
    if (!st)
        return 0;
    *flag = find(*st, level, name) ? 1 : 0;
    return 1;
}

DWORD isManual(Level level, const char *source, const char *operation, const char *name)
{
    if (name == nullptr)
        return 0;
    auto st = open(source, operation, Access::Read);
    if (!st)
        return 0;
    auto r = find(*st, level, name);
    return r && r->manual ? 1 : 0;
}

DWORD erase(Level level, const char *source, const char *operation, const char *name)
{
    if (name == nullptr)
        return 0;
    // Write access from the start keeps the lock exclusive over reading, changing and saving, so
    // no other locked writer's change is lost in between.
    auto st = open(source, operation, Access::Write);
    if (!st)
        return 0;
    std::string_view n(name);
    size_t before = st->products.size() + st->linked.size();
    if (level == Level::Outer)
        std::erase_if(st->products, [&](const Product &p) { return p.name == n; });
    else
        std::erase_if(st->linked, [&](const Linked &l) { return l.name == n; });
    // An unknown name leaves the sum as it was, and the call fails without rewriting the file.
    if (st->products.size() + st->linked.size() == before)
        return 0;
    return save(*st, source, operation) ? 1 : 0;
}

} // namespace prodstore
