// A directory of locales generated for one test, for LOCPATH, removed at the
// end: locales in character sets the machine has none of are made there,
// never in the host's locale archive.
#pragma once

#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sovtest {

class PrivateLocales {
public:
    PrivateLocales() : dir_(makeScratchDir("sov-locales")) {}
    ~PrivateLocales()
    {
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    PrivateLocales(const PrivateLocales &) = delete;
    PrivateLocales &operator=(const PrivateLocales &) = delete;

    // Generates the locale name ("ja_JP.eucJP") from the system's locale
    // sources (package locales): language source and character set
    // ("ja_JP", "EUC-JP"). True when it is there afterwards.
    bool add(const std::string &name, const std::string &source, const std::string &charset) const
    {
        const std::string cmd =
            "localedef -c -i " + source + " -f " + charset + " " + dir_ + "/" + name + " >/dev/null 2>&1";
        // Its result is what the locale directory holds afterwards.
        [[maybe_unused]] int status = std::system(cmd.c_str());
        return std::filesystem::exists(dir_ + "/" + name + "/LC_CTYPE");
    }
    bool addEucJp() const { return add("ja_JP.eucJP", "ja_JP", "EUC-JP"); }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

} // namespace sovtest
