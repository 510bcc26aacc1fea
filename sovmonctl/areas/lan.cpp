// lan: the LAN monitor's interval and its hardware-error, retry and abort
// thresholds.
#include "lan.h"
#include "fields.h"
#include "model_area.h"

namespace monctl {

namespace {

namespace model = settings::lan;

constexpr field::NumberKey<model::Values> kKeys[] = {
    {"interval", &model::Values::interval},
    {"hardware_error", &model::Values::hardwareError},
    {"retry", &model::Values::retry},
    {"abort", &model::Values::abort},
};

struct Lan {
    using Loaded = model::Values;
    using Values = model::Values;
    static constexpr std::string_view kName = "lan";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    static Values Shown(const Loaded &loaded) { return loaded; }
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

std::unique_ptr<Area> MakeLan() { return std::make_unique<ModelArea<Lan>>(); }

} // namespace monctl
