// The simulated IPMI controller's sensor table: the file standin/ipmi_sensors,
// one sensor per line. Reading keeps every other line (comments, blanks) so a
// write changes only the lines of the sensors it touches.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ipmisim {

inline constexpr char kSensorFile[] = "standin/ipmi_sensors";
// Read limit: 308 sensor lines of some 100 bytes and their comments fit many
// times over.
inline constexpr size_t kSensorFileCap = 256 * 1024;
inline constexpr uint32_t kNotPresent = 0xFFFFFF;
inline constexpr size_t kNameMax = 127; // the name records hold 128 bytes with the NUL

enum class Kind { Temperature, Voltage };

// Threshold and limit positions, in the order the file and the records use.
enum { UpperFatal, UpperWarning, LowerWarning, LowerFatal };
enum { UpperMax, UpperMin, LowerMax, LowerMin };

struct Sensor {
    Kind kind = Kind::Temperature;
    uint32_t number = 0; // unique among the sensors of its kind
    bool settable = false;
    uint32_t monitor = kNotPresent;       // 1, 0, or kNotPresent: cannot be monitored
    std::array<int32_t, 4> thresholds {}; // kNotPresent when absent
    std::array<int32_t, 4> limits {};
    std::string name;
    size_t line = 0;      // index into SensorFile::lines
    bool changed = false; // rewrite the line when the file is written
};

struct SensorFile {
    std::vector<std::string> lines;    // the file's lines, without their line ends
    std::vector<std::string> lineEnds; // each line's own end: "\n", "\r\n", or "" for a last line without one
    std::vector<Sensor> sensors;       // in file order
};

// Parses the file's text. On a malformed line: nullopt, and error names the
// line and the fault.
std::optional<SensorFile> parseSensorFile(std::string_view text, std::string &error);

// The sensor line as the stand-in writes it.
std::string formatSensor(const Sensor &sensor);

// The whole file, with the line of every changed sensor rewritten from its
// fields and every other line as it was read.
std::string formatSensorFile(const SensorFile &file);

// The thresholds of a settable sensor are acceptable: every present one within
// its limits, and the present ones strictly falling from upper fatal to lower
// fatal. Otherwise false and error says why.
bool thresholdsAcceptable(const Sensor &sensor, const std::array<int32_t, 4> &thresholds, std::string &error);

} // namespace ipmisim
