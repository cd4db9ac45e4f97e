// End to end through the headless driver: the status a script sees at the end
// of a run tells the truth. Letter X ends with how the run stood (3 after a
// flow that did not converge); a file that cannot be written (a file-size
// limit, a full disk, the log itself on a full disk) gives its line, in the
// log or on stderr when the log cannot take it, and status 6; a restart whose
// input "compres" cannot be rewritten keeps that input; a folder the program
// cannot write to is said on stderr before anything is computed. The flume is
// 10 m x 1 m, 20 x 4 columns of 6 layers, rigid lid, 0.1 m3/s.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace run_end_status_test {

namespace {

namespace fs = std::filesystem;

constexpr int WriteFailed = 6;  // the README's status of a file that could not be written

FlumeShape smallFlume(int iterations) {
    FlumeShape s;
    s.length = 10.0;
    s.width = 1.0;
    s.columnsX = 20;
    s.columnsY = 4;
    s.layers = 6;
    s.slope = 0.001;
    s.discharge = 0.1;
    s.iterations = iterations;
    return s;
}

constexpr double Depth = 0.3;

// The flume's case files with the run letters and data sets given.
void writeFlume(const std::string& letters, const std::string& extra, int iterations) {
    const FlumeShape s = smallFlume(iterations);
    std::string control = flumeControl(s, Depth, "F 36 0\n" + extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 " + letters);
    std::ofstream("koosurf") << flumeKoosurf(s, [](double) { return Depth; });
    std::ofstream("control") << control;
}

std::string reason(int error) { return std::strerror(error); }

std::string tail(const std::string& text) { return text.substr(text.size() > 2500 ? text.size() - 2500 : 0); }

// The log as the run left it; nothing when it is a link (to /dev/full, which
// reads as endless zeros).
std::string runLog() { return fs::is_symlink("ravavu") ? "" : readFolderFile("ravavu"); }

class RunEndStatus : public CaseFolderTest {};

}  // namespace

TEST_F(RunEndStatus, EveryEndTellsHowTheRunWent) {
    const std::string tooLarge = reason(EFBIG), full = reason(ENOSPC);
    const struct {
        const char* name;
        const char* letters;
        const char* extra;
        int iterations;
        const char* fullLink;  // a file of the case linked to /dev/full, or nullptr
        long long sizeLimit;
        int status;
        std::string message;  // in the log, or in the driver's output when the log cannot take it
    } cases[] = {
        {"X after a flow that did not converge", "YWX", "", 5, nullptr, 0, 3, "Solution not converged after 5 iterations"},
        {"X after a converged flow", "YWX", "", 3000, nullptr, 0, 0, "Solution converged"},
        {"every file under a 4 KiB size limit", "YWE", "F 50 1\n", 3000, nullptr, 4096, WriteFailed,
         "Error writing file 'result.end': " + tooLarge},
        {"the result file on a full disk", "YW", "", 3000, "result.end", 0, WriteFailed,
         "Error writing file 'result.end': " + full},
        {"X after the result file was lost", "YWX", "", 3000, "result.end", 0, WriteFailed,
         "Error writing file 'result.end': " + full},
        {"the log on a full disk", "YW", "", 3000, "ravavu", 0, WriteFailed, "Error writing file 'ravavu': " + full},
        // The binary result is written in large blocks: the reason is the
        // failed write's, not what a later flush says.
        {"the binary result under a 4 KiB size limit", "YW", "F 48 15\n", 3000, nullptr, 4096, WriteFailed,
         "Error writing file 'resultb': " + tooLarge},
        {"the binary result on a full disk", "YW", "F 48 15\n", 3000, "resultb.writing", 0, WriteFailed,
         "Error writing file 'resultb': " + full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        writeFlume(c.letters, c.extra, c.iterations);
        if (c.fullLink) fs::create_symlink("/dev/full", c.fullLink);
        KobruRunConditions conditions;
        conditions.fileSizeLimit = c.sizeLimit;
        std::string output;
        EXPECT_EQ(runKobruRun(conditions, &output, 120), c.status) << output << tail(runLog());
        const std::string said = runLog() + output;
        // Once, in the log or in the driver's output when the log cannot
        // take it; a run that did not converge says why on stderr as well.
        EXPECT_EQ(occurrences(said, c.message), c.status == 3 ? 2 : 1) << c.message << "\n" << output << tail(runLog());
        if (c.status == 3) {
            EXPECT_TRUE(contains(output, c.message)) << c.message << "\n" << output;
        }
        if (c.sizeLimit > 0 && std::string(c.extra).find("F 50") != std::string::npos) {
            // The run went on to its end, naming each file it lost.
            EXPECT_TRUE(contains(said, "Solution converged")) << tail(said);
            EXPECT_TRUE(contains(said, "Error writing file 'compres': " + tooLarge)) << tail(said);
        }
    }
}

// A sediment restart that rewrites its own input "compres" (letters O and E)
// under a file-size limit the new file does not fit: the run ends with the
// write status and the input is byte for byte what it was; without the
// limit the same restart replaces it.
TEST_F(RunEndStatus, RestartThatCannotRewriteItsInputKeepsIt) {
    writeFlume("YW", "", 3000);
    ASSERT_EQ(runKobruRun(), 0) << tail(log());
    fs::copy_file("result.end", "result");
    const int cells = 20 * 4 * 6;
    std::string input;
    for (int c = 1; c <= cells; ++c) input += "1.500000e+00 \n";
    writeFile("compres", input);

    const std::string sediment = "F 50 1\nF 33 5 3\nS 1 0.0003 0.04\nN 0 1 1.0\nF 222 0\nF 26 0.5\nF 37 2\n";
    writeFlume("YROSE", sediment, 2);
    KobruRunConditions limited;
    limited.fileSizeLimit = 4096;
    ASSERT_GT(input.size(), 4096u);
    std::string output;
    EXPECT_EQ(runKobruRun(limited, &output, 120), WriteFailed) << output << tail(log());
    EXPECT_TRUE(contains(log() + output, "Error writing file 'compres': " + reason(EFBIG))) << output << tail(log());
    EXPECT_EQ(readFile("compres"), input);
    EXPECT_FALSE(fileExists("compres.writing"));

    EXPECT_EQ(runKobruRun(&output, 120), 0) << output << tail(log());
    const std::string written = readFile("compres");
    EXPECT_NE(written, input);
    int lines = 0;
    for (char ch : written) lines += ch == '\n';
    EXPECT_EQ(lines, cells);
}

// A case folder the program cannot write to: the message on stderr names the
// folder, the status is the write status, and no file appears. Root writes
// into a read-only folder, so a test run as root starts the driver as the
// unprivileged user nobody.
TEST_F(RunEndStatus, FolderThatCannotBeWrittenIsSaidBeforeAnyComputation) {
    writeFlume("YW", "", 3000);
    KobruRunConditions conditions;
    std::optional<FolderNobodyReaches> place;
    if (geteuid() == 0) {
        if (setprivPath().empty()) GTEST_SKIP() << "running as root without setpriv: no folder is read-only to root";
        conditions.unprivileged = true;
        place.emplace();
        if (!place->reason.empty()) GTEST_SKIP() << place->reason;
    }
    const std::string folder = fs::current_path().string();
    ASSERT_EQ(chmod(".", 0555), 0);
    if (!conditions.unprivileged && access(".", W_OK) == 0) {
        chmod(".", 0755);
        GTEST_SKIP() << "this user writes into a read-only folder";
    }
    std::string output;
    const int status = runKobruRun(conditions, &output, 120);
    chmod(".", 0755);
    EXPECT_EQ(status, WriteFailed) << output;
    EXPECT_TRUE(contains(output, "Error: cannot write in the case folder '" + folder + "': " + reason(EACCES)))
        << output;
    EXPECT_FALSE(fileExists("ravavu"));
    EXPECT_FALSE(contains(output, "Solution")) << output;
}

}  // namespace run_end_status_test
}  // namespace
