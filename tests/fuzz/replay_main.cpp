// Replays kept fuzz inputs through a target's entry, in the normal build: each
// argument is an input file or a folder of them (searched recursively; README
// files are skipped). A fault shows as the sanitizers' report or a crash of
// this process; a fatal end met in a parallel region ends it with the
// program's code. A refused input whose process would end with a status above
// 128 (which a shell reads as a signal) fails the replay. Prints how many
// inputs ran, and the exit codes of their fatal ends with their statuses.
#include "fuzz/fuzz_case.h"

#include "core/model/exit_status.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// No leak check at the end: a refused file's fatal end is unwound past what
// the program would have freed (it ends there), so every refused input would
// count. (The sanitized test pass checks the rest of this program as usual.)
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {
bool isInput(const fs::path& p) { return fs::is_regular_file(p) && p.filename() != "README.md"; }
}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int a = 1; a < argc; ++a) {
        const fs::path arg = fs::absolute(argv[a]);
        if (fs::is_directory(arg)) {
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(arg))
                if (isInput(e.path())) inputs.push_back(e.path());
        } else if (isInput(arg)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[a]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    LLVMFuzzerInitialize(&argc, &argv);
    std::map<int, int> codes;  // exit code of the fatal end -> inputs
    int aboveSignalLine = 0;
    for (const fs::path& p : inputs) {
        std::ifstream f(p, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s\n", p.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (lastFatalCode() == NoFatalEnd) continue;
        const int status = processStatus(lastFatalCode());
        // Each refusal with the last line of its log, which should be its reason.
        std::fprintf(stderr, "  fatal end %d (status %d), the log's last line: %s\n", lastFatalCode(), status,
                     lastLogLine().c_str());
        ++codes[lastFatalCode()];
        if (status > 128) {
            std::fprintf(stderr, "%s: exit code %d ends with status %d, above 128\n", p.c_str(), lastFatalCode(),
                         status);
            ++aboveSignalLine;
        }
    }
    std::printf("%zu inputs replayed; fatal ends (code -> status, inputs):", inputs.size());
    for (const auto& [code, count] : codes) std::printf(" %d->%d x%d", code, processStatus(code), count);
    std::printf("\n");
    return aboveSignalLine > 0 ? 1 : 0;
}
