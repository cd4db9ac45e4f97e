#include "support/case_folder.h"

#include "core/grid/added_blocks.h"
#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/dune_state.h"
#include "core/model/fatal_notice.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/stone_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/flow/vegetation.h"
#include "core/linsolve/equation_context.h"
#include "core/morphology/groundwater.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The program's capacities (F 65), kept for grids larger than a test's.
int programCells, programFaces, programPoints;
}  // namespace

void resetCaseState() {
    releaseCaseArrays();
    setCaseDefaults();
    // Test grids are small: arrays sized for the program's default capacities
    // (50,000 cells, 80,000 faces) are hundreds of allocations of half a
    // megabyte per test, which under AddressSanitizer each take their own
    // mapping and page faults (most of the sanitized tests' time). Tests start
    // with room for a few thousand cells; a grid builder raises it.
    programCells = MaxCeller;
    programFaces = MaxFlater;
    programPoints = MaxPoints;
    MaxCeller = TestCellCapacity;
    MaxFlater = TestFaceCapacity;
    MaxPoints = TestPointCapacity;
    std::memset(Title, 0, sizeof Title);
    StatusText.set("");
    ActivityText.set("");
    PauseFlag = 0;
    GridInMemory = 0;
    SlideBlockBuilt = 0;  // program-wide; each test is a program run of its own
    // Tests may share one process (the sanitized pass runs them in shards):
    // the clock and the surface flag start as a fresh program's.
    stimet = 0.0;
    Iter = 0;
    SurfaceUpdated = 0;
    // So do the residuals: the hooks of the pressure step wait for a settled
    // flow, and a growing residual an earlier test left held them off.
    std::fill(std::begin(MaxResidual), std::end(MaxResidual), 0.0);
    // The per-size balance sums are program-wide too: routines that book
    // into them (dredging, the inflow) must not leave a later test a balance.
    clearBalanceFractions();
    // A file an earlier test failed to write is no failure of this one.
    clearWriteFailures();
}

bool makeUnopenableName(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);  // the socket's file stays, and nothing listens on it
    return bound;
}

void resetProgramState() {
    resetCaseState();
    // Program-wide state, kept across resetCaseState within a test.
    resetSedimentInflowState();
    resetGroundwaterRun();
    resetDuneState();
    resetStoneState();
    resetVegetation();
    // The residual scales a flow set: a case whose inflow sets none must end
    // with its message, not run on an earlier case's scales.
    resetEquationContext();
    // The run does not clear this sum at its start: a test that moved the bed
    // through an outflow would leave it to the next.
    BedOutflowMoveDefect = 0;
}

void fitCapacities(int cells, int faces, int points) {
    // Arrays already made keep their sizes; the builder's checks catch a misfit.
    if (Cxvel || Px || Fcell1) return;
    if (cells <= MaxCeller && faces <= MaxFlater && points <= MaxPoints) return;
    MaxCeller = std::max({MaxCeller, programCells, cells});
    MaxFlater = std::max({MaxFlater, programFaces, faces});
    MaxPoints = std::max({MaxPoints, programPoints, points});
}

void feedDataSets(const std::string& text) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::rewind(f);
    readDataSets(f, -1);
    std::fclose(f);
}

namespace {

// A death test forked from the test process (GoogleTest's "fast" style)
// inherits the folder as it stands, with whatever earlier death tests' children
// left in it; a re-executed child (the "threadsafe" style) runs SetUp and the
// test's own code again and so starts from what the test alone wrote. Before
// each fork the folder is put back to that: what the last child changed, and
// the test has not written since, is undone. The parent still reads what the
// child left, as with a re-executed child. Other forks (none in the tests:
// kobru_run is spawned) would be taken for death tests.
struct FolderEntry {
    bool directory = false;
    std::string content;
    bool operator==(const FolderEntry& o) const { return directory == o.directory && content == o.content; }
};
using FolderState = std::map<std::string, FolderEntry>;  // by path relative to the folder

FolderState readFolder(const fs::path& root) {
    FolderState state;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        FolderEntry& entry = state[it->path().lexically_relative(root).string()];
        entry.directory = it->is_directory();
        if (entry.directory) continue;
        std::ifstream f(it->path(), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        entry.content = s.str();
    }
    return state;
}

// Makes the folder hold exactly `target`, given that it holds `current`.
void writeFolder(const fs::path& root, const FolderState& target, const FolderState& current) {
    std::error_code ec;
    for (auto it = current.rbegin(); it != current.rend(); ++it) {  // contents before their directory
        const auto t = target.find(it->first);
        if (t == target.end() || t->second.directory != it->second.directory) fs::remove_all(root / it->first, ec);
    }
    for (const auto& [path, entry] : target) {  // directories before their contents
        const auto c = current.find(path);
        if (c != current.end() && c->second == entry) continue;
        if (entry.directory) {
            fs::create_directories(root / path, ec);
        } else {
            std::ofstream f(root / path, std::ios::binary | std::ios::trunc);
            f << entry.content;
        }
    }
}

void saveFolder(const std::string& file, const FolderState& state) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    for (const auto& [path, entry] : state)
        f << (entry.directory ? 'd' : 'f') << ' ' << path.size() << ' ' << entry.content.size() << ' ' << path
          << entry.content;
}

