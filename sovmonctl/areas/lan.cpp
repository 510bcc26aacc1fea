// lan: the LAN monitor's interval and its hardware-error, retry and abort
// thresholds.
#include "settings/lan.h"
#include "sovmonctl/fields.h"
#include "sovmonctl/model_area.h"

namespace monctl {

namespace {

namespace model = settings::lan;

constexpr field::NumberKey<model::Values> kKeys[] = {
    {"interval", &model::Values::interval},
    {"hardware_error", &model::Values::hardwareError},
    {"retry", &model::Values::retry},
    {"abort", &model::Values::abort},
};

struct Lan : ModelRules<model::Values, model::Values, model::Check, model::Changes, model::Store>,
             field::NumberFields<model::Values, kKeys> {
    static constexpr std::string_view kName = "lan";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    static Values Shown(const Loaded &loaded) { return loaded; }
};

} // namespace

std::unique_ptr<Area> MakeLan() { return std::make_unique<ModelArea<Lan>>(); }

} // namespace monctl
