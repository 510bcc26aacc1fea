// The file-system area over settings::filesystems.
//
// Keys and values:
//   interval                            integer, seconds (1 to 3600), or null
//   <path>.mode                         "off", "percent" or "space"
//   <path>.<threshold>_percent          integer, usage percent (0 to 100)
//   <path>.<threshold>_space            integer, free MiB (0 to the size)
// <path> is the mount path, beginning with "/"; <threshold>:
// "fatal_report", "fatal_reset", "warning_report" or "warning_reset".
//
// Values are taken as the panel takes what its entries show: the mode as its
// radio button (the thresholds shown go into the record in the form shown
// before the switch), a threshold only in the form of the mode and only
// while monitored, and every threshold sets both forms through the size of
// the file system. A value the panel refuses at OK (a percent above 100, a
// space above the size, a negative one) is refused by check() with the
// panel's message. A value equal to the one the key holds changes nothing,
// and so does a threshold of the form not shown (or of a file system not
// monitored) given the value it was loaded with: an exported document can
// change one form and carry the other as it was.
#include "settings/filesystems.h"
#include "sovmonctl/area.h"
#include "sovmonctl/areas/values.h"

#include <array>
#include <string>
#include <variant>

namespace monctl {

namespace {

namespace model = settings::filesystems;
using model::FileSystem;

constexpr const char *kModes[] = {"off", "percent", "space"};

// The thresholds in the console's entry order, with both forms' fields.
struct Threshold {
    const char *name;
    int32_t FileSystem::*percent;
    int32_t FileSystem::*space;
};
constexpr std::array<Threshold, 4> kThresholds {{
    {"fatal_report", &FileSystem::fatalReportPercent, &FileSystem::fatalReportSpace},
    {"warning_report", &FileSystem::warningReportPercent, &FileSystem::warningReportSpace},
    {"fatal_reset", &FileSystem::fatalResetPercent, &FileSystem::fatalResetSpace},
    {"warning_reset", &FileSystem::warningResetPercent, &FileSystem::warningResetSpace},
}};
// values()'s order: the order of Changes().
constexpr size_t kShownOrder[] = {0, 2, 1, 3};

class FilesystemsArea : public values::LoadedArea<model::Values, model::Load> {
public:
    std::string_view name() const override { return "filesystems"; }

    Json values() const override
    {
        Json out = Json::object();
        out["interval"] = edited_.interval ? Json(*edited_.interval) : Json(nullptr);
        for (const FileSystem &f : edited_.list) {
            const bool known = f.mode >= SOV_FS_MODE_OFF && f.mode <= SOV_FS_MODE_SPACE;
            out[f.path + ".mode"] = known ? Json(kModes[f.mode - SOV_FS_MODE_OFF]) : Json(nullptr);
            for (size_t k : kShownOrder) {
                const Threshold &t = kThresholds[k];
                out[f.path + "." + t.name + "_percent"] = f.*t.percent;
                out[f.path + "." + t.name + "_space"] = f.*t.space;
            }
        }
        return out;
    }

    std::optional<SetError> set(std::string_view key, const Json &value) override
    {
        if (key == "interval")
            return values::OptionalInteger(value, edited_.interval);
        auto split = values::SplitLast(key);
        if (!key.starts_with("/") || !split)
            return values::UnknownKey();
        for (size_t i = 0; i < edited_.list.size(); ++i)
            if (edited_.list[i].path == split->name)
                return setField(edited_.list[i], loaded_.list[i], split->field, value);
        return values::UnknownKey();
    }

    std::optional<settings::Message> check() const override { return model::Check(loaded_, edited_); }
    std::vector<std::string> changes() const override { return model::Changes(loaded_, edited_); }
    // The panel's OK: what it refuses before its model stores (check())
    // is refused first.
    bool store(const settings::Notifier &notify) override
    {
        if (auto refusal = check()) {
            notify(*refusal);
            return false;
        }
        return model::Store(loaded_, edited_, notify);
    }

private:
    static std::optional<SetError> setField(FileSystem &f, const FileSystem &was, std::string_view field,
                                            const Json &value)
    {
        if (field == "mode") {
            size_t radio = 0;
            if (auto error = values::Choice(value, kModes, radio))
                return error;
            if (f.mode == static_cast<int32_t>(radio) + SOV_FS_MODE_OFF)
                return std::nullopt;
            SOV_FS_THRESHOLD record = model::RecordOf(f);
            // The radio button pressed, then the list moved on: the entries
            // keep what they show.
            model::SwitchMode(record, f.size, static_cast<int>(radio), f.mode, {});
            model::KeepFSValue(record, f.size, static_cast<int>(radio), {});
            f = model::FileSystemOf(record, f.size);
            return std::nullopt;
        }
        for (size_t k = 0; k < kThresholds.size(); ++k) {
            const Threshold &t = kThresholds[k];
            const std::string name = t.name;
            const bool percent = field == name + "_percent";
            if (!percent && field != name + "_space")
                continue;
            int32_t &target = f.*(percent ? t.percent : t.space);
            int32_t v = 0;
            if (auto error = values::Integer(value, v))
                return error;
            if (v == target)
                return std::nullopt;
            const int radio = f.mode - SOV_FS_MODE_OFF;
            const bool shown = radio == (percent ? model::kFsPercent : model::kFsFreeSpace);
            // A threshold the panel does not show now keeps what it holds; a
            // document that carries the value loaded (as export wrote it)
            // changes nothing.
            if (!shown && v == was.*(percent ? t.percent : t.space))
                return std::nullopt;
            if (f.mode == SOV_FS_MODE_OFF)
                return values::BadValue("the file system is not monitored (set its mode first)");
            if (!shown)
                return values::BadValue(std::string("the file system's thresholds are given as ") +
                                        (radio == model::kFsPercent ? "usage percent" : "free space"));
            model::FsNumbers typed;
            for (size_t j = 0; j < typed.size(); ++j)
                typed[j] = f.*(percent ? kThresholds[j].percent : kThresholds[j].space);
            typed[k] = v;
            if (model::CheckTyped(radio, typed, f.size)) {
                // Kept as typed: the check refuses it as the panel's OK does.
                target = v;
                return std::nullopt;
            }
            SOV_FS_THRESHOLD record = model::RecordOf(f);
            model::KeepFSValue(record, f.size, radio, typed);
            f = model::FileSystemOf(record, f.size);
            return std::nullopt;
        }
        return values::UnknownKey();
    }
};

} // namespace

std::unique_ptr<Area> MakeFilesystems() { return std::make_unique<FilesystemsArea>(); }

} // namespace monctl