bool loadFolder(const std::string& file, FolderState& state) {
    std::ifstream f(file, std::ios::binary);
    if (!f) return false;
    char kind;
    std::size_t pathSize, contentSize;
    while (f >> kind >> pathSize >> contentSize && f.get() == ' ') {
        std::string path(pathSize, '\0');
        FolderEntry entry;
        entry.directory = kind == 'd';
        entry.content.assign(contentSize, '\0');
        if (!f.read(path.data(), pathSize) || !f.read(entry.content.data(), contentSize)) return false;
        state[path] = std::move(entry);
    }
    return f.eof();
}

struct ForkedDeathTests {
    fs::path folder;       // the running test's folder; empty outside a CaseFolderTest
    std::string leftFile;  // where a child writes what it left, beside the folder
    bool forked = false;   // a child was forked in this test
    FolderState start;     // what that child started from
} forkedDeathTests;

void recordWhatTheChildLeft() {
    std::fflush(nullptr);
    saveFolder(forkedDeathTests.leftFile, readFolder(forkedDeathTests.folder));
}
FatalNotice testsOwnNotice = nullptr;  // a notice the test installed hears of the end too
void recordOnFatalEnd(int code, const char* reason) {
    recordWhatTheChildLeft();
    if (testsOwnNotice) testsOwnNotice(code, reason);
}

bool forkingDeathTests() {
    return !forkedDeathTests.folder.empty() && GTEST_FLAG_GET(death_test_style) == "fast";
}

void beforeFork() {
    if (!forkingDeathTests()) return;
    ForkedDeathTests& d = forkedDeathTests;
    FolderState current = readFolder(d.folder);
    if (d.forked) {
        // A child that ended without telling (a signal, or a notice of its
        // own in place of the fixture's) is taken to have left the folder as
        // it is now.
        FolderState left;
        if (!loadFolder(d.leftFile, left)) left = current;
        std::remove(d.leftFile.c_str());
        FolderState next;
        for (const FolderState* state : {&d.start, &current, &left}) {
            for (const auto& item : *state) {
                const std::string& path = item.first;
                const auto c = current.find(path), l = left.find(path), s = d.start.find(path);
                const bool leftByTheChild = (c == current.end()) ? l == left.end()
                                                                 : l != left.end() && l->second == c->second;
                if (!leftByTheChild) {
                    if (c != current.end()) next[path] = c->second;
                } else if (s != d.start.end()) {
                    next[path] = s->second;
                }
            }
        }
        // The directories of what is kept stay.
        for (auto it = next.begin(); it != next.end(); ++it)
            for (fs::path p = fs::path(it->first).parent_path(); !p.empty(); p = p.parent_path())
                next[p.string()].directory = true;
        writeFolder(d.folder, next, current);
        current = std::move(next);
    }
    d.start = std::move(current);
    d.forked = true;
}

void inForkedChild() {
    if (!forkingDeathTests()) return;
    testsOwnNotice = installedFatalNotice();
    setFatalNotice(recordOnFatalEnd);
    std::atexit(recordWhatTheChildLeft);
}

void watchForkedDeathTests(const std::string& folder) {
    static const bool registered = pthread_atfork(beforeFork, nullptr, inForkedChild) == 0;
    (void)registered;
    forkedDeathTests.folder = folder;
    forkedDeathTests.leftFile = folder + ".left";
    forkedDeathTests.forked = false;
    forkedDeathTests.start.clear();
    std::remove(forkedDeathTests.leftFile.c_str());
}

// Gives the owner every right on each folder at and below `path`: a test
// that stopped half-way (as an ordinary user) may have left one closed, and
// the next run could neither empty nor remove it.
void openForRemoval(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) openForRemoval(it->path());
}

}  // namespace

void CaseFolderTest::SetUp() {
    startDir_ = fs::current_path().string();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    folder_ = (fs::path(startDir_) / "casefolders" / name).string();
    // Empty the folder but keep it: a death test's child runs SetUp again
    // while the parent's working directory is this very folder.
    fs::create_directories(folder_);
    openForRemoval(folder_);
    for (const fs::directory_entry& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    watchForkedDeathTests(folder_);
    resetProgramState();
}

void CaseFolderTest::TearDown() {
    releaseCaseArrays();
    std::remove(forkedDeathTests.leftFile.c_str());
    forkedDeathTests.folder.clear();
    if (chdir(startDir_.c_str()) != 0) return;
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(folder_, ec);
}

void CaseFolderTest::writeFile(const std::string& name, const std::string& content) {
    std::ofstream f(name, std::ios::binary);
    f << content;
}

std::string CaseFolderTest::readFile(const std::string& name) const {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool CaseFolderTest::fileExists(const std::string& name) const { return fs::exists(name); }

void SubfolderRunTest::run(const std::string& name, const std::string& control, const std::string& koosurf) {
    resetCaseState();
    fs::create_directory(name);
    fs::current_path(name);
    std::ofstream("control") << control;
    std::ofstream("koosurf") << koosurf;
    initial();
    text_ = readFile("ravavu");
    fs::current_path("..");
}

void CaseFolderTest::readControl(const std::string& control) {
    writeFile("control", control);
    kread();
}

