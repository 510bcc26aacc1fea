// The one shape every front end uses for an area's model
// (sovmonctl/table_area.h): Loaded, Values, kName, Load, Shown, Check, Store
// and Keys. An area whose own functions take the loaded state and the values
// as they are names them once, and states only its name:
//
//   struct Model : ModelOf<Values, Values, lan::Load, lan::Check, lan::Store, lan::Keys> {
//       static constexpr std::string_view kName = "lan";
//   };
//
// An area that differs in one of them declares that one in its Model, where
// it takes the place of the one named here. Load takes nothing, or the agent
// (keys::Agent: its version handed in, never read from a global) where the
// area needs it, and answers the loaded state or, where it can fail, the
// state or the panel's failure. Changes are the table's (keys::Changes);
// Store judges before it writes.
#pragma once

#include "settings/message.h"
#include "settings/store_lock.h"

#include <type_traits>

namespace settings {

template <class L, class V, auto kLoad, auto kCheck, auto kStore, auto kKeys> struct ModelOf {
    using Loaded = L;
    using Values = V;
    static constexpr auto Load = kLoad;
    static constexpr auto Check = kCheck;
    static constexpr auto Store = kStore;
    static constexpr auto Keys = kKeys;
    // What the panel opens with: the values as loaded.
    static Values Shown(const Loaded &loaded)
    {
        if constexpr (std::is_same_v<Loaded, Values>)
            return loaded;
        else
            return loaded.values;
    }
};

// A store that writes only a changed value: under the tools' settings lock,
// what check refuses goes to notify and nothing is written; values as loaded
// write nothing and pass; otherwise write() stores them and answers whether
// the panel may close.
template <class V, class Check, class Write>
bool StoreChanged(const V &loaded, const V &edited, const Notifier &notify, Check check, Write write)
{
    const StoreHold hold;
    if (Refused(check(loaded, edited), notify))
        return false;
    if (edited == loaded)
        return true;
    return write();
}

} // namespace settings
