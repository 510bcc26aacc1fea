#include "settings/power_actions.h"

namespace settings::power {

ActionRows RowsOfAction(LONG action)
{
    ActionRows rows;
    if (GetTimeoutAct(&rows.when, &rows.after, action) == 0)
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
    // textId stays empty, which is what makes MessageText show this text without a catalogue
    // lookup.
    m.fixedText = text;
    return m;
}

} // namespace settings::power
