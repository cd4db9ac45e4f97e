// Damaged case files run as a user runs them, through kobru_run in a scratch
// folder: each must end with its own log line and exit status, never with a
// crash or a run that reports success; the reason of a refused case is the
// log's last line. The cases are the folders of
// tests/regressions (see its README); valid edge cases there must end with 0,
// and no case with a status above 128.
#include "support/case_folder.h"
#include "support/kobru_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(KOBRU_REGRESSION_DIR, ec))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DamagedCase : public CaseFolderTest, public ::testing::WithParamInterface<std::string> {};

}  // namespace

TEST_P(DamagedCase, EndsWithItsLogLineAndExitStatus) {
    const fs::path source = fs::path(KOBRU_REGRESSION_DIR) / GetParam();
    for (const fs::directory_entry& e : fs::directory_iterator(source))
        if (e.path().filename() != "expected") fs::copy_file(e.path(), e.path().filename());

    std::ifstream in(source / "expected", std::ios::binary);
    int wantStatus = -1;
    in >> wantStatus;
    in.get();  // the line end after the status
    std::stringstream rest;
    rest << in.rdbuf();
    const std::string wantLog = rest.str();

    std::string output;
    const int status = runKobruRun(&output);
    ASSERT_NE(status, -1000) << "kobru_run did not exit normally (signal), output:\n" << output;
    const std::string text = log();
    EXPECT_EQ(status, wantStatus) << output << "\nlog:\n" << text;
    // A shell or a batch queue reads a status above 128 as a killed process.
    EXPECT_LE(status, 128) << output;
    EXPECT_NE(text.find(wantLog), std::string::npos) << "expected in the log:\n" << wantLog << "\nlog:\n" << text;
    // A run that fails must not report that it finished, and its reason is
    // the log's last line (nothing after it, not even a blank line), as the
    // expected text's last line gives it.
    if (wantStatus != 0) {
        EXPECT_EQ(output.find("Initial run finished"), std::string::npos) << output;
        ASSERT_TRUE(!text.empty() && text.back() == '\n') << text;
        const std::string logLast = text.substr(text.rfind('\n', text.size() - 2) + 1);
        std::string want = wantLog;
        while (!want.empty() && want.back() == '\n') want.pop_back();
        const std::string wantLast = want.substr(want.rfind('\n') == std::string::npos ? 0 : want.rfind('\n') + 1);
        EXPECT_NE(logLast.find(wantLast), std::string::npos) << "the log's last line: " << logLast;
        // A refused file (the control file's status 1, another file's 21 and
        // above) is said on stderr too, where a script shows it.
        if (wantStatus == 1 || wantStatus >= 21) {
            EXPECT_NE(output.find(wantLast), std::string::npos) << "stderr and stdout:\n" << output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Regressions, DamagedCase, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
