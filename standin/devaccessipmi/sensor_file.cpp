#include "standin/devaccessipmi/sensor_file.h"

#include "standin/base/text.h"

#include <cstdio>
#include <set>
#include <utility>

namespace ipmisim {

namespace {

constexpr size_t kNumberFields = 12; // before the name

using standin::trim;

// A signed decimal 32-bit number; the not-present mark must be written "-".
bool parseNumber(std::string_view word, int32_t &out)
{
    auto number = standin::parseNumber<int32_t>(word);
    if (!number || *number == static_cast<int32_t>(kNotPresent))
        return false;
    out = *number;
    return true;
}

bool parseThreshold(std::string_view word, int32_t &out)
{
    if (word == "-") {
        out = static_cast<int32_t>(kNotPresent);
        return true;
    }
    return parseNumber(word, out);
}

std::string field(int32_t value) { return value == static_cast<int32_t>(kNotPresent) ? "-" : std::to_string(value); }

// Parses one sensor line; false with the reason in error.
bool parseSensor(std::string_view line, Sensor &s, std::string &error)
{
    const std::vector<std::string_view> words = standin::words(line);
    if (words.size() < kNumberFields) {
        error = "too few fields";
        return false;
    }
    // The name is the rest of the line after the twelfth field.
    const std::string_view &last = words[kNumberFields - 1];
    std::string_view rest = line.substr(static_cast<size_t>(last.data() + last.size() - line.data()));
    if (words[0] == "temp")
        s.kind = Kind::Temperature;
    else if (words[0] == "volt")
        s.kind = Kind::Voltage;
    else {
        error = "unknown kind '" + std::string(words[0]) + "' (temp or volt)";
        return false;
    }
    int32_t number = 0;
    if (!parseNumber(words[1], number) || number < 0 || number > 255) {
        error = "sensor number must be 0 to 255";
        return false;
    }
    s.number = static_cast<uint32_t>(number);
    if (words[2] != "0" && words[2] != "1") {
        error = "settable must be 0 or 1";
        return false;
    }
    s.settable = words[2] == "1";
    if (words[3] == "-")
        s.monitor = kNotPresent;
    else if (words[3] == "0" || words[3] == "1")
        s.monitor = words[3] == "1" ? 1 : 0;
    else {
        error = "monitor must be 1, 0 or -";
        return false;
    }
    for (size_t i = 0; i < 4; ++i)
        if (!parseThreshold(words[4 + i], s.thresholds[i])) {
            error = "threshold '" + std::string(words[4 + i]) + "' is not a 32-bit number or -";
            return false;
        }
    for (size_t i = 0; i < 4; ++i)
        if (!parseNumber(words[8 + i], s.limits[i])) {
            error = "limit '" + std::string(words[8 + i]) + "' is not a 32-bit number";
            return false;
        }
    std::string_view name = trim(rest);
    if (name.empty() || name.size() > kNameMax) {
        error = "the name must have 1 to 127 bytes";
        return false;
    }
    // A control character (a stray carriage return, say) would not survive
    // a rewrite of the line, and no list shows it.
    if (standin::hasControl(name)) {
        error = "the name holds a control character";
        return false;
    }
    s.name = name;
    return true;
}

} // namespace

std::optional<SensorFile> parseSensorFile(std::string_view text, std::string &error)
{
    SensorFile file;
    std::set<std::pair<Kind, uint32_t>> used; // the numbers of each kind so far
    for (const standin::Line &l : standin::splitLines(text)) {
        // The line end is kept as it was: LF, CR LF, or none on a last line.
        std::string_view line = l.text;
        file.lines.emplace_back(line);
        file.lineEnds.emplace_back(l.end);

        if (standin::isCommentOrEmpty(line))
            continue;
        std::string_view content = trim(line);
        Sensor s;
        std::string why;
        if (!parseSensor(content, s, why)) {
            error = "line " + std::to_string(l.number) + ": " + why;
            return std::nullopt;
        }
        if (!used.insert({s.kind, s.number}).second) {
            error =
                "line " + std::to_string(l.number) + ": sensor number " + std::to_string(s.number) + " is used twice";
            return std::nullopt;
        }
        s.line = file.lines.size() - 1;
        file.sensors.push_back(std::move(s));
    }
    return file;
}

std::string formatSensor(const Sensor &s)
{
    char head[160];
    std::snprintf(head, sizeof head, "%-5s %3u %2d %2s  %6s %6s %6s %6s  %6d %6d %6d %6d  ",
                  s.kind == Kind::Temperature ? "temp" : "volt", s.number, s.settable ? 1 : 0,
                  s.monitor == kNotPresent ? "-" : (s.monitor == 1 ? "1" : "0"),
                  field(s.thresholds[UpperFatal]).c_str(), field(s.thresholds[UpperWarning]).c_str(),
                  field(s.thresholds[LowerWarning]).c_str(), field(s.thresholds[LowerFatal]).c_str(),
                  s.limits[UpperMax], s.limits[UpperMin], s.limits[LowerMax], s.limits[LowerMin]);
    return head + s.name;
}

std::string formatSensorFile(const SensorFile &file)
{
    std::vector<std::string> lines = file.lines;
    for (const Sensor &s : file.sensors)
        if (s.changed && s.line < lines.size())
            lines[s.line] = formatSensor(s);
    std::string out;
    // Every line keeps its own end, so a write touches only the changed
    // sensors' lines.
    for (size_t i = 0; i < lines.size(); ++i)
        out += lines[i] + (i < file.lineEnds.size() ? file.lineEnds[i] : std::string("\n"));
    return out;
}

bool thresholdsAcceptable(const Sensor &sensor, const std::array<int32_t, 4> &t, std::string &error)
{
    const auto present = [](int32_t v) { return v != static_cast<int32_t>(kNotPresent); };
    for (size_t i = 0; i < 4; ++i) {
        if (present(t[i]) != present(sensor.thresholds[i])) {
            error = "a threshold cannot be added or removed";
            return false;
        }
        bool upper = i == UpperFatal || i == UpperWarning;
        int32_t max = sensor.limits[upper ? UpperMax : LowerMax];
        int32_t min = sensor.limits[upper ? UpperMin : LowerMin];
        if (present(t[i]) && (t[i] < min || t[i] > max)) {
            error = "threshold " + std::to_string(t[i]) + " is outside " + std::to_string(min) + " to " +
                    std::to_string(max);
            return false;
        }
    }
    std::optional<int32_t> above;
    for (int32_t v : t) {
        if (!present(v))
            continue;
        if (above && !(*above > v)) {
            error = "thresholds must fall strictly from upper fatal to lower fatal";
            return false;
        }
        above = v;
    }
    return true;
}

} // namespace ipmisim
