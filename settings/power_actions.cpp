#include "settings/power_actions.h"

namespace settings::power {

ActionRows RowsOfAction(LONG action, int (*translate)(LONG *, LONG *, LONG))
{
    ActionRows rows;
    if (translate(&rows.when, &rows.after, action) == 0)
        return kFallbackRows;
    return rows;
}

std::optional<Message> OutOfRange(const Bounds &bounds, long value)
{
    if (value >= bounds.lower && value <= bounds.upper)
        return std::nullopt;
    return Range(bounds.titleId, bounds.textId, bounds.lower, bounds.upper, bounds.bufferSize);
}

bool Refused(const std::optional<Message> &refusal, const Notifier &notify)
{
    if (refusal)
        notify(*refusal);
    return refusal.has_value();
}

Message WriteFailed(const char *titleId, const char *text)
{
    Message m;
    m.titleId = titleId;
    m.fixedText = text;
    return m;
}

std::vector<std::string> ChangedKeys(bool monitor, bool timeout, std::optional<bool> interval, ActionRows was,
                                     ActionRows now)
{
    std::vector<std::string> out;
    if (monitor)
        out.emplace_back("monitor");
    if (timeout)
        out.emplace_back("timeout");
    if (interval.value_or(false))
        out.emplace_back("interval");
    if (was.when != now.when)
        out.emplace_back("at_timeout");
    if (was.after != now.after)
        out.emplace_back("then");
    return out;
}

} // namespace settings::power
