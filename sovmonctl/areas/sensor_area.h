// The temperature and voltage areas over their sensor models
// (settings/sensors.h): one adapter for both, as one model serves both.
//
// Keys and values, per sensor named as the console's list shows it:
//   <sensor>.monitor          true or false
//   <sensor>.upper_fatal, <sensor>.upper_warning,
//   <sensor>.lower_warning, <sensor>.lower_fatal
//                             integer, or null where the sensor has no
//                             such threshold
//
// Values are taken as the panel takes them when its list moves on: the box
// sets the monitor flag of a sensor that can be monitored; the thresholds
// of a monitored sensor whose thresholds can be set go through the area's
// refill and take-over rules, so null (an entry that holds no number) leaves
// them as they are. The not-present mark typed for a threshold is refused by
// check() as the panel's OK refuses it; a threshold out of the sensor's
// limits or order likewise. A value equal to the one the key holds changes
// nothing.
#pragma once

#include "settings/sensors.h"
#include "sovmonctl/area.h"
#include "sovmonctl/areas/values.h"

#include <string>
#include <variant>
#include <vector>

namespace monctl {

template <class NameRec, class Rec, const settings::sensors::Area<NameRec, Rec> &kArea> class SensorArea : public Area {
    using Model = settings::sensors::Model<NameRec, Rec, kArea>;

public:
    SensorArea(std::string_view name, size_t nameRecords, size_t records)
        : name_(name), names_(nameRecords), records_(records)
    {
    }

    std::string_view name() const override { return name_; }

    std::optional<settings::Message> load() override
    {
        auto read = Model::Load(names_.data(), records_.data());
        if (auto *failed = std::get_if<settings::Message>(&read))
            return *failed;
        loaded_ = std::get<typename Model::Loaded>(std::move(read));
        edited_ = loaded_.values;
        return std::nullopt;
    }

    Json values() const override
    {
        using namespace settings::sensors;
        Json out = Json::object();
        for (size_t i = 0; i < edited_.records.size() && i < loaded_.names.size(); ++i) {
            const Rec &r = edited_.records[i];
            const std::string &sensor = loaded_.names[i];
            out[sensor + ".monitor"] = r.MonitorFlag == 1;
            const Thresholds t = thresholdsOf(r);
            for (size_t k = 0; k < t.size(); ++k)
                out[sensor + "." + kThresholdKeys[k]] = present(t[k]) ? Json(t[k]) : Json(nullptr);
        }
        return out;
    }

    std::optional<SetError> set(std::string_view key, const Json &value) override
    {
        auto split = values::SplitLast(key);
        if (!split)
            return values::UnknownKey();
        for (size_t i = 0; i < edited_.records.size() && i < loaded_.names.size(); ++i)
            if (loaded_.names[i] == split->name)
                return setField(edited_.records[i], split->field, value);
        return values::UnknownKey();
    }

    std::optional<settings::Message> check() const override { return Model::Check(loaded_, edited_); }
    std::vector<std::string> changes() const override { return Model::Changes(loaded_, edited_); }
    // The panel's OK: what it refuses before its model stores (check())
    // is refused first.
    bool store(const settings::Notifier &notify) override
    {
        if (auto refusal = check()) {
            notify(*refusal);
            return false;
        }
        return Model::Store(loaded_, edited_, notify);
    }

private:
    static std::optional<SetError> setField(Rec &r, std::string_view field, const Json &value)
    {
        using namespace settings::sensors;
        if (field == "monitor") {
            bool marked = false;
            if (auto error = values::Boolean(value, marked))
                return error;
            if (marked && r.MonitorFlag == SOV_IPMI_NOT_PRESENT)
                return values::BadValue("the sensor cannot be monitored");
            storeMonitorFlag(r, marked ? '*' : ' ');
            return std::nullopt;
        }
        for (size_t k = 0; k < kThresholdKeys.size(); ++k) {
            if (field != kThresholdKeys[k])
                continue;
            std::optional<LONG> typed;
            if (auto error = values::OptionalInteger(value, typed))
                return error;
            LONG &threshold = r.*kThresholdFields<Rec>[k];
            if (typed == threshold || (!typed && !present(threshold)))
                return std::nullopt;
            if (!present(threshold))
                return values::BadValue("the sensor has no such threshold");
            if (!settable(r))
                return values::BadValue("the sensor's thresholds cannot be set");
            if (r.MonitorFlag != 1)
                return values::BadValue("the sensor is not monitored (set its monitor to true first)");
            Typed entries;
            const Thresholds now = thresholdsOf(r);
            for (size_t j = 0; j < entries.size(); ++j)
                entries[j] = now[j];
            entries[k] = typed;
            if (typesNotPresentMark(r, entries)) {
                // Kept as typed: the check refuses it as the panel's OK does.
                threshold = *typed;
                return std::nullopt;
            }
            refillEntries(kArea.refill, entries, r);
            takeOverEntries(r, entries);
            return std::nullopt;
        }
        return values::UnknownKey();
    }

    std::string_view name_;
    std::vector<NameRec> names_; // the tables the service fills
    std::vector<Rec> records_;
    typename Model::Loaded loaded_;
    typename Model::Values edited_;
};

} // namespace monctl
