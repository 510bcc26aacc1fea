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

// Two instances of one name (two sensors the table lists alike) give one
// key: at the first one's place, with the last one's value.
void MergeRepeatedKeys(Json &object);

template <class Model> class TableArea final : public Area {
    using Loaded = typename Model::Loaded;
    using Values = typename Model::Values;
    using Finder = settings::keys::Finder<Loaded, Values>;

public:
    std::string_view name() const override { return Model::kName; }

    std::optional<settings::Message> load() override
    {
        auto read = settings::keys::LoadArea<Model>(settings::keys::Agent {SovVersion});
        if (auto *failure = std::get_if<settings::Message>(&read)) {
            if constexpr (requires { Model::NotSetUp(*failure); })
                notSetUp_ = Model::NotSetUp(*failure);
            return *failure;
        }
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
        // Appended in the table's order, never looked up: time linear in the
        // keys.
        Json out = Json::object();
        auto &members = out.get_ref<Json::object_t &>();
        settings::keys::Visit(Model::Keys(), *loaded_, edited_,
                              [&](const std::string &path, const auto &, size_t, const settings::keys::Value &value) {
                                  members.emplace_back(path, ToJson(value));
                              });
        MergeRepeatedKeys(out);
        return out;
    }

    Json exported() const override
    {
        Json out = Json::object();
        auto &members = out.get_ref<Json::object_t &>();
        settings::keys::Visit(
            Model::Keys(), *loaded_, edited_,
            [&](const std::string &path, const auto &key, size_t i, const settings::keys::Value &value) {
                if (!derivedNow(key, i) && unstoredNow(key, i).empty())
                    members.emplace_back(path, ToJson(value));
            });
        MergeRepeatedKeys(out);
        return out;
    }

    Resolved resolve(std::string_view key) const override
    {
        auto r = finder_->resolve(key, *loaded_, edited_);
        Resolved out {{}, r.pattern, r.absent};
        for (const auto &found : r.found)
            out.keys.emplace_back(finder_->path(found), finder_->position(found));
        return out;
    }

    bool derived(std::string_view key) const override
    {
        auto found = finder_->find(key);
        return found && derivedNow(*found->key, found->instance);
    }

    settings::keys::Reason unstored(std::string_view key) const override
    {
        auto found = finder_->find(key);
        return found ? unstoredNow(*found->key, found->instance) : settings::keys::Reason();
    }

    std::string notSetUp() const override { return notSetUp_; }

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
    // The model's store records what it changed (settings/audit.h).
    bool store(const settings::Notifier &notify) override { return Model::Store(*loaded_, edited_, notify); }
    bool secret(std::string_view key) const override { return settings::keys::Secret(Model::Keys(), key); }

private:
    template <class Key> bool derivedNow(const Key &key, size_t i) const
    {
        return key.derivedNow != nullptr && key.derivedNow(*loaded_, edited_, i);
    }
    template <class Key> settings::keys::Reason unstoredNow(const Key &key, size_t i) const
    {
        return key.unstored != nullptr ? key.unstored(*loaded_, edited_, i) : settings::keys::Reason();
    }

    std::string notSetUp_;
    std::optional<Loaded> loaded_;
    Values edited_ {};
    std::optional<Finder> finder_;
};

} // namespace monctl
