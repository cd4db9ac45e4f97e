#include "core/model/input_file.h"

#include "core/model/log.h"

#include <sys/stat.h>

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

namespace {
bool isFolder(std::FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}

// A CR that no LF follows, anywhere in the file; the file is left at its start.
bool bareCarriageReturn(std::FILE* f) {
    char block[1 << 16];
    bool crBefore = false;  // the last byte of the block before was a CR
    bool found = false;
    for (std::size_t got; !found && (got = std::fread(block, 1, sizeof block, f)) > 0;) {
        if (crBefore && block[0] != '\n') found = true;
        for (std::size_t k = 0; k + 1 < got && !found; ++k)
            if (block[k] == '\r' && block[k + 1] != '\n') found = true;
        crBefore = block[got - 1] == '\r';
    }
    std::rewind(f);
    return found;
}

// A copy of the file with every bare CR turned into LF (CR LF kept), at its
// start; the file itself when no copy can be made.
InputFile withLineFeeds(InputFile file) {
    InputFile copy(std::tmpfile());
    if (!copy) return file;
    std::FILE* in = file.get();
    std::FILE* out = copy.get();
    int c = std::getc(in);
    while (c != EOF) {
        const int next = std::getc(in);
        std::putc(c == '\r' && next != '\n' && next != EOF ? '\n' : c, out);
        c = next;
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::rewind(in);
        return file;
    }
    std::rewind(out);
    return copy;
}

void passByteOrderMark(std::FILE* f) {
    static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
    for (unsigned char m : mark)
        if (std::getc(f) != m) {
            std::rewind(f);
            return;
        }
}
}  // namespace

InputFile openCaseFile(const char* name, CaseFileKind& kind) {
    InputFile file = openInputFile(name);
    if (!file) {
        kind = CaseFileKind::Missing;
        return file;
    }
    if (isFolder(file.get())) {
        kind = CaseFileKind::Folder;
        return InputFile();
    }
    kind = CaseFileKind::File;
    if (bareCarriageReturn(file.get())) file = withLineFeeds(std::move(file));
    passByteOrderMark(file.get());
    return file;
}

InputFile openCaseFile(const char* name, int refusalCode) {
    CaseFileKind kind;
    InputFile file = openCaseFile(name, kind);
    if (kind == CaseFileKind::Folder)
        fatalLog(refusalCode,
                 "Error: '%s' in the case folder is a folder, not a file: the case reads its %s from a file of that "
                 "name\n",
                 name, name);
    return file;
}
