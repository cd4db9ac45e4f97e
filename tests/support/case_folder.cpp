#include "support/case_folder.h"

#include "core/grid/added_blocks.h"
#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/dune_state.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/stone_state.h"
#include "core/morphology/groundwater.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

void resetCaseState() {
    releaseCaseArrays();
    setCaseDefaults();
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
    // The per-size balance sums are program-wide too: routines that book
    // into them (dredging, the inflow) must not leave a later test a balance.
    clearBalanceFractions();
}

void feedDataSets(const std::string& text) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::rewind(f);
    readDataSets(f, -1);
    std::fclose(f);
}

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
    for (const fs::directory_entry& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    resetCaseState();
    // Program-wide state, kept across resetCaseState within a test.
    resetSedimentInflowState();
    resetGroundwaterRun();
    resetDuneState();
    resetStoneState();
    // The run does not clear this sum at its start: a test that moved the bed
    // through an outflow would leave it to the next.
    BedOutflowMoveDefect = 0;
}

void CaseFolderTest::TearDown() {
    releaseCaseArrays();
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

void CaseFolderTest::readControl(const std::string& control) {
    writeFile("control", control);
    kread();
}

