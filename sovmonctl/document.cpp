#include "sovmonctl/document.h"

#include "util/i18n.h"

#include <algorithm>

namespace monctl {

std::variant<std::vector<AreaEdits>, DocumentError> ParseDocument(std::string_view text,
                                                                  std::span<const std::string_view> offered)
{
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
        return DocumentError {"", _("the document is not JSON")};
    if (!document.is_object())
        return DocumentError {"", _("the document is not a JSON object of areas")};
    for (const auto &[name, keys] : document.items()) {
        if (std::find(AreaNames().begin(), AreaNames().end(), name) == AreaNames().end())
            return DocumentError {name, _("no such area")};
        if (std::find(offered.begin(), offered.end(), name) == offered.end())
            return DocumentError {name, _("this agent's console does not offer this area")};
        if (!keys.is_object())
            return DocumentError {name, _("expected a JSON object of keys")};
    }
    std::vector<AreaEdits> edits;
    for (std::string_view area : AreaNames()) {
        // An ordered object keeps every member written; the last one counts.
        const Json *last = nullptr;
        for (const auto &[name, keys] : document.items())
            if (name == area)
                last = &keys;
        if (last == nullptr)
            continue;
        AreaEdits e {area, {}};
        for (const auto &[key, value] : last->items())
            e.values.emplace_back(key, value);
        edits.push_back(std::move(e));
    }
    return edits;
}

Json ValueOfArgument(std::string_view text)
{
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return Json(std::string(text));
    return value;
}

} // namespace monctl
