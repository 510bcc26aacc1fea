// raid: the RAID monitor daemon's interval.
#include "settings/raid.h"
#include "sovmonctl/fields.h"
#include "sovmonctl/model_area.h"

namespace monctl {

namespace {

namespace model = settings::raid;

constexpr field::NumberKey<model::Values> kKeys[] = {{"interval", &model::Values::interval}};

struct Raid : ModelRules<model::Values, model::Values, model::Check, model::Changes, model::Store>,
              field::NumberFields<model::Values, kKeys> {
    static constexpr std::string_view kName = "raid";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    static Values Shown(const Loaded &loaded) { return loaded; }
    // The service judges the range when it is handed a changed value; asked
    // here first, so a refused value writes nothing, as with every other area.
    static std::optional<settings::Message> Check(const Loaded &l, const Values &v)
    {
        if (auto refusal = model::Check(l, v))
            return refusal;
        return v == l ? std::nullopt : model::ServiceRefusal(v);
    }
};

} // namespace

std::unique_ptr<Area> MakeRaid() { return std::make_unique<ModelArea<Raid>>(); }

} // namespace monctl
