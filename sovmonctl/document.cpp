#include "sovmonctl/document.h"

#include "sovmonctl/json_text.h"
#include "util/i18n.h"

#include <algorithm>

namespace monctl {

namespace {

DocumentError ErrorOf(const JsonError &error)
{
    if (error.line == 0)
        return {error.path, error.text};
    // The reader's own words for what it found stay as it gives them.
    return {"", i18n::Filled(_("the document is not JSON: line %s, column %s: %s"),
                             {std::to_string(error.line), std::to_string(error.column), error.text})};
}

} // namespace

std::variant<std::vector<AreaEdits>, DocumentError> ParseDocument(std::string_view text,
                                                                  std::span<const std::string_view> offered)
{
    auto read = ReadJson(text);
    if (auto *error = std::get_if<JsonError>(&read))
        return ErrorOf(*error);
    Json &document = std::get<Json>(read);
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
    // Each area is there once (the reader refuses a key given twice); its
    // values are moved out, never copied.
    std::vector<AreaEdits> edits;
    for (std::string_view area : AreaNames()) {
        auto &areas = document.get_ref<Json::object_t &>();
        auto found = std::find_if(areas.begin(), areas.end(), [&](const auto &member) { return member.first == area; });
        if (found == areas.end())
            continue;
        AreaEdits e {area, {}};
        auto &members = found->second.get_ref<Json::object_t &>();
        e.values.reserve(members.size());
        for (auto &member : members)
            e.values.emplace_back(member.first, std::move(member.second));
        members.clear();
        edits.push_back(std::move(e));
    }
    return edits;
}

std::variant<Json, DocumentError> ValueOfArgument(std::string_view text)
{
    auto read = ReadJson(text);
    if (auto *value = std::get_if<Json>(&read))
        return std::move(*value);
    const JsonError &error = std::get<JsonError>(read);
    // Text that is not JSON is the text itself; JSON that holds what no
    // value may (a NUL) is refused, never taken as its letters.
    if (error.line != 0)
        return Json(std::string(text));
    return DocumentError {error.path, error.text};
}

} // namespace monctl
