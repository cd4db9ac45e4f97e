#include "fuzz/fuzz_case.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/fatal_notice.h"
#include "core/run/run_control.h"
#include "core/run/run_letters.h"
#include "support/case_folder.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fatal end of the program met by the input (a refused file, or letter X):
// the start-up run stops there, as the process would.
struct FatalEndReached {
    int code;
};

// The input being run, kept for the one way out the fuzzer cannot see.
const std::uint8_t* inputData = nullptr;
std::size_t inputSize = 0;
int fatalCode = NoFatalEnd;

// A fatal end met inside a parallel region ends the process, as it does in the
// program (an exception cannot leave the region; the windows end there too).
// The input is kept as "exit-<code>-<hash>" in the folder KOBRU_FUZZ_EXITS
// names, when it names one: the process ends without the fuzzer's report.
std::string exitsFolder;  // absolute; empty: none

void keepInputOfTheExit(int code) {
    if (exitsFolder.empty() || !inputData) return;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (std::size_t k = 0; k < inputSize; ++k) hash = (hash ^ inputData[k]) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "/exit-%d-%016llx", code, static_cast<unsigned long long>(hash));
    if (std::FILE* f = std::fopen((exitsFolder + name).c_str(), "wb")) {
        std::fwrite(inputData, 1, inputSize, f);
        std::fclose(f);
    }
}

void escapeFatal(int code, const char*) {
    if (omp_get_level() > 0) {
        std::fprintf(stderr, "fuzz case: fatal end %d inside a parallel region ends the process\n", code);
        keepInputOfTheExit(code);
        return;
    }
    throw FatalEndReached{code};
}

// Every run of an input is held to two outer iterations or time steps, as the
// frames' control files ask (K 1 2 1): a fuzzed control file may ask for
// any number (K 1, 40000 when it leaves K 1 out), and an input is the start
// of a case, not a run to its end (the sample channel on 130 levels, K 1
// 10000, ran its non-converging flow for minutes under the sanitizers).
// Held after the control file is read, before each run letter.
int letterOfTwoIterations(char letter) {
    if (Kint(1, 1) > 2) Kint(1, 1) = 2;
    return runLetter(letter);
}

// The team each input runs on (KOBRU_FUZZ_THREADS); 1: no F 206 is added.
int fuzzThreads = 1;

// The F 206 data set that sends a case with a team through the parallel
// assembly, after the frame's or the fuzzed control's own data sets.
std::string threadsDataSet() { return fuzzThreads > 1 ? "\nF 206 " + std::to_string(fuzzThreads) + "\n" : ""; }

std::string makeTheFlumeKoosurf() {
    std::string text;
    char line[96];
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 6; ++j) {
            std::snprintf(line, sizeof line, "%d %d %g %g 0 1\n", i, j, 10.0 * (i - 1), 2.0 * (j - 1));
            text += line;
        }
    return text;
}
const std::string flumeKoosurf = makeTheFlumeKoosurf();

void writeFile(const char* name, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) {
        std::perror(name);
        std::abort();
    }
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void writeFile(const char* name, const std::string& text) { writeFile(name, text.data(), text.size()); }

// The case folder of this process; the program reads and writes its files in
// the current folder, which is the case folder while an input runs (the
// fuzzer's own paths stay relative to where it was started).
std::string caseFolder;
fs::path startFolder;

// The descriptors open when the fuzzing began. A file of the case folder that
// a reader still holds when its fatal end unwinds it would stay open in the
// windows too, one more after every failed command: a fault of the reader,
// reported as a crash. (The fuzzer and the runtimes open pipes of their own.)
std::set<int> descriptorsAtStart;

std::set<int> openDescriptors() {
    std::set<int> fds;
    std::error_code ec;
    // The directory's own descriptor is among them while it is read.
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd", ec))
        fds.insert(std::atoi(e.path().filename().c_str()));
    return fds;
}

