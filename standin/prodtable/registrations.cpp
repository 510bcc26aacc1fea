// Registrations at both levels: listing, checking and deleting products in
// the state.
#include "standin/prodtable/store.h"

namespace prodstore {

namespace {

struct Registration {
    std::string_view name;
    bool manual;
};

std::optional<Registration> find(const State &st, Level level, std::string_view name)
{
    if (level == Level::Outer) {
        if (const Product *p = st.products.find(name))
            return Registration {p->name, p->manual};
    } else if (const Linked *l = st.linked.find(name)) {
        return Registration {l->name, l->manual};
    }
    return std::nullopt;
}

template <class Rows> std::vector<std::string> namesOf(const Rows &rows)
{
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const auto &row : rows.rows())
        names.push_back(row.name);
    return names;
}

} // namespace

DWORD enumerate(Level level, const standin::Log &log, const char *operation, DWORD *count, DWORD *width, char **data)
{
    return standin::guarded(log.source(), operation, DWORD {0}, [&]() -> DWORD {
        if (auto chosen = watched(operation, [] { return std::string(); }))
            return *chosen;
        auto st = open(log, operation, Access::Read);
        if (!st)
            return 0;
        return makeNameList(level == Level::Outer ? namesOf((*st)->products) : namesOf((*st)->linked), count, width,
                            data);
    });
}

DWORD check(Level level, const standin::Log &log, const char *operation, const char *name, DWORD *flag)
{
    return standin::guarded(log.source(), operation, DWORD {0}, [&]() -> DWORD {
        if (auto chosen = watched(operation, [&] { return textArgument(name); }))
            return *chosen;
        if (name == nullptr || flag == nullptr)
            return 0;
        auto st = open(log, operation, Access::Read);
        if (!st)
            return 0;
        *flag = find(**st, level, name) ? 1 : 0;
        return 1;
    });
}

DWORD isManual(Level level, const standin::Log &log, const char *operation, const char *name)
{
    return standin::guarded(log.source(), operation, DWORD {0}, [&]() -> DWORD {
        if (auto chosen = watched(operation, [&] { return textArgument(name); }))
            return *chosen;
        if (name == nullptr)
            return 0;
        auto st = open(log, operation, Access::Read);
        if (!st)
            return 0;
        auto r = find(**st, level, name);
        return r && r->manual ? 1 : 0;
    });
}

DWORD erase(Level level, const standin::Log &log, const char *operation, const char *name)
{
    return standin::guarded(log.source(), operation, DWORD {0}, [&]() -> DWORD {
        if (auto chosen = watched(operation, [&] { return textArgument(name); }))
            return *chosen;
        if (name == nullptr)
            return 0;
        auto st = open(log, operation, Access::Write);
        if (!st || !find(**st, level, name))
            return 0;
        State &changed = st->change();
        const std::string_view n(name);
        if (level == Level::Outer)
            changed.products.eraseIf([&](const Product &p) { return p.name == n; });
        else
            changed.linked.eraseIf([&](const Linked &l) { return l.name == n; });
        return save(*st, log, operation) ? 1 : 0;
    });
}

} // namespace prodstore
