#include "sovmonctl/facts.h"

#include "settings/filesystems.h"
#include "sovmonctl/json_text.h"
#include "util/i18n.h"
#include "util/printable.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sys/statvfs.h>
#include <variant>

namespace monctl {

std::optional<FileSystemFacts> MeasureFileSystem(const std::string &path)
{
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0)
        return std::nullopt;
    // The block size the settings measure a file system's size with.
    const uint64_t block = fs.f_frsize != 0 ? static_cast<uint64_t>(fs.f_frsize) : static_cast<uint64_t>(fs.f_bsize);
    const uint64_t blocks = static_cast<uint64_t>(fs.f_blocks);
    const uint64_t free = std::min(static_cast<uint64_t>(fs.f_bfree), blocks);
    FileSystemFacts facts;
    facts.path = path;
    facts.sizeBytes = blocks * block;
    facts.usedBytes = (blocks - free) * block;
    facts.sizeUnits = settings::filesystems::FsSizeUnits(blocks, block);
    return facts;
}

int Facts(const Context &context, bool json)
{
    using Json = nlohmann::ordered_json;
    const bool offered =
        std::find(context.offered.begin(), context.offered.end(), "filesystems") != context.offered.end();
    std::vector<FileSystemFacts> all;
    if (offered) {
        auto loaded = settings::filesystems::Load();
        if (const auto *refusal = std::get_if<settings::Message>(&loaded)) {
            context.err << "sovmonctl: filesystems: " << settings::MessageText(*refusal, context.text) << "\n";
            return kAgent;
        }
        for (const auto &f : std::get<settings::filesystems::Values>(loaded).list) {
            auto facts = MeasureFileSystem(f.path);
            if (!facts) {
                context.err << "sovmonctl: filesystems: "
                            << i18n::Filled(_("%s: cannot be measured"), {printable::Escaped(f.path)}) << "\n";
                return kAgent;
            }
            all.push_back(*facts);
        }
    }
    if (!json) {
        if (offered)
            context.out << "filesystems\n";
        for (const auto &f : all)
            context.out << "  " << printable::Escaped(f.path) << "  size " << f.sizeBytes << "  used " << f.usedBytes
                        << "\n";
        return kDone;
    }
    Json document = Json::object();
    if (offered) {
        Json list = Json::array();
        for (const auto &f : all)
            list.push_back({{"path", f.path},
                            {"size_bytes", f.sizeBytes},
                            {"used_bytes", f.usedBytes},
                            {"size_units", f.sizeUnits}});
        document["filesystems"] = std::move(list);
    }
    // A mount path of any bytes is written as texts of any bytes are.
    context.out << WriteJson(document, 2) << "\n";
    return kDone;
}

} // namespace monctl
