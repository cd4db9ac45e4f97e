#include "core/model/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {
// The files a writer of this program leaves in place of name, with what they hold.
struct Sibling {
    const char* suffix;
    const char* holds;
};
constexpr Sibling Siblings[] = {
    {".dry", "the grid saved with dry columns, for display only, not a start for a run"},
    {".dbg", "the grid saved for debugging (F 257)"},
    {".end", "the results at the end of the last run"},
    {".0", "the first numbered copy"},
};
}  // namespace

std::string whyNotRead(const std::string& name) {
    std::error_code ec;
    std::string text;
    if (std::filesystem::exists(name, ec)) {
        // There, but not readable: say why, as the system does.
        std::FILE* f = std::fopen(name.c_str(), "r");
        const int error = f ? 0 : errno;
        if (f) std::fclose(f);
        return "'" + name + "' cannot be opened: " + (error ? std::strerror(error) : "unknown reason");
    }
    text = "there is no file '" + name + "' in the case folder";
    for (const Sibling& s : Siblings) {
        const std::string other = name + s.suffix;
        if (std::filesystem::is_regular_file(other, ec))
            text += "; '" + other + "' is there (" + s.holds + "): copy it to '" + name + "' to read it";
    }
    return text;
}
