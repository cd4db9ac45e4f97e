// The README's exit table, row by row, end to end: each row's case run as a
// user runs it (kobru_run in a case folder; the grid editor's nested-block
// import, which only the windows start, in a child process) must end with the
// row's status and its log line. Also the cases a batch queue must not
// misread: letter U with its grid file missing or damaged (2, as any start-up
// run that ended early), every "Error in control file" (1), the program's own
// negative codes (20 + n, never a status a shell takes for a signal), and
// data-set numbers no row reads (one warning line each, the run goes on).
// The case is a 5 m x 1 m rigid-lid flume of 10 x 2 columns.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include "core/grid/koosurf.h"
#include "core/model/exit_status.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {
namespace exit_table_test {

namespace {

namespace fs = std::filesystem;

FlumeShape tinyFlume() {
    FlumeShape s;
    s.length = 5.0;
    s.width = 1.0;
    s.columnsX = 10;
    s.columnsY = 2;
    s.layers = 4;
    s.slope = 0.001;
    s.discharge = 0.05;
    s.iterations = 2000;
    return s;
}

constexpr double Depth = 0.3;

// The flume's control file with the run letters and the data sets given.
std::string control(const std::string& letters, const std::string& extra) {
    std::string text = flumeControl(tinyFlume(), Depth, "F 36 0\n" + extra);
    text.replace(text.find("F 2 YW"), 6, "F 2 " + letters);
    return text;
}

// One data set appended as the control file's last line, and the warning
// that names it with that line.
struct Appended {
    std::string control, warning;
};
Appended withUnknown(const std::string& letter, const std::string& dataSet) {
    Appended a;
    a.control = control("YW", "");
    const long line = static_cast<long>(std::count(a.control.begin(), a.control.end(), '\n')) + 1;
    a.control += letter + " " + dataSet + "\n";
    a.warning = "Warning: data set " + letter + " " + dataSet.substr(0, dataSet.find(' ')) + " on line " +
                std::to_string(line) + " is not used by this program\n";
    return a;
}

enum class Run { KobruRun, NestedImport };

struct Row {
    const char* name;
    std::string control;
    std::string file, content;  // one more case file ("" none)
    const char* fullLink;       // a file of the case linked to /dev/full, or nullptr
    int status;
    std::string line;  // in the log
    Run run = Run::KobruRun;
};

std::string tail(const std::string& text) { return text.substr(text.size() > 2500 ? text.size() - 2500 : 0); }

class ExitTable : public CaseFolderTest {};

}  // namespace

TEST_F(ExitTable, EveryRowEndsWithItsStatusAndLogLine) {
    const std::string highLevel = flumeKoosurf(tinyFlume(), [](double x) { return x > 1.9 && x < 2.1 ? 20000.0 : Depth; });
    const Appended unknownF = withUnknown("F", "999 1 2 3"), unknownG = withUnknown("G", "99 1"),
                   unknownK = withUnknown("K", "77 5");
    const Row rows[] = {
        {"converged", control("YW", ""), "", "", nullptr, 0, "Solution converged"},
        {"grid only, no flow", control("Y", ""), "", "", nullptr, 0, "Have read koosurf file"},
        {"unknown F number", unknownF.control, "", "", nullptr, 0, unknownF.warning},
        {"unknown G number", unknownG.control, "", "", nullptr, 0, unknownG.warning},
        {"unknown K number", unknownK.control, "", "", nullptr, 0, unknownK.warning},
        {"data set rejected by the reader", control("YW", "K 1 100 iterations\n"), "", "", nullptr, InputErrorExit,
         "Error for K 1"},
        {"a value with a letter in it (read as 1 before)", control("YW", "K 1 1O0 100\n"), "", "", nullptr,
         InputErrorExit, ": K 1 1O0 100\nError for K 1 in control\n"},
        {"letter X alone (was 0)", control("X", ""), "", "", nullptr, EndedEarlyExit,
         "No run letter in F 2 computes anything (T does nothing, X ends the program): nothing is computed\n"},
        {"letter T alone (was 0)", control("TT", ""), "", "", nullptr, EndedEarlyExit,
         "No run letter in F 2 computes anything (T does nothing, X ends the program): nothing is computed\n"},
        {"refused combination (was 0)", control("YW", "F 493 5\n"), "", "", nullptr, InputErrorExit,
         "Error in control file: F 493 5 is only used with F 488 > 0\n"},
        {"F 37 without F 64 (was 255)", control("YW", "F 37 1\nF 64 0\n"), "", "", nullptr, InputErrorExit,
         "Error in control file: When the F 37 data set is used, the F 64 data set must also be given\n"},
        {"refined block with a moving surface (was 255)", control("YW", "F 64 0\nF 130 4 5 2 2\nF 36 50\n"), "", "",
         nullptr, InputErrorExit, "Error in control file: the refined block of F 130 cannot be used with a moving"},
        {"letter W with F 37 (was 251)", control("YW", "F 37 1\nS 1 0.0005 0.06\nN 0 1 1.0\n"), "", "", nullptr,
         InputErrorExit, "Error in control file. The F 37 data set should not be used\n"},
        {"sediment run without a time step (was 249)", control("YS", "F 37 1\nS 1 0.0005 0.06\nN 0 1 1.0\n"), "", "",
         nullptr, InputErrorExit, "Error in control file. To do a transient sediment computation you have\n"},
        {"F 64 that names no algorithm", control("YW", "F 64 20\n"), "", "", nullptr, InputErrorExit,
         "Error in control file: F 64 20 names no vertical grid algorithm"},
        {"F 64 34", control("YW", "F 64 34\n"), "", "", nullptr, InputErrorExit,
         "Error in control file: F 64 34 names no vertical grid algorithm"},
        {"letter U, unstruc missing", control("UWX", ""), "", "", nullptr, EndedEarlyExit,
         "Error: can not open 'unstruc' file\n"},
        {"letter U, unstruc damaged", control("UWX", ""), "unstruc", "2 1 1\nnot a grid\n", nullptr, EndedEarlyExit,
         "Error reading the unstruc file at line"},
        {"not converged", control("YW", "K 1 5 50\n"), "", "", nullptr, NotConvergedExit,
         "Solution not converged after 5 iterations"},
        {"diverged", control("YW", "F 301 1e-9\n"), "", "", nullptr, StoppedOnErrorExit, "Solution diverged"},
        {"halt point", control("YW", "F 369 1\n"), "koosurf", highLevel, nullptr, HaltedExit,
         "Halted at pause point 40: Bug in grid found\n"},
        {"file not written", control("YW", ""), "", "", "result.end", WriteFailedExit,
         "Error writing file 'result.end': No space left on device\n"},
        {"letter W without a grid (was 255)", control("W", ""), "", "", nullptr, processStatus(-1),
         "Error: no grid in memory, the water flow is not computed"},
        {"koosurf missing (was 252)", control("YW", ""), "koosurf", "", nullptr, processStatus(-4),
         "Error, can not open koosurf file\n"},
        {"koosurf.nes marker (was 129)", control("Y", ""), "koosurf.nes", "999999 5 4 1 1 1 1 0 0 1 0 0.3\n", nullptr,
         OtherCodeExit, "Error in koosurf.nes, line 1: marker line not read whole", Run::NestedImport},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const fs::directory_entry& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        writeFile("control", r.control);
        writeFile("koosurf", flumeKoosurf(tinyFlume(), [](double) { return Depth; }));
        if (!r.file.empty()) writeFile(r.file, r.content);
        if (r.file == "koosurf" && r.content.empty()) fs::remove("koosurf");
        if (r.fullLink) fs::create_symlink("/dev/full", r.fullLink);
        std::string output;
        if (r.run == Run::KobruRun) {
            EXPECT_EQ(runKobruRun(&output, 120), r.status) << output << tail(log());
        } else {
            readControl(r.control);
            EXPECT_EXIT(addNestedFromKoosurf(), ::testing::ExitedWithCode(r.status), "");
        }
        EXPECT_EQ(occurrences(log(), r.line), 1) << r.line << "\n" << output << tail(log());
    }
}

// The mapping itself: the table's own statuses pass, every negative code of
// the program lands below 128 and no two codes of -1 .. -99 share a status.
TEST(ExitStatus, EveryCodeEndsBelow128) {
    for (int code = 0; code <= 127; ++code) EXPECT_EQ(processStatus(code), code);
    bool seen[128] = {};
    for (int code = -1; code >= LowestMappedCode; --code) {
        const int s = processStatus(code);
        ASSERT_GT(s, WriteFailedExit) << code;
        ASSERT_LT(s, OtherCodeExit) << code;
        EXPECT_FALSE(seen[s]) << code;
        seen[s] = true;
    }
    for (int code : {-123, -9999999, 128, 255, 212, 100000}) EXPECT_EQ(processStatus(code), OtherCodeExit) << code;
}

}  // namespace exit_table_test
}  // namespace
