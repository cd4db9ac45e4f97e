// The bed roughness a user gives is the one the flow computes with, whichever
// letter makes the grid, end to end through the headless driver: letters Y
// (generated from "koosurf"), U (read from "unstruc") and B (the complete-state
// file "alldata"), each with F 90 0 to 6 and a "bedrough" file present,
// absent, or holding a roughness of 0. Under letter Y the file was never read:
// with F 90 1 every bed cell had a roughness of 0, the flow was not a number
// from its first iteration (exit 4, NaN in the result file, the advice of an
// old "unstruc" file) and a missing file was not said. Now: F 90 1 takes the
// file's roughness in every bottom cell, the other values F 16's (here W 1's
// Strickler form; the log says the file is not the flow's), a missing file
// with F 90 1 ends with its message, a 0 is refused with the file's line;
// checked in the cell-roughness field of the bed results, and no written
// file holds a value that is not a number.
//
// The case: 6 x 3 columns of 5 m x 2 m, 1 m deep, 3 m3/s, two steps of a
// transient flow (F 33 1 3) whose results the P 10 schedule writes after the
// first ("bedres.0000": per bed cell its number, its lowest cell, the bed's
// and the cell's roughness, ...).
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace bed_roughness_letters_test {

namespace {

namespace fs = std::filesystem;

constexpr int ColumnsI = 6, ColumnsJ = 3;  // columns i 2..7, j 2..4

std::string koosurf() {
    std::string text;
    char line[128];
    for (int i = 1; i <= ColumnsI + 1; ++i)
        for (int j = 1; j <= ColumnsJ + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.3f 1.0\n", i, j, 5.0 * (i - 1), 2.0 * (j - 1),
                          0.03 * (ColumnsI + 1 - i) / ColumnsI);
            text += line;
        }
    return text;
}

std::string control(const std::string& letters, int f90) {
    return "T Bed roughness under every letter\n"
           "F 2 " + letters + "\n"
           "G 1 9 6 5 1\n"
           "W 1 32.0 3.0 1.0\n"
           "F 64 11\n"
           "F 314 1 1\n"
           "F 237 1 3.0\n"
           "F 237 2 3.0\n"
           "K 1 2\n"
           "F 33 1 3\n"
           "P 10 2\n"
           "F 329 1 1\n"
           "F 90 " + std::to_string(f90) + "\n";
}

// The roughness typed for column (i, j): each column its own.
double typedRoughness(int i, int j) { return 0.01 + 0.001 * i + 0.0001 * j; }

std::string bedrough(bool withZero) {
    std::string text;
    char line[64];
    for (int i = 2; i <= ColumnsI + 1; ++i)
        for (int j = 2; j <= ColumnsJ + 1; ++j) {
            const double ks = withZero && i == 3 && j == 3 ? 0.0 : typedRoughness(i, j);
            std::snprintf(line, sizeof line, "B %d %d %.4f\n", i, j, ks);
            text += line;
        }
    return text;
}

// Line 5 of the file holds column (3, 3).
const char* const ZeroRefusal = "Error in bedrough, line 5: B 3 3 0.0000: the roughness reads as 0 m; a bed "
                                "roughness is a height above 0 (heights below 1e-05 m are raised to it)\n";
const char* const MissingRefusal = "Error: bedrough file not found when using F 90 1\n";

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files of the folder that hold "nan" or "inf" as a value.
std::vector<std::string> filesWithoutNumbers(const fs::path& folder) {
    static const std::regex notANumber("(^|[^A-Za-z])[-+]?(nan|inf)([^A-Za-z]|$)", std::regex::icase);
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && std::regex_search(readText(e.path()), notANumber))
            found.push_back(e.path().filename().string());
    return found;
}

// The cell roughness of each bed cell of "bedres.0000", in bed-cell order.
std::vector<double> cellRoughness(const std::string& bedres) {
    std::vector<double> values;
    std::istringstream lines(bedres);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream v(line);
        std::vector<std::string> fields;
        for (std::string f; v >> f;) fields.push_back(f);
        if (fields.size() == 9) values.push_back(std::stod(fields[3]));
    }
    return values;
}

class BedRoughnessLetters : public CaseFolderTest {};

}  // namespace

TEST_F(BedRoughnessLetters, EveryLetterTakesTheRoughnessTypedOrEndsWithTheMessage) {
    // The grid files of letters U and B, from a run of letter Y.
    writeFile("koosurf", koosurf());
    writeFile("control", control("YHJX", 0));
    std::string output;
    ASSERT_EQ(runKobruRun(&output, 120), 0) << output << log();
    ASSERT_TRUE(fileExists("unstruc") && fileExists("alldata.0")) << log();
    const std::string unstruc = readFile("unstruc"), alldata = readFile("alldata.0");
    const double strickler = std::pow(26.0 / 32.0, 6);

    enum class File { Present, Absent, WithZero };
    const char* const fileNames[] = {"present", "absent", "with a 0"};
    const struct {
        char letter;
        const char* input;  // the grid file the letter reads
    } letters[] = {{'Y', nullptr}, {'U', "unstruc"}, {'B', "alldata"}};
    const fs::path top = fs::current_path();
    for (const auto& l : letters)
        for (int f90 = 0; f90 <= 6; ++f90)
            for (File file : {File::Present, File::Absent, File::WithZero}) {
                const std::string name =
                    std::string(1, l.letter) + "_F90_" + std::to_string(f90) + "_" + std::to_string(int(file));
                SCOPED_TRACE(std::string("letter ") + l.letter + ", F 90 " + std::to_string(f90) + ", bedrough " +
                             fileNames[int(file)]);
                fs::create_directory(top / name);
                fs::current_path(top / name);
                writeFile("koosurf", koosurf());
                writeFile("control", control(std::string(1, l.letter) + "WX", f90));
                if (l.input) writeFile(l.input, l.letter == 'U' ? unstruc : alldata);
                if (file != File::Absent) writeFile("bedrough", bedrough(file == File::WithZero));
                output.clear();
                const int status = runKobruRun(&output, 120);
                const std::string text = log();
                fs::current_path(top);

                EXPECT_EQ(filesWithoutNumbers(top / name), std::vector<std::string>{}) << text;
                if (file == File::WithZero || (file == File::Absent && f90 == 1)) {
                    EXPECT_EQ(status, exitStatus(-5)) << output << text;
                    EXPECT_TRUE(contains(text, file == File::WithZero ? ZeroRefusal : MissingRefusal)) << text;
                    EXPECT_FALSE(fs::exists(top / name / "result.0000"));
                    continue;
                }
                ASSERT_EQ(status, 0) << output << text;
                const std::vector<double> cells = cellRoughness(readText(top / name / "bedres.0000"));
                ASSERT_EQ(cells.size(), std::size_t(ColumnsI * ColumnsJ)) << text;
                // Bed cells are numbered i outer, j inner.
                for (int b = 0; b < ColumnsI * ColumnsJ; ++b) {
                    const int i = 2 + b / ColumnsJ, j = 2 + b % ColumnsJ;
                    const double expected = f90 == 1 ? typedRoughness(i, j) : strickler;
                    EXPECT_NEAR(cells[b], expected, 1e-6) << "column " << i << " " << j;
                }
                EXPECT_EQ(contains(text, "Have read 18 roughness points from bedrough file\n"), file == File::Present)
                    << text;
                EXPECT_EQ(contains(text, "Note: F 90 is " + std::to_string(f90) + ", so the flow does not take the "
                                         "roughness of bedrough"),
                          file == File::Present && f90 != 1)
                    << text;
            }
}

}  // namespace bed_roughness_letters_test
}  // namespace
