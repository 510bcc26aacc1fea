// The command line's areas: one row of core/area_list.h each, over the
// area's model through the one adapter.
#include "core/area_list.h"
#include "settings/cpu.h"
#include "settings/filesystems.h"
#include "settings/general.h"
#include "settings/lan.h"
#include "settings/maintenance.h"
#include "settings/raid.h"
#include "settings/shutdown.h"
#include "settings/storage.h"
#include "settings/syslog.h"
#include "settings/temperature.h"
#include "settings/voltage.h"
#include "settings/watchdog.h"
#include "sovmonctl/area.h"
#include "sovmonctl/table_area.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace monctl {

namespace {

template <class Model> std::unique_ptr<Area> Make() { return std::make_unique<TableArea<Model>>(); }

using Factory = std::unique_ptr<Area> (*)();
enum class Order { InOrder, Last };
struct Row {
    std::string_view name;
    Factory make;
    Order order;
    settings::keys::Listing (*listing)();
};

template <class Model> settings::keys::Listing ListingOf() { return settings::keys::ListingOf(Model::Keys()); }
#define SOV_MODEL(area, textId, entry, argument, shown, order)                                                         \
    {#area, &Make<settings::area::Model>, Order::order, &ListingOf<settings::area::Model>},
constexpr Row kAreas[] = {SOV_AREAS(SOV_MODEL)};
#undef SOV_MODEL

} // namespace

const std::vector<std::string_view> &AreaNames()
{
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (Order order : {Order::InOrder, Order::Last})
            for (const Row &row : kAreas)
                if (row.order == order)
                    out.push_back(row.name);
        return out;
    }();
    return names;
}

const std::vector<AreaKeys> &KeyListings()
{
    static const std::vector<AreaKeys> listings = [] {
        std::vector<AreaKeys> out;
        for (std::string_view name : AreaNames())
            for (const Row &row : kAreas)
                if (row.name == name)
                    out.push_back({row.name, row.listing()});
        return out;
    }();
    return listings;
}

std::unique_ptr<Area> MakeArea(std::string_view name)
{
    for (const Row &row : kAreas)
        if (row.name == name)
            return row.make();
    return nullptr;
}

void MergeRepeatedKeys(Json &object)
{
    auto &members = object.get_ref<Json::object_t &>();
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const auto &member : members)
        keys.emplace_back(member.first);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) == keys.end())
        return;
    Json merged = Json::object();
    auto &kept = merged.get_ref<Json::object_t &>();
    std::unordered_map<std::string, size_t> at;
    for (auto &[key, value] : members) {
        auto [place, added] = at.try_emplace(key, kept.size());
        if (added)
            kept.emplace_back(key, std::move(value));
        else
            (kept.begin() + static_cast<long>(place->second))->second = std::move(value);
    }
    object = std::move(merged);
}

Json ToJson(const settings::keys::Value &value)
{
    using namespace settings::keys;
    if (const int64_t *n = std::get_if<int64_t>(&value))
        return *n;
    if (const bool *b = std::get_if<bool>(&value))
        return *b;
    if (const std::string *s = std::get_if<std::string>(&value))
        return *s;
    return nullptr;
}

settings::keys::Value FromJson(const Json &value)
{
    using namespace settings::keys;
    if (value.is_null())
        return std::monostate {};
    if (value.is_number_unsigned()) {
        // Beyond what any entry holds either way.
        const auto n = value.get<uint64_t>();
        return static_cast<int64_t>(std::min<uint64_t>(n, std::numeric_limits<int64_t>::max()));
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string())
        return value.get<std::string>();
    return Other {};
}

} // namespace monctl
