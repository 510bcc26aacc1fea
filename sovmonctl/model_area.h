// An Area over one settings model: the loaded state and the edited values
// kept together, the model's Check, Changes and Store asked over them. A
// model plugs in through a traits type:
//
//   struct Traits {
//       using Loaded = ...; using Values = ...;
//       static constexpr std::string_view kName = "...";
//       static std::variant<Loaded, settings::Message> Load();
//       static Values Shown(const Loaded &);   // what the panel opens with
//       static Json ToJson(const Loaded &, const Values &);
//       static std::optional<SetError> Set(const Loaded &, Values &, std::string_view key, const Json &);
//       static std::optional<settings::Message> Check(const Loaded &, const Values &);
//       static std::vector<std::string> Changes(const Loaded &, const Values &);
//       static bool Store(const Loaded &, const Values &, const settings::Notifier &);
//       static bool Secret(std::string_view key);
//   };
#pragma once

#include "sovmonctl/area.h"

#include <optional>
#include <utility>
#include <variant>

namespace monctl {

template <class Traits> class ModelArea final : public Area {
public:
    std::string_view name() const override { return Traits::kName; }

    std::optional<settings::Message> load() override
    {
        auto read = Traits::Load();
        if (auto *failure = std::get_if<settings::Message>(&read))
            return *failure;
        loaded_ = std::move(std::get<typename Traits::Loaded>(read));
        edited_ = Traits::Shown(*loaded_);
        return std::nullopt;
    }

    Json values() const override { return Traits::ToJson(*loaded_, edited_); }

    std::optional<SetError> set(std::string_view key, const Json &value) override
    {
        return Traits::Set(*loaded_, edited_, key, value);
    }

    std::optional<settings::Message> check() const override { return Traits::Check(*loaded_, edited_); }
    std::vector<std::string> changes() const override { return Traits::Changes(*loaded_, edited_); }
    bool store(const settings::Notifier &notify) override { return Traits::Store(*loaded_, edited_, notify); }
    bool secret(std::string_view key) const override { return Traits::Secret(key); }

private:
    std::optional<typename Traits::Loaded> loaded_;
    typename Traits::Values edited_ {};
};

// Traits' Secret for an area without secrets.
inline bool NoSecrets(std::string_view) { return false; }

// The part of a traits type that hands the model's own Check, Changes and
// Store the loaded state and the values as they are, for an area without
// secrets. A traits type derives from it and declares what differs (a
// static of its own hides the base's).
template <class LoadedT, class ValuesT, std::optional<settings::Message> (*CheckFn)(const LoadedT &, const ValuesT &),
          std::vector<std::string> (*ChangesFn)(const LoadedT &, const ValuesT &),
          bool (*StoreFn)(const LoadedT &, const ValuesT &, const settings::Notifier &)>
struct ModelRules {
    using Loaded = LoadedT;
    using Values = ValuesT;
    static std::optional<settings::Message> Check(const Loaded &l, const Values &v) { return CheckFn(l, v); }
    static std::vector<std::string> Changes(const Loaded &l, const Values &v) { return ChangesFn(l, v); }
    static bool Store(const Loaded &l, const Values &v, const settings::Notifier &n) { return StoreFn(l, v, n); }
    static bool Secret(std::string_view key) { return NoSecrets(key); }
};

} // namespace monctl
