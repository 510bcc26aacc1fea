#include "sovmonctl/schema.h"

#include "sovmonctl/json_text.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>

namespace monctl {

namespace {

using settings::keys::Info;
using settings::keys::Instances;
using settings::keys::Kind;

std::string Trimmed(std::string text)
{
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == ':' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && blank(static_cast<unsigned char>(text[first])))
        ++first;
    return text.substr(first);
}

// A regular expression that matches the text as it is.
std::string Escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// What an instance's name looks like in a key.
std::string InstancePattern(Instances instances)
{
    switch (instances) {
    case Instances::kCpuRow:
        return "(total|cpu[1-9][0-9]*)";
    case Instances::kFileSystem:
        return "/.*";
    case Instances::kDevice:
    case Instances::kSensor:
    case Instances::kNone:
        break;
    }
    return ".+";
}

Json KeySchema(const Context &c, const Info &info)
{
    Json out = Json::object();
    auto text = [&](const char *id) { return Trimmed(c.text(id)); };
    switch (info.kind) {
    case Kind::kInteger:
        out["type"] = info.nullable ? Json::array({"integer", "null"}) : Json("integer");
        if (!info.numbers.empty()) {
            Json numbers = Json::array();
            for (int32_t n : info.numbers)
                numbers.push_back(n);
            out["enum"] = numbers;
        } else if (info.min != 0 || info.max != 0) {
            // The console's range; the document may still carry a value out
            // of it, which a check refuses with the console's message.
            out["x-sov-minimum"] = info.min;
            out["x-sov-maximum"] = info.max;
        }
        out["minimum"] = std::numeric_limits<int32_t>::min();
        out["maximum"] = std::numeric_limits<int32_t>::max();
        break;
    case Kind::kBoolean:
        out["type"] = "boolean";
        break;
    case Kind::kChoice: {
        Json words = Json::array();
        for (const char *w : info.words)
            words.push_back(w);
        out["enum"] = words;
        if (!info.wordLabels.empty()) {
            Json labels = Json::object();
            for (size_t i = 0; i < info.words.size() && i < info.wordLabels.size(); ++i)
                labels[info.words[i]] = text(info.wordLabels[i]);
            out["x-sov-word-labels"] = labels;
        }
        break;
    }
    case Kind::kText:
    case Kind::kSecret:
        out["type"] = "string";
        out["x-sov-max-bytes"] = info.bytes;
        break;
    }
    if (info.kind == Kind::kSecret) {
        out["writeOnly"] = true;
        out["x-sov-secret"] = true;
    }
    if (info.label != nullptr) {
        out["title"] = text(info.label);
        out["x-sov-label"] = info.label;
    }
    if (info.qualifier != nullptr) {
        out["x-sov-qualifier"] = text(info.qualifier);
        out["x-sov-qualifier-label"] = info.qualifier;
    }
    if (info.derived != nullptr)
        out["x-sov-derived"] = info.derived;
    return out;
}

const char *InstanceKind(Instances instances)
{
    switch (instances) {
    case Instances::kCpuRow:
        return "cpu";
    case Instances::kDevice:
        return "device";
    case Instances::kFileSystem:
        return "filesystem";
    case Instances::kSensor:
        return "sensor";
    case Instances::kNone:
        break;
    }
    return "none";
}

} // namespace

Json SchemaOf(const Context &c)
{
    Json areas = Json::object();
    for (const AreaKeys &a : KeyListings()) {
        if (std::find(c.offered.begin(), c.offered.end(), a.area) == c.offered.end())
            continue;
        Json area = {{"type", "object"}, {"additionalProperties", false}};
        Json properties = Json::object();
        for (const Info &k : a.keys.keys)
            properties[std::string(k.name)] = KeySchema(c, k);
        area["properties"] = properties;
        if (!a.keys.fields.empty()) {
            Json patterns = Json::object();
            const std::string row = "^" + Escaped(a.keys.group.prefix) + InstancePattern(a.keys.group.instances);
            for (const Info &f : a.keys.fields)
                patterns[row + "\\." + Escaped(f.name) + "$"] = KeySchema(c, f);
            area["patternProperties"] = patterns;
            area["x-sov-instances"] = {{"kind", InstanceKind(a.keys.group.instances)},
                                       {"prefix", a.keys.group.prefix},
                                       {"name", a.keys.group.shape}};
        }
        areas[std::string(a.area)] = area;
    }
    return {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
            {"title", "HostWarden monitoring settings"},
            {"type", "object"},
            {"additionalProperties", false},
            {"properties", areas}};
}

int Schema(const Context &c)
{
    // Labels in the locale's character set (EUC-JP, say) are written as
    // texts of any bytes are.
    c.out << WriteJson(SchemaOf(c), 2) << '\n';
    c.out.flush();
    return c.out ? kDone : kAgent;
}

} // namespace monctl
