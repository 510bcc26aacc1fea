// syslog: how often the syslog monitor looks for new entries.
#include "settings/syslog.h"
#include "sovmonctl/fields.h"
#include "sovmonctl/model_area.h"

namespace monctl {

namespace {

namespace model = settings::syslog;

constexpr field::NumberKey<model::Values> kKeys[] = {{"interval", &model::Values::interval}};

struct Syslog : ModelRules<model::Values, model::Values, model::Check, model::Changes, model::Store>,
                field::NumberFields<model::Values, kKeys> {
    static constexpr std::string_view kName = "syslog";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    // A stored value out of range shows as the default, as on the panel.
    static Values Shown(const Loaded &loaded)
    {
        return {model::ShownCycle(loaded.interval.value_or(model::kDefaultCycle))};
    }
};

} // namespace

std::unique_ptr<Area> MakeSyslog() { return std::make_unique<ModelArea<Syslog>>(); }

} // namespace monctl
