// The cross-section VTK file of one grid line, written on a box grid.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/paraview_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
namespace paraview_cross_test {

using ::testing::ExitedWithCode;

namespace {

// Reading stops at the first word that is not a number, and an empty line gives an empty vector,
// so a test has to be sure of the line before it uses an element.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

ExportVariable rec(char letter, int level = 0, int size = 0, int subcode = 0) {
    // The braces set the members not named here to zero, so a record carries nothing undefined
    // into the writer.
    ExportVariable r{};
    r.letter = letter;
    r.level = level;
    r.size = size;
    r.subcode = subcode;
    return r;
}

class ParaCross : public ResultsTest {
protected:
    // Block 1: i 2..12, j 2..3, two cells per column.
    virtual void caseSettings() {}
    // The order matters: the base fixture is set up first, then caseSettings() gives a derived
    // class the chance to change options, and build() comes after both so that the grid is made
    // with those options.
    void SetUp() override {
        ResultsTest::SetUp();
        caseSettings();
        BoxGridShape s;
        s.nx1 = 11;
        s.ny = 2;
        s.nz = 2;
        build(s);
        // The number of entries of ExportVariables to write. A test raises it after filling its
        // records.
        Gint(24) = 0;
        NoTimeiAtimes = 0;
    }
    // The cells of line i, column by column, from the bed up.
    std::vector<int> sectionCells(int i) const {
        std::vector<int> cells;
        for (int j = 2; j <= 3; ++j)
            for (int k = 0; k < 2; ++k) cells.push_back(boxCell(spec_, i - 2, j - 2, k));
        return cells;
    }
};

// Slides computed: the surface fields carry the slide movement (field 6).
class ParaCrossSlides : public ParaCross {
protected:
    // Set through the hook and not in the test body, because the option has to be in place before
    // the grid is built.
    void caseSettings() override { Fint(236, 1) = 1; }
};

}  // namespace

TEST_F(ParaCross, GeometryVelocityAndScalars) {
    ExportVariables[0] = rec('p');
    ExportVariables[1] = rec('Z', 1, 0, 100);  // named Error, evaluated with the view's sub-code
    ExportVariables[2] = rec('j', 3, 2);
    Gint(24) = 3;
    // The Z record carries sub-code 100, but this value is the one that should count, which is why
    // zeros are expected for Z below.
    DisplaySubLetter = 0;
    writeParaCross(1, 12);
    const std::string text = readFile("ParaCross_1_12.vtk");
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 12u);
    // rfind with position 0 tests for a prefix; the rest of the line is left open.
    EXPECT_EQ(lines[1].rfind("KOBRU 2 2D cross-section file ", 0), 0u);
    EXPECT_EQ(lines[3], "DATASET POLYDATA");
    // Four cells with four corners each; neighbouring cells do not share points.
    EXPECT_EQ(lines[4], "POINTS 16 float");
    const std::vector<int> cells = sectionCells(12);
    // First cell: s from 0 to the first column's width (1 m), its corner levels.
    const int c0 = cells[0];
    // One line holds the four corners of a cell as distance, 0 and level, going round from the
    // lower left: (0, bottom), (1, bottom), (1, top), (0, top).
    EXPECT_EQ(numbers(lines[5]), (std::vector<double>{0, 0, Pz[Cpoint1[c0]], 1, 0, Pz[Cpoint4[c0]], 1, 0,
                                                       Pz[Cpoint8[c0]], 0, 0, Pz[Cpoint5[c0]]}));
    EXPECT_EQ(numbers(lines[7])[0], 1.0);  // second column
    // Each polygon takes five numbers, the count 4 and four point indices, so 4 polygons give 20.
    EXPECT_EQ(lines[10], "POLYGONS 4 20");
    EXPECT_EQ(lines[11], "4 0 1 2 3");
    EXPECT_TRUE(contains(text, "\nCELL_DATA 4\nVECTORS Velocity float\n"));
    double sx = 0, sy = 0;
    // The velocity sum over the section gives the main flow direction used in the check below.
    for (int c : cells) sx += Cxvel[c], sy += Cyvel[c];
    // 23 is the length of the searched text including its line end, so the rest starts at the
    // first row of vectors.
    const std::vector<std::string> vel = linesOf(text.substr(text.find("VECTORS Velocity float\n") + 23));
    ASSERT_GE(vel.size(), 2u);  // one line per wet column
    const std::vector<double> first = numbers(vel[0]);
    ASSERT_EQ(first.size(), 6u);
    // The first component is the part of the horizontal velocity at right angles to the main flow.
    // With a section flow purely along x, sy is 0 and the expression becomes Cyvel of the cell.
    EXPECT_NEAR(first[0], (Cyvel[c0] * sx - Cxvel[c0] * sy) / std::hypot(sx, sy), 1e-6);
    EXPECT_EQ(first[1], 0.0);
    EXPECT_NEAR(first[2], Czvel[c0], 1e-6);
    EXPECT_TRUE(contains(text, "\nSCALARS Pressure float\nLOOKUP_TABLE default\n"));
    EXPECT_EQ(countOf(text, "\nSCALARS Error float\n"), 2);  // Z and j
    // Z with sub-code 0 has no evaluation: 0.
    EXPECT_TRUE(contains(text, "\nSCALARS Error float\nLOOKUP_TABLE default\n0.0 0.0 \n0.0 0.0 \n"));
    std::ostringstream pressure;
    pressure << Cpres[cells[0]] << " " << Cpres[cells[1]] << " ";
    EXPECT_TRUE(contains(text, "LOOKUP_TABLE default\n" + pressure.str() + "\n"));
    // The last record's selection stays for the views.
    EXPECT_EQ(DisplaySize.load(), 2);
    // The j record came last with size 2 and level 3, and these are the selections it is expected
    // to leave.
    EXPECT_EQ(DisplayLayer.load(), 2);
    EXPECT_EQ(StatusText.get(), "have written ParaCross file  ");
}

