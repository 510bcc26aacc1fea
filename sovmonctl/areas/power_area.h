// The shutdown and watchdog areas over their models (settings/shutdown.h,
// settings/watchdog.h): one adapter for both, as they share the action
// lists (settings/power_actions.h).
//
// Keys and values:
//   monitor      true or false
//   timeout      integer, seconds (shutdown 300 to 6000, watchdog 90 to 600)
//   interval     integer, seconds (30 to 60; watchdog only)
//   at_timeout   what is done when the timer expires: "none" or "nmi"
//   then         what follows it: "none", "reset", "power_off" or
//                "power_cycle"
//
// When the setting could not be read the panel opens with its box disabled,
// its entries disabled and each list holding its first row: then monitor
// takes only false, the entries only the values they hold, and each list
// only "none". A value out of range is refused by check() with the panel's
// range message; what an unmarked box stores is the model's rule.
#pragma once

#include "settings/power_actions.h"
#include "sovmonctl/area.h"
#include "sovmonctl/areas/values.h"

#include <optional>
#include <string>

namespace monctl {

namespace power {

// The list rows' words, in row order.
inline constexpr const char *kWhenWords[] = {"none", "nmi"};
inline constexpr const char *kAfterWords[] = {"none", "reset", "power_off", "power_cycle"};

} // namespace power

// The model's operations, its name and whether it has an interval.
template <class Values, class Loaded> struct PowerModel {
    std::string_view name;
    Loaded (*load)();
    std::optional<settings::Message> (*check)(const Loaded &, const Values &);
    std::vector<std::string> (*changes)(const Loaded &, const Values &);
    bool (*store)(const Loaded &, const Values &, const settings::Notifier &);
};

template <class Values, class Loaded, bool kInterval> class PowerArea : public Area {
public:
    explicit PowerArea(const PowerModel<Values, Loaded> &model) : model_(model) {}

    std::string_view name() const override { return model_.name; }

    std::optional<settings::Message> load() override
    {
        loaded_ = model_.load();
        edited_ = loaded_.values;
        return std::nullopt;
    }

    Json values() const override
    {
        Json out = Json::object();
        out["monitor"] = edited_.monitor;
        out["timeout"] = edited_.timeout;
        if constexpr (kInterval)
            out["interval"] = edited_.interval;
        out["at_timeout"] = word(power::kWhenWords, edited_.rows.when);
        out["then"] = word(power::kAfterWords, edited_.rows.after);
        return out;
    }

    std::optional<SetError> set(std::string_view key, const Json &value) override
    {
        if (key == "monitor") {
            bool marked = false;
            if (auto error = values::Boolean(value, marked))
                return error;
            if (marked && !loaded_.loaded)
                return unread();
            edited_.monitor = marked;
            return std::nullopt;
        }
        if (key == "timeout")
            return entry(value, edited_.timeout);
        if constexpr (kInterval)
            if (key == "interval")
                return entry(value, edited_.interval);
        if (key == "at_timeout")
            return row(value, power::kWhenWords, edited_.rows.when);
        if (key == "then")
            return row(value, power::kAfterWords, edited_.rows.after);
        return values::UnknownKey();
    }

    std::optional<settings::Message> check() const override { return model_.check(loaded_, edited_); }
    std::vector<std::string> changes() const override { return model_.changes(loaded_, edited_); }
    bool store(const settings::Notifier &notify) override { return model_.store(loaded_, edited_, notify); }

private:
    template <size_t N> static Json word(const char *const (&words)[N], LONG row)
    {
        return row >= 0 && static_cast<size_t>(row) < N ? Json(words[row]) : Json(nullptr);
    }

    static SetError unread() { return values::BadValue("the setting could not be read"); }

    std::optional<SetError> entry(const Json &value, long &field) const
    {
        long v = 0;
        if (auto error = values::Integer(value, v))
            return error;
        if (v != field && !loaded_.loaded)
            return unread();
        field = v;
        return std::nullopt;
    }

    std::optional<SetError> row(const Json &value, std::span<const char *const> words, LONG &field) const
    {
        size_t v = 0;
        if (auto error = values::Choice(value, words, v))
            return error;
        if (v != 0 && !loaded_.loaded)
            return unread();
        field = static_cast<LONG>(v);
        return std::nullopt;
    }

    PowerModel<Values, Loaded> model_;
    Loaded loaded_;
    Values edited_;
};

} // namespace monctl
