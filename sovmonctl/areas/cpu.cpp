// cpu: the sampling cycle, the averaging period and each row's thresholds
// (rows "total", "cpu1" ... "cpu<n>").
#include "settings/cpu.h"
#include "sovmonctl/fields.h"
#include "sovmonctl/model_area.h"

#include <charconv>

namespace monctl {

namespace {

namespace model = settings::cpu;

// A row's fields by key name.
struct RowField {
    std::string_view name;
    std::optional<int32_t> model::Row::*threshold; // null: the monitor flag
};
constexpr RowField kRowFields[] = {
    {"monitor", nullptr},
    {"fatal_report", &model::Row::fatalReport},
    {"fatal_reset", &model::Row::fatalReset},
    {"warning_report", &model::Row::warningReport},
    {"warning_reset", &model::Row::warningReset},
};

// The row a key's first part names, or nothing.
std::optional<size_t> RowIndex(std::string_view name, size_t rows)
{
    if (name == "total")
        return 0;
    if (!name.starts_with("cpu") || name.size() == 3 || name[3] == '0')
        return std::nullopt;
    size_t k = 0;
    const char *end = name.data() + name.size();
    auto [at, error] = std::from_chars(name.data() + 3, end, k);
    if (error != std::errc() || at != end || k >= rows)
        return std::nullopt;
    return k;
}

struct Cpu {
    using Loaded = model::Loaded;
    using Values = model::Values;
    static constexpr std::string_view kName = "cpu";

    static std::variant<Loaded, settings::Message> Load() { return model::Load(); }

    // The lists show the choice a stored value selects.
    static Values Shown(const Loaded &loaded)
    {
        Values v = loaded.values;
        v.sampling = model::kSamplingChoices[static_cast<size_t>(model::SamplingIndex(v.sampling))];
        v.period = model::kPeriodChoices[static_cast<size_t>(model::PeriodIndex(v.period))];
        return v;
    }

    static Json ToJson(const Loaded &, const Values &v)
    {
        Json out {{"sampling", v.sampling}, {"period", v.period}};
        for (size_t k = 0; k < v.rows.size(); ++k) {
            const std::string row = model::RowName(k) + ".";
            for (const RowField &f : kRowFields)
                out[row + std::string(f.name)] =
                    f.threshold == nullptr ? Json(v.rows[k].monitored) : field::Number(v.rows[k].*f.threshold);
        }
        return out;
    }

    static std::optional<SetError> Set(const Loaded &, Values &v, std::string_view key, const Json &value)
    {
        if (key == "sampling")
            return field::SetNumberChoice(value, v.sampling, model::kSamplingChoices);
        if (key == "period")
            return field::SetNumberChoice(value, v.period, model::kPeriodChoices);
        const size_t dot = key.find('.');
        if (dot == std::string_view::npos)
            return values::UnknownKey();
        const std::optional<size_t> row = RowIndex(key.substr(0, dot), v.rows.size());
        if (!row)
            return values::UnknownKey();
        for (const RowField &f : kRowFields) {
            if (f.name != key.substr(dot + 1))
                continue;
            if (f.threshold == nullptr)
                return values::Boolean(value, v.rows[*row].monitored);
            return values::OptionalInteger(value, v.rows[*row].*f.threshold);
        }
        return values::UnknownKey();
    }

    static std::optional<settings::Message> Check(const Loaded &l, const Values &v)
    {
        return model::Check(l.values, v);
    }
    static std::vector<std::string> Changes(const Loaded &l, const Values &v) { return model::Changes(l.values, v); }
    static bool Store(const Loaded &l, const Values &v, const settings::Notifier &n)
    {
        return model::Store(l.values, v, n);
    }
    static bool Secret(std::string_view key) { return NoSecrets(key); }
};

} // namespace

std::unique_ptr<Area> MakeCpu() { return std::make_unique<ModelArea<Cpu>>(); }

} // namespace monctl
