// general: the SNMP flags, the agent's SNMP community and the rack ID.
#include "settings/general.h"
#include "sovmonctl/fields.h"
#include "sovmonctl/model_area.h"

namespace monctl {

namespace {

namespace model = settings::general;

struct General : ModelRules<model::Loaded, model::Values, model::Check, model::Changes, model::Store> {
    static constexpr std::string_view kName = "general";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }
    static Values Shown(const Loaded &loaded) { return loaded.values; }

    static Json ToJson(const Loaded &, const Values &v)
    {
        return Json {{"snmp.enable", v.enable},
                     {"snmp.permit", v.permit},
                     {"snmp.community", v.community},
                     {"rack_id", v.rackId}};
    }

    static std::optional<SetError> Set(const Loaded &loaded, Values &v, std::string_view key, const Json &value)
    {
        if (key == "snmp.enable")
            return values::Boolean(value, v.enable);
        if (key == "snmp.permit")
            return values::Boolean(value, v.permit);
        if (key == "snmp.community") {
            // A name is judged at its first entry in the panel's list.
            auto error = field::SetText(value, v.community);
            v.position = model::PositionOf(loaded.communities, v.community);
            return error;
        }
        if (key == "rack_id")
            return field::SetText(value, v.rackId);
        return values::UnknownKey();
    }

    // The community is the SNMP password.
    static bool Secret(std::string_view key) { return key == "snmp.community"; }
};

} // namespace

std::unique_ptr<Area> MakeGeneral() { return std::make_unique<ModelArea<General>>(); }

} // namespace monctl
