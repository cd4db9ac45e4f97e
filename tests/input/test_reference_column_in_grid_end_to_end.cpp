// The F 91 reference column against the grid's own columns, through the
// headless driver: arrays (G 1) larger than the grid, a column inside the
// arrays but beyond the grid's last column or row is refused when the grid
// is read (koosurf by letter Y, or the grid file by letter U), with the line
// of the data set and the grid's range; it used to pass reading, run the
// flow and halt at the first surface update ("reference cell ... is dry",
// exit 5). A column of the grid runs.
#include "support/case_folder.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <cstdio>
#include <string>

namespace {
namespace reference_column_in_grid_test {

struct Grid {
    const char* name;
    int pointsI, pointsJ;  // koosurf's grid points
    const char* g1;        // arrays larger than the grid
};

const Grid Grids[] = {
    {"51 x 11 points in G 1 60 16", 51, 11, "G 1 60 16 6 1"},
    {"12 x 4 points in G 1 30 10", 12, 4, "G 1 30 10 6 1"},
};

std::string koosurf(const Grid& g) {
    std::string text;
    char line[128];
    for (int i = 1; i <= g.pointsI; ++i)
        for (int j = 1; j <= g.pointsJ; ++j) {
            std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.4f 1.0\n", i, j, 2.0 * (i - 1), 1.0 * (j - 1),
                          0.001 * (g.pointsI - i));
            text += line;
        }
    return text;
}

std::string control(const Grid& g, const char* letters, int i, int j) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "T Reference column\n%s\nW 1 40 0.2 1.0\nF 64 11\nF 314 1 1\nF 237 1 0.2\nF 237 2 0.2\nK 1 20 10\n"
                  "G 6 1 0 0 0.3 1.0\nG 26 1 1\nF 2 %s\nF 91 %d %d\n",
                  g.g1, letters, i, j);
    return text;
}

class ReferenceColumnInGrid : public CaseFolderTest {};

TEST_F(ReferenceColumnInGrid, AColumnBeyondTheGridIsRefusedWhenTheGridIsRead) {
    for (const Grid& g : Grids) {
        SCOPED_TRACE(g.name);
        // The grid's columns: i 2 to pointsI, j 2 to pointsJ.
        const int lastI = g.pointsI, lastJ = g.pointsJ;
        char range[80];
        std::snprintf(range, sizeof range, "(cells i 2 to %d, j 2 to %d)\n", lastI, lastJ);
        writeFile("koosurf", koosurf(g));
        // The grid file the U rows read.
        writeFile("control", control(g, "YH", lastI, lastJ));
        std::string output;
        ASSERT_EQ(runKobruRun(&output, 120), 0) << output << log();
        const struct {
            const char* letters;
            int i, j;
            bool refused;
        } rows[] = {
            {"YWX", lastI + 1, lastJ / 2 + 1, true},  // one beyond the last column
            {"YWX", lastI - 1, lastJ + 1, true},      // one beyond the last row
            {"YWX", lastI + 6, lastJ + 3, true},      // both, still inside the arrays
            {"UWX", lastI + 1, 2, true},              // the grid file read
            {"YWX", lastI, lastJ, false},
            {"UWX", 2, 2, false},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.letters) + " F 91 " + std::to_string(r.i) + " " + std::to_string(r.j));
            std::remove("ravavu");
            writeFile("control", control(g, r.letters, r.i, r.j));
            const int status = runKobruRun(&output, 120);
            const std::string text = log();
            if (!r.refused) {
                EXPECT_NE(status, 1) << text;
                EXPECT_FALSE(contains(text, "the reference cell lies outside")) << text;
                EXPECT_FALSE(contains(text, "is dry")) << text;
                continue;
            }
            EXPECT_EQ(status, 1) << output << text;
            char said[200];
            std::snprintf(said, sizeof said,
                          "In the control file, line 12: F 91 %d %d\nError in control file: F 91 %d %d: the reference "
                          "cell lies outside the grid ",
                          r.i, r.j, r.i, r.j);
            EXPECT_TRUE(endsWith(text, std::string(said) + range)) << text;
            // Refused before any flow is computed.
            EXPECT_FALSE(contains(text, "Iter:")) << text;
        }
    }
}

}  // namespace reference_column_in_grid_test
}  // namespace
