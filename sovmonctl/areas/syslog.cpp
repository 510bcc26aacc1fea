// syslog: how often the syslog monitor looks for new entries.
#include "syslog.h"
#include "fields.h"
#include "model_area.h"

namespace monctl {

namespace {

namespace model = settings::syslog;

constexpr field::NumberKey<model::Values> kKeys[] = {{"interval", &model::Values::interval}};

struct Syslog {
    using Loaded = model::Values;
    using Values = model::Values;
    static constexpr std::string_view kName = "syslog";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    // A stored value out of range shows as the default, as on the panel.
    static Values Shown(const Loaded &loaded)
    {
        return {model::ShownCycle(loaded.interval.value_or(model::kDefaultCycle))};
    }
    static Json ToJson(const Loaded &, const Values &v) { return field::Numbers(v, kKeys); }
    static std::optional<SetError> Set(const Loaded &, Values &v, std::string_view key, const Json &value)
    {
        return field::SetNumbers(v, kKeys, key, value);
    }
    static std::optional<settings::Message> Check(const Loaded &l, const Values &v) { return model::Check(l, v); }
    static std::vector<std::string> Changes(const Loaded &l, const Values &v) { return model::Changes(l, v); }
    static bool Store(const Loaded &l, const Values &v, const settings::Notifier &n) { return model::Store(l, v, n); }
    static bool Secret(std::string_view key) { return NoSecrets(key); }
};

} // namespace

std::unique_ptr<Area> MakeSyslog() { return std::make_unique<ModelArea<Syslog>>(); }

} // namespace monctl
