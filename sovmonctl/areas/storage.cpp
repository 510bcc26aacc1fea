// The storage area over settings::storage.
//
// Keys and values:
//   interval                           integer, seconds (1 to 3600), or null
//   devices.<device>.<kind>.monitor    true or false
//   devices.<device>.<kind>.fatal      integer, an error count
//   devices.<device>.<kind>.warning    integer, an error count
// <kind>: "recovered", "not_ready", "medium" or "hardware".
//
// A device's values are taken as its threshold sub-panel takes them at OK: a
// kind that is not monitored keeps its stored thresholds (so a threshold of
// such a kind takes only the value it holds), and a device whose thresholds
// break the rule fatal > warning >= 0 is refused by check() with the
// sub-panel's message. The sub-panel is offered beside a 3.8 agent only
// (SovVersion 1, as the program reads it): with any other agent a device's
// values take only the values they hold.
#include "settings/storage.h"
#include "core/common_ctl.h"
#include "sovmonctl/area.h"
#include "sovmonctl/areas/values.h"

#include <string>
#include <variant>

namespace monctl {

namespace {

namespace model = settings::storage;
using values::SplitLast;

constexpr std::string_view kDevices = "devices.";

class StorageArea : public values::LoadedArea<model::Values, model::Load> {
public:
    std::string_view name() const override { return "storage"; }

    Json values() const override
    {
        Json out = Json::object();
        out["interval"] = edited_.interval ? Json(*edited_.interval) : Json(nullptr);
        for (const model::Device &d : edited_.devices)
            for (size_t k = 0; k < d.kinds.size(); ++k) {
                const std::string key = std::string(kDevices) + d.name + "." + model::kKindNames[k];
                out[key + ".monitor"] = d.kinds[k].monitored;
                out[key + ".fatal"] = d.kinds[k].fatal;
                out[key + ".warning"] = d.kinds[k].warning;
            }
        return out;
    }

    std::optional<SetError> set(std::string_view key, const Json &value) override
    {
        if (key == "interval")
            return values::OptionalInteger(value, edited_.interval);
        if (!key.starts_with(kDevices))
            return values::UnknownKey();
        // devices.<device>.<kind>.<field>
        auto field = SplitLast(key.substr(kDevices.size()));
        auto kind = field ? SplitLast(field->name) : std::nullopt;
        if (!kind)
            return values::UnknownKey();
        size_t k = 0;
        while (k < model::kKindNames.size() && kind->field != model::kKindNames[k])
            ++k;
        size_t d = 0;
        while (d < edited_.devices.size() && edited_.devices[d].name != kind->name)
            ++d;
        if (k == model::kKindNames.size() || d == edited_.devices.size())
            return values::UnknownKey();
        return setKind(d, k, field->field, value);
    }

    std::optional<settings::Message> check() const override { return model::Check(loaded_, edited_); }
    std::vector<std::string> changes() const override { return model::Changes(loaded_, edited_); }
    bool store(const settings::Notifier &notify) override { return model::Store(loaded_, edited_, notify); }

private:
    std::optional<SetError> setKind(size_t d, size_t k, std::string_view field, const Json &value)
    {
        model::Device &device = edited_.devices[d];
        const model::Kind &now = device.kinds[k];
        bool ticked = now.monitored;
        int32_t fatal = now.fatal;
        int32_t warning = now.warning;
        if (field == "monitor") {
            if (auto error = values::Boolean(value, ticked))
                return error;
        } else if (field == "fatal" || field == "warning") {
            int32_t &taken = field == "fatal" ? fatal : warning;
            const int32_t was = taken;
            if (auto error = values::Integer(value, taken))
                return error;
            // The sub-panel's entries of a kind that is not monitored are
            // disabled.
            if (!ticked && taken != was)
                return values::BadValue("the error kind is not monitored (set its monitor to true first)");
        } else {
            return values::UnknownKey();
        }
        // The thresholds sub-panel is offered beside a 3.8 agent only.
        if (SovVersion != 1 && (ticked != now.monitored || fatal != now.fatal || warning != now.warning))
            return values::BadValue("a device's thresholds are edited beside a 3.8 agent only");
        // The sub-panel's OK with this kind shown; what it refuses stays in
        // the working copy, and check() gives the sub-panel's message.
        SOV_STORAGE_THRESHOLD working = model::RecordOf(device.kinds);
        SOV_STORAGE_THRESHOLD stored = model::RecordOf(loaded_.devices[d].kinds);
        model::SubPanelOk(working, stored, static_cast<int>(k), ticked, fatal, warning);
        device.kinds = model::KindsOf(working);
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<Area> MakeStorage() { return std::make_unique<StorageArea>(); }

} // namespace monctl
