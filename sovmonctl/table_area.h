// The one adapter between an area's model (settings/<area>.h, its Model and
// key table) and the command line: keys and values come from the table,
// check and store from the model, what changed from the table's Changes.
#pragma once

#include "core/common_ctl.h"
#include "settings/keys.h"
#include "sovmonctl/area.h"

#include <limits>
#include <optional>
#include <utility>
#include <variant>

namespace monctl {

// A key's value in JSON and back.
Json ToJson(const settings::keys::Value &value);
settings::keys::Value FromJson(const Json &value);

template <class Model> class TableArea final : public Area {
    using Loaded = typename Model::Loaded;
    using Values = typename Model::Values;
    using Finder = settings::keys::Finder<Loaded, Values>;

public:
    std::string_view name() const override { return Model::kName; }

    std::optional<settings::Message> load() override
    {
        auto read = Model::Load(settings::keys::Agent {SovVersion});
        if (auto *failure = std::get_if<settings::Message>(&read))
            return *failure;
        finder_.reset();
        loaded_.emplace(std::move(std::get<Loaded>(read)));
        edited_ = Model::Shown(*loaded_);
        // Instances are named by what was loaded; setting a value never
        // renames one.
        finder_.emplace(Model::Keys(), *loaded_, edited_);
        return std::nullopt;
    }

    Json values() const override
    {
        Json out = Json::object();
        settings::keys::Visit(Model::Keys(), *loaded_, edited_,
                              [&](const std::string &path, const auto &, const settings::keys::Value &value) {
                                  out[path] = ToJson(value);
                              });
        return out;
    }

    std::optional<SetError> set(std::string_view key, const Json &value) override
    {
        auto found = finder_->find(key);
        if (!found)
            return SetError {SetError::kUnknownKey, "no such key"};
        auto refusal = found->key->set(found->key->info, *loaded_, edited_, found->instance, FromJson(value));
        if (!refusal)
            return std::nullopt;
        return SetError {refusal->kind == settings::keys::Refusal::kWrongType ? SetError::kWrongType
                                                                              : SetError::kBadValue,
                         std::move(refusal->text)};
    }

    std::optional<settings::Message> check() const override { return Model::Check(*loaded_, edited_); }
    std::vector<std::string> changes() const override
    {
        return settings::keys::Changes(Model::Keys(), *loaded_, edited_);
    }
    bool store(const settings::Notifier &notify) override { return Model::Store(*loaded_, edited_, notify); }
    bool secret(std::string_view key) const override { return settings::keys::Secret(Model::Keys(), key); }

private:
    std::optional<Loaded> loaded_;
    Values edited_ {};
    std::optional<Finder> finder_;
};

} // namespace monctl
