// A settings area of three keys held in memory, for the command-line's tests
// without an agent: "number" (0 to 100 pass the check), "flag" and "secret"
// (a text, masked). Loads and stores are recorded with whether the settings
// lock was held, and a store can be made to fail whole or in part.
#pragma once

#include "sovmonctl/area.h"
#include "sovmonctl/table_area.h"

#include <memory>
#include <string>
#include <vector>

namespace fakearea {

struct Values {
    int32_t number = 10;
    bool flag = false;
    std::string secret = "hidden";
    bool operator==(const Values &) const = default;
};

// What the fake "agent" holds, per area name, and what happened to it.
struct Agent {
    std::vector<std::pair<std::string, Values>> stored;
    std::vector<std::string> written; // area names, in write order
    std::string failWriteOf;          // this area's store fails
    std::string partWriteOf;          // this area's store keeps the number, not the rest, and fails
    int loads = 0;
    bool locked = false;            // the settings lock is held
    std::vector<std::string> steps; // "load <area>", "store <area>", with " unlocked" when not held

    Values &of(const std::string &name)
    {
        for (auto &[n, v] : stored)
            if (n == name)
                return v;
        stored.emplace_back(name, Values {});
        return stored.back().second;
    }
};

class Area final : public monctl::Area {
public:
    Area(std::string name, Agent &agent) : name_(std::move(name)), agent_(agent) {}

    std::string_view name() const override { return name_; }
    std::optional<settings::Message> load() override
    {
        ++agent_.loads;
        agent_.steps.push_back("load " + name_ + (agent_.locked ? "" : " unlocked"));
        loaded_ = edited_ = agent_.of(name_);
        return std::nullopt;
    }
    monctl::Json values() const override
    {
        return monctl::Json {{"number", edited_.number}, {"flag", edited_.flag}, {"secret", edited_.secret}};
    }
    std::optional<monctl::SetError> set(std::string_view key, const monctl::Json &value) override
    {
        namespace keys = settings::keys;
        const keys::Value v = monctl::FromJson(value);
        std::optional<keys::Refusal> refusal;
        if (key == "number")
            refusal = keys::Integer(v, edited_.number);
        else if (key == "flag")
            refusal = keys::Boolean(v, edited_.flag);
        else if (key == "secret")
            refusal = keys::Text(v, edited_.secret);
        else
            return monctl::SetError {monctl::SetError::kUnknownKey, "no such key"};
        if (!refusal)
            return std::nullopt;
        return monctl::SetError {refusal->kind == keys::Refusal::kWrongType ? monctl::SetError::kWrongType
                                                                            : monctl::SetError::kBadValue,
                                 refusal->text};
    }
    std::optional<settings::Message> check() const override
    {
        if (edited_.number < 0 || edited_.number > 100)
            return settings::Range("", "RANGE_ID", 0, 100);
        return std::nullopt;
    }
    std::vector<std::string> changes() const override
    {
        return settings::ChangedKeys({{"number", loaded_.number != edited_.number},
                                      {"flag", loaded_.flag != edited_.flag},
                                      {"secret", loaded_.secret != edited_.secret}});
    }
    bool store(const settings::Notifier &notify) override
    {
        agent_.steps.push_back("store " + name_ + (agent_.locked ? "" : " unlocked"));
        if (agent_.partWriteOf == name_) {
            agent_.of(name_).number = edited_.number;
            notify(settings::ErrorText("WRITE_ID"));
            return false;
        }
        if (agent_.failWriteOf == name_) {
            notify(settings::ErrorText("WRITE_ID"));
            return false;
        }
        agent_.of(name_) = edited_;
        agent_.written.push_back(name_);
        return true;
    }
    bool secret(std::string_view key) const override { return key == "secret"; }

private:
    std::string name_;
    Agent &agent_;
    Values loaded_, edited_;
};

// Catalogue texts of the fake: the ID with its conversions.
inline std::string Text(std::string_view id)
{
    if (id == "RANGE_ID")
        return "from %d to %d";
    return std::string(id);
}

} // namespace fakearea