TEST_F(ParaCross, AllDryColumnsWriteZeroCounts) {
    ExportVariables[0] = rec('p');
    Gint(24) = 1;
    zval[5][2][0] = zval[5][3][0] = 0;
    writeParaCross(1, 5);
    // The comparison starts at DATASET to leave out the heading. Sections and scalar names are
    // still written with zero counts, so the structure of the file stays complete.
    EXPECT_EQ(readFile("ParaCross_1_5.vtk").substr(readFile("ParaCross_1_5.vtk").find("DATASET")),
              "DATASET POLYDATA\nPOINTS 0 float\n\nPOLYGONS 0 0\n\nCELL_DATA 0\nVECTORS Velocity float\n"
              "\nSCALARS Pressure float\nLOOKUP_TABLE default\n");
}

TEST_F(ParaCross, FileNames) {
    struct Case {
        const char* name;
        int p10, f308, atimes;
        std::vector<std::string> files;  // two calls
    };
    // Either Pint(10) = 1 or a nonzero number of A times gives numbered names. F 308 = 2 adds
    // "mpi2", and the numbered form then drops block and line from the name.
    const Case cases[] = {
        {"fixed, overwritten", 0, 0, 0, {"ParaCross_1_12.vtk", "ParaCross_1_12.vtk"}},
        {"numbered", 1, 0, 0, {"parc1_12_00000.vtk", "parc1_12_00001.vtk"}},
        {"A times", 0, 0, 2, {"parc1_12_00000.vtk", "parc1_12_00001.vtk"}},
        {"numbered partition", 1, 2, 0, {"parc.mpi2.00000.vtk", "parc.mpi2.00001.vtk"}},
        {"fixed partition", 0, 2, 0, {"ParaCross_1_12.mpi2.vtk", "ParaCross_1_12.mpi2.vtk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pint(10) = c.p10;
        Fint(308) = c.f308;
        NoTimeiAtimes = c.atimes;
        for (const std::string& f : c.files) {
            writeParaCross(1, 12);
            EXPECT_TRUE(fileExists(f)) << f;
        }
        // Removing the files lets the next numbered row start at 00000 again. For a fixed name the
        // second removal finds nothing and its result is ignored.
        for (const std::string& f : c.files) std::remove(f.c_str());
        // Catches a numbered row that wrote to the fixed name as well.
        EXPECT_FALSE(fileExists("ParaCross_1_12.vtk"));
    }
    Fint(308) = 0;
    NoTimeiAtimes = 0;
}

TEST_F(ParaCross, UnwritableNameStopsTheRun) {
    ASSERT_EQ(mkdir("ParaCross_1_12.vtk", 0755), 0);
    EXPECT_EXIT(writeParaCross(1, 12), ExitedWithCode(exitStatus(-3)), "");
    // The message must be logged once, not repeated on the way out. The child process wrote it,
    // and the log on disk keeps it.
    EXPECT_EQ(countOf(log(), "cannot open file 'ParaCross_1_12.vtk' "), 1);
}

TEST_F(ParaCrossSlides, SlideBlockVelocityAndTheViewsSubCode) {
    // The test writes to field 6 next, so it stops here if that field was not allocated.
    ASSERT_GT(NoSurfaceLayers, 6);
    // The value tells the column apart: (12, 2) gets 1.22 and (12, 3) gets 1.23.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[6][i][j] = 0.1 * i + 0.01 * j;
    ExportVariables[0] = rec('Z', 0, 0, 104);
    Gint(24) = 1;
    // This differs from the record's own sub-code 104, so the slide movement expected below shows
    // which of the two is used.
    DisplaySubLetter = 100;
    BlockTable[1].slide = 1;
    writeParaCross(1, 12);
    BlockTable[1].slide = 0;
    const std::string text = readFile("ParaCross_1_12.vtk");
    const std::vector<int> cells = sectionCells(12);
    const int c0 = cells[0], face = Csurfn[c0];
    const std::vector<std::string> vel = linesOf(text.substr(text.find("VECTORS Velocity float\n") + 23));
    // In a slide block the velocity is projected on the vector of the cell's north face, in place
    // of the direction taken from the section sum.
    EXPECT_NEAR(numbers(vel[0])[0], Cxvel[c0] * Fvecx[face] + Cyvel[c0] * Fvecy[face], 1e-6);
    // Slide movement at the column of each cell's bed cell, both cells of a column alike.
    std::ostringstream want;
    // The two cells of a column share one value, so the rows should read 1.22 twice and then 1.23
    // twice.
    want << "SCALARS Error float\nLOOKUP_TABLE default\n" << Surfaces[6][12][2] << " " << Surfaces[6][12][2] << " \n"
         << Surfaces[6][12][3] << " " << Surfaces[6][12][3] << " \n";
    EXPECT_TRUE(contains(text, want.str())) << text;
}

}  // namespace paraview_cross_test
}  // namespace
