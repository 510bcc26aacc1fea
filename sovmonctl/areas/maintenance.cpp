// maintenance: whether the off-line maintenance utility starts at the next
// boot. Only the mode is set; nothing here reboots.
#include "settings/maintenance.h"
#include "sovmonctl/fields.h"
#include "sovmonctl/model_area.h"

namespace monctl {

namespace {

namespace model = settings::maintenance;

struct Maintenance : ModelRules<model::Loaded, model::Values, model::Check, model::Changes, model::Store> {
    static constexpr std::string_view kName = "maintenance";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    static Values Shown(const Loaded &loaded) { return loaded.values; }
    static Json ToJson(const Loaded &, const Values &v) { return Json {{"next_boot", v.nextBoot}}; }

    static std::optional<SetError> Set(const Loaded &l, Values &v, std::string_view key, const Json &value)
    {
        if (key != "next_boot")
            return values::UnknownKey();
        bool nextBoot = v.nextBoot;
        if (auto error = values::Boolean(value, nextBoot))
            return error;
        // Without the utility the panel's boxes are disabled: the mode shown
        // is all there is.
        if (!l.installed && nextBoot != v.nextBoot)
            return SetError {SetError::kBadValue, "the off-line maintenance utility is not installed"};
        v.nextBoot = nextBoot;
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<Area> MakeMaintenance() { return std::make_unique<ModelArea<Maintenance>>(); }

} // namespace monctl
