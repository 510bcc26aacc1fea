#include "standin/base/settings_file.h"

#include "standin/base/text.h"
#include "standin/base/tree.h"

namespace standin {

std::optional<AreaLock> SettingsFile::take(Access access) const
{
    return lockFileArea(treePath(lock), treePath(file), access, [this](const std::string &message, bool failed) {
        if (failed)
            log.sysfail(__LINE__, message);
        else
            log.info(__LINE__, message);
    });
}

bool SettingsFile::read(std::optional<std::string> &text) const
{
    ReadResult got = readBounded(treePath(file), cap);
    if (got.error == ReadError::Missing) {
        text.reset();
        return true;
    }
    if (!got.text) {
        log.config(__LINE__, std::string("cannot read ") + file + ": " + got.reason());
        return false;
    }
    if (const char *why = framingProblem(framing(*got.text, format))) {
        log.config(__LINE__, std::string(file) + ": " + why);
        return false;
    }
    text = std::move(got.text);
    return true;
}

bool SettingsFile::write(const AreaLock &held, std::string_view body) const
{
    const FileWrite whole {treePath(file), framed(format, body)};
    if (!makeDirs(directoryOf(whole.path)) || !held.writeRecord(std::span(&whole, 1))) {
        log.sysfail(__LINE__, std::string("cannot write ") + file);
        return false;
    }
    return true;
}

bool SettingsFile::parseLines(const std::function<std::string(std::string_view line)> &parse) const
{
    std::optional<std::string> text;
    if (!read(text))
        return false;
    if (!text)
        return true;
    for (const Line &line : splitLines(*text)) {
        if (isCommentOrEmpty(line.text))
            continue;
        if (const std::string why = parse(line.text); !why.empty()) {
            log.config(__LINE__, std::string(file) + " line " + std::to_string(line.number) + ": " + why);
            return false;
        }
    }
    return true;
}

bool SettingsFile::parseShared(const std::function<std::string(std::string_view line)> &parse) const
{
    const std::optional<AreaLock> held = take(Access::Shared);
    return held && parseLines(parse);
}

} // namespace standin