void requireNoDescriptorLeftOpen(int code) {
    std::string left;
    for (int fd : openDescriptors()) {
        if (descriptorsAtStart.count(fd)) continue;
        std::error_code ec;
        const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        if (ec) continue;  // the listing's own descriptor, closed since
        if (target.string().rfind(fs::canonical(caseFolder, ec).string() + "/", 0) != 0) continue;
        left += " " + std::to_string(fd) + " (" + target.string() + ")";
    }
    if (left.empty()) return;
    std::fprintf(stderr, "fuzz case: the fatal end %d left files open:%s\n", code, left.c_str());
    std::abort();
}

void enterFolder(const fs::path& folder) {
    if (chdir(folder.c_str()) != 0) {
        std::perror(folder.c_str());
        std::abort();
    }
}

// What an earlier input left (the log, result files) must not reach this one.
void emptyCaseFolder() {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) fs::remove_all(e.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One thread: the machine's cores go to parallel fuzzer processes, and a
    // control file asking for more threads must not change that. (An OpenMP
    // runtime that read its environment when the program was loaded takes it
    // from the caller: the campaign and the replay tests set it.)
    // KOBRU_FUZZ_THREADS asks for a team (at most 8): each input's case then
    // runs the parallel assembly on that many threads (F 206).
    if (const char* threads = std::getenv("KOBRU_FUZZ_THREADS"); threads && *threads)
        fuzzThreads = std::max(1, std::min(8, std::atoi(threads)));
    setenv("OMP_THREAD_LIMIT", std::to_string(fuzzThreads).c_str(), 1);
    omp_set_num_threads(fuzzThreads);
    // A case folder per process, under TMPDIR (a campaign's own folder) or in
    // memory where that can be had: the log is opened and closed for every line.
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp && *tmp ? fs::path(tmp) : fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::path("/tmp");
    caseFolder = (base / "kobru-fuzz-XXXXXX").string();
    if (!mkdtemp(caseFolder.data())) {
        std::perror("fuzz case folder");
        std::abort();
    }
    startFolder = fs::current_path();
    if (const char* exits = std::getenv("KOBRU_FUZZ_EXITS"); exits && *exits)
        exitsFolder = fs::absolute(exits).string();
    // The folder goes with the process (it must not pile up over a campaign).
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(caseFolder, ec);
    });
    setFatalEscape(escapeFatal);
    setRunLetterOperation(letterOfTwoIterations);
    descriptorsAtStart = openDescriptors();
    return 0;
}

int lastFatalCode() { return fatalCode; }

std::string lastLogLine() {
    std::FILE* f = std::fopen((fs::path(caseFolder) / "ravavu").c_str(), "rb");
    if (!f) return "(no log)";
    std::string text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, got);
    std::fclose(f);
    const bool ended = !text.empty() && text.back() == '\n';
    if (ended) text.pop_back();
    const std::size_t start = text.rfind('\n');
    std::string line = start == std::string::npos ? text : text.substr(start + 1);
    if (!ended) return line + " (no line end)";
    return line.empty() ? "(empty line)" : line;
}

int runFuzzCase(const FuzzFrame* frames, std::size_t count, const std::uint8_t* data, std::size_t size) {
    inputData = data;
    inputSize = size;
    std::size_t pick = 0;
    if (count > 1) {
        if (size == 0) return 0;
        pick = static_cast<std::uint8_t>(data[0] - '0') % count;
        ++data;
        --size;
    }
    const FuzzFrame& frame = frames[pick];
    const std::string fuzzed = frame.fuzzedFile;
    enterFolder(caseFolder);
    emptyCaseFolder();
    resetProgramState();
    if (fuzzed != "control") writeFile("control", frame.control + threadsDataSet());
    if (fuzzed != "koosurf") writeFile("koosurf", flumeKoosurf);
    if (fuzzed == "control" && fuzzThreads > 1) {
        std::string control(reinterpret_cast<const char*>(data), size);
        writeFile("control", control + threadsDataSet());
    } else {
        writeFile(fuzzed.c_str(), data, size);
    }
    fatalCode = NoFatalEnd;
    try {
        initial();
    } catch (const FatalEndReached& end) {
        fatalCode = end.code;
        requireNoDescriptorLeftOpen(end.code);
    }
    releaseCaseArrays();
    enterFolder(startFolder);
    return 0;
}
