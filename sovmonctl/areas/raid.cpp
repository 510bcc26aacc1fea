// raid: the RAID monitor daemon's interval.
#include "raid.h"
#include "fields.h"
#include "model_area.h"

namespace monctl {

namespace {

namespace model = settings::raid;

constexpr field::NumberKey<model::Values> kKeys[] = {{"interval", &model::Values::interval}};

struct Raid {
    using Loaded = model::Values;
    using Values = model::Values;
    static constexpr std::string_view kName = "raid";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    static Values Shown(const Loaded &loaded) { return loaded; }
    static Json ToJson(const Loaded &, const Values &v) { return field::Numbers(v, kKeys); }
    static std::optional<SetError> Set(const Loaded &, Values &v, std::string_view key, const Json &value)
    {
        return field::SetNumbers(v, kKeys, key, value);
    }
    // The service judges the range when it is handed a changed value; asked
    // here first, so a refused value writes nothing, as with every other area.
    static std::optional<settings::Message> Check(const Loaded &l, const Values &v)
    {
        if (auto refusal = model::Check(l, v))
            return refusal;
        return v == l ? std::nullopt : model::ServiceRefusal(v);
    }
    static std::vector<std::string> Changes(const Loaded &l, const Values &v) { return model::Changes(l, v); }
    static bool Store(const Loaded &l, const Values &v, const settings::Notifier &n) { return model::Store(l, v, n); }
    static bool Secret(std::string_view key) { return NoSecrets(key); }
};

} // namespace

std::unique_ptr<Area> MakeRaid() { return std::make_unique<ModelArea<Raid>>(); }

} // namespace monctl
