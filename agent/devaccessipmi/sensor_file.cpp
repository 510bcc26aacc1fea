#include "sensor_file.h"

#include <charconv>
#include <cstdio>

namespace ipmisim {

namespace {

constexpr size_t kNumberFields = 12; // before the name

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits off the next blank-separated word of rest.
std::string_view nextWord(std::string_view &rest)
{
    size_t start = 0;
    while (start < rest.size() && isBlank(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !isBlank(rest[end]))
        ++end;
    std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A signed decimal 32-bit number; the not-present mark must be written "-".
bool parseNumber(std::string_view word, int32_t &out)
{
    if (word.empty() || word == "-" || word.front() == '+')
        return false;
    const char *end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && out != static_cast<int32_t>(kNotPresent);
}

bool parseThreshold(std::string_view word, int32_t &out)
{
    if (word == "-") {
        out = static_cast<int32_t>(kNotPresent);
        return true;
    }
    return parseNumber(word, out);
}

// The reverse of parseThreshold: the not-present mark is written as "-".
std::string field(int32_t value) { return value == static_cast<int32_t>(kNotPresent) ? "-" : std::to_string(value); }

// Parses one sensor line; false with the reason in error.
bool parseSensor(std::string_view line, Sensor &s, std::string &error)
{
    std::string_view rest = line;
    std::string_view words[kNumberFields];
    for (std::string_view &w : words) {
        w = nextWord(rest);
        if (w.empty()) {
            error = "too few fields";
            return false;
        }
    }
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
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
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
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The line end is kept as it was: LF, CR LF, or none on a last line.
        std::string_view lineEnd = end == std::string_view::npos ? "" : "\n";
        if (!lineEnd.empty() && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            lineEnd = "\r\n";
        }
        file.lines.emplace_back(line);
        file.lineEnds.emplace_back(lineEnd);

        std::string_view content = trim(line);
        if (content.empty() || content.front() == '#')
            continue;
        Sensor s;
        std::string why;
        if (!parseSensor(content, s, why)) {
            error = "line " + std::to_string(file.lines.size()) + ": " + why;
            return std::nullopt;
        }
        for (const Sensor &other : file.sensors)
            if (other.kind == s.kind && other.number == s.number) {
                error = "line " + std::to_string(file.lines.size()) + ": sensor number " + std::to_string(s.number) +
                        " is used twice";
                return std::nullopt;
            }
        s.line = file.lines.size() - 1;
        file.sensors.push_back(std::move(s));
    }
    return file;
}

std::string formatSensor(const Sensor &s)
{
    // With a number up to 255 and every value at its longest, the 11 characters of -2147483648,
    // the head takes 115 characters. The name is appended outside the buffer, so its length does
    // not matter here.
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
    // Works on a copy, so the SensorFile keeps the lines as they were read.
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
        // Each threshold must be present exactly where the sensor has one now.
        if (present(t[i]) != present(sensor.thresholds[i])) {
            error = "a threshold cannot be added or removed";
            return false;
        }
        // Upper thresholds are held to the upper limits and lower ones to the lower limits; the
        // limits themselves are allowed values.
        bool upper = i == UpperFatal || i == UpperWarning;
        int32_t max = sensor.limits[upper ? UpperMax : LowerMax];
        int32_t min = sensor.limits[upper ? UpperMin : LowerMin];
        if (present(t[i]) && (t[i] < min || t[i] > max)) {
            error = "threshold " + std::to_string(t[i]) + " is outside " + std::to_string(min) + " to " +
                    std::to_string(max);
            return false;
        }
    }
    // Holds the last threshold present, so absent ones are skipped in the comparison. With 90,
    // absent, 10, 5 the 10 is compared with 90 and all pass; 90, 90 is refused because equal
    // values do not fall.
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
