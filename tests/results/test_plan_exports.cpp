// The plan-view exports (ParaView 2D structured grid, Tecplot plan zone) and
// the Tecplot finite-element file, written on small box grids and read back.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "results/grid_file_case.h"
#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/paraview_files.h"
#include "core/results/tecplot_files.h"
#include "core/results/vtk_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
namespace plan_exports_test {

using ::testing::ExitedWithCode;

namespace {

// Sets the global arrays and switches that the writers read, calls the writers, and compares their
// files with values taken from the same arrays. The writers take at most a force flag and a part
// number, so the letter list, DisplayLevel, Pint(10) and Fint(308) must be set before the call.
// Header lines are compared as text. Value lines mostly go through numbers(), which stops at the
// first token that is not a number, and FeFile splits the finite-element file into nodes and
// elements. The last test hands two files to VTK's own readers.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

// The braces zero the whole record first, so members not named here are 0 as well.
ExportVariable rec(char letter, int level = 0, int size = 0, int subcode = 0) {
    ExportVariable r{};
    r.letter = letter;
    r.level = level;
    r.size = size;
    r.subcode = subcode;
    return r;
}

// Replaces the list in use: entries go in from index 0 and Gint(24) becomes their count. Older
// entries beyond the count stay in the array.
void setList(std::initializer_list<ExportVariable> list) {
    int n = 0;
    for (const ExportVariable& r : list) ExportVariables[n++] = r;
    Gint(24) = n;
}

// The text starts at index 1, behind a blank. snprintf cuts a longer title to the room left and
// still ends it with a null.
void setTitle(const char* t) {
    Title[0] = ' ';
    std::snprintf(Title + 1, TitleSize - 1, "%s", t);
}

class PlanExports : public ResultsTest {
protected:
    // A box of nx x ny columns of nz cells, block 1 from (2, 2).
    void box(int nx, int ny, int nz) {
        BoxGridShape s;
        s.nx1 = nx;
        s.ny = ny;
        s.nz = nz;
        build(s);
        // Empties the list after the build, so a test that calls no setList sees what the writers
        // do without one.
        Gint(24) = 0;
        setTitle("Box");
        WriteReason.set("test");
    }
    // Index of the first line that starts with the text.
    static std::size_t lineStarting(const std::vector<std::string>& lines, const std::string& start) {
        // A line shorter than the text compares unequal, so it needs no length check. Without a
        // match the result is lines.size(), which callers must rule out before they use it as an
        // index.
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].compare(0, start.size(), start) == 0) return k;
        return lines.size();
    }
};

// ------------------------------------------------------------ ParaView 2D

TEST_F(PlanExports, ParaView2DLatticeHeaderValuesAndVectors) {
    box(3, 2, 2);  // block 1: i 2..4, j 2..3
    ASSERT_EQ(BlockTable[1].istart, 2);
    ASSERT_EQ(BlockTable[1].iend, 4);
    ASSERT_EQ(BlockTable[1].jend, 3);
    stimet = 12.5;
    DisplayLevel = 1;
    setList({rec('p', 1), rec('z')});
    // Near-zero values: below 1e-14 they are written " 0.0".
    Cpres[boxCell(spec_, 0, 0, 0)] = 5e-15;
    // Exactly the limit, so not below it: this value must appear as 1e-14, while 5e-15 becomes
    // 0.0.
    Cpres[boxCell(spec_, 1, 0, 0)] = 1e-14;
    writeParaView2D(0, 1);
    EXPECT_EQ(StatusText.get(), "have written ParaView 2D file  ");
    const std::string text = readFile("ParaView2_n1.vtk");
    const std::string head = "# vtk DataFile Version 2.0\nKOBRU 2 Box 12.500000 seconds.\nASCII\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    const std::vector<std::string> l = linesOf(text);
    ASSERT_GT(l.size(), 30u);
    EXPECT_EQ(l[3], "DATASET STRUCTURED_GRID");
    // The lattice has the column centres plus a point on both edges of each direction: 3 + 2 = 5
    // by 2 + 2 = 4, with one layer, which makes 20 points.
    EXPECT_EQ(l[4], "DIMENSIONS 5 4 1");
    EXPECT_EQ(l[5], "POINTS 20 float");
    EXPECT_EQ(numbers(l[6]), (std::vector<double>{Xgrid[1][1], Ygrid[1][1], zval[1][1][1]}));
    EXPECT_EQ(numbers(l[7]), (std::vector<double>{(Xgrid[1][1] + Xgrid[2][1]) / 2, Ygrid[1][1], zval[1][1][1]}));
    // The 20 points fill entries 6 to 25, so the blank line comes at 26.
    EXPECT_EQ(l[26], "");
    EXPECT_EQ(l[27], "POINT_DATA 20");
    EXPECT_EQ(l[28], "");
    EXPECT_EQ(l[29], "SCALARS Pressure_1 float");
    EXPECT_EQ(l[30], "LOOKUP_TABLE default");
    // Row j = 1 (the south edge) takes the column j = 2: i = 1 and 2 both show column 2.
    char edge[32];
    std::snprintf(edge, sizeof edge, " %lg", Cpres[boxCell(spec_, 2, 0, 0)]);
    // The five points show columns 2, 2, 3, 4 and 4: 5e-15 twice as 0.0, then 1e-14, then the
    // pressure of the last column twice.
    EXPECT_EQ(l[31], std::string(" 0.0 0.0 1e-14") + edge + edge);
    EXPECT_EQ(l[36], "SCALARS Bed_level float");
    const std::size_t vectors = lineStarting(l, "VECTORS Velocities float");
    ASSERT_LT(vectors + 20, l.size() + 1);
    EXPECT_EQ(l[vectors - 1], "");
    // The point (2, 2) is the centre of the first column: its lowest cell.
    const int c = boxCell(spec_, 0, 0, 0);
    char want[128];
    std::snprintf(want, sizeof want, "%lf %lf %lf", Cxvel[c], Cyvel[c], Czvel[c]);
    // Skips the heading, the first row of five points and the first point of the second row.
    EXPECT_EQ(l[vectors + 1 + 5 + 1], want);
    // The points on the grid's edge (no column beyond: inflow and outflow
    // lines, side walls) show the column inside, as their scalars do: the
    // corner (1, 1) and the edge point (2, 1) the first column, the corner
    // (5, 4) the last; they showed 0.
    EXPECT_EQ(l[vectors + 1], want);
    EXPECT_EQ(l[vectors + 2], want);
    const int last = boxCell(spec_, 2, 1, 0);
    std::snprintf(want, sizeof want, "%lf %lf %lf", Cxvel[last], Cyvel[last], Czvel[last]);
    // The last of the 20 points, at the corner (5, 4). The size check below then makes sure
    // nothing follows it.
    EXPECT_EQ(l[vectors + 20], want);
    EXPECT_EQ(l.size(), vectors + 21);
}

TEST_F(PlanExports, ParaView2DNames) {
    box(2, 2, 2);
    struct Case {
        int force, block, p10, f308;
        const char* name;
    };
    // The order matters, because the numbers count up from case to case. The plain pav2_ series
    // takes 0 and 1 in the first two cases and goes on with 2 in the last, while the mpi3 and n2
    // names in between start at 0 themselves. A numbered name with a block carries no mpi part.
    const Case cases[] = {
        {1, 0, 0, 0, "pav2_00000.vtk"},   {1, 0, 0, 0, "pav2_00001.vtk"},
        {0, 0, 0, 0, "ParaView2.vtk"},    {0, 1, 0, 0, "ParaView2_n1.vtk"},
        {0, 0, 0, 3, "ParaView2.mpi3.vtk"}, {1, 0, 0, 3, "pav2.mpi3.00000.vtk"},
        {0, 2, 0, 3, "ParaView2_n2.mpi3.vtk"}, {1, 2, 5, 3, "pav2_n2_00000.vtk"},
        {0, 0, 5, 0, "pav2_00002.vtk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pint(10) = c.p10;
        Fint(308) = c.f308;
        // Shows that the file comes from this call and is not left over from an earlier case.
        EXPECT_FALSE(fileExists(c.name));
        writeParaView2D(c.force, c.block);
        EXPECT_TRUE(fileExists(c.name));
    }
    // The width 5 is a minimum: a number of six digits is written in full, not cut.
    EXPECT_EQ(seriesName("pav2_", 5, 123456, ".vtk"), "pav2_123456.vtk");
}

TEST_F(PlanExports, ParaView2DWithoutListWritesTheP4Letter) {
    box(2, 2, 2);
    writeParaView2D(0, 0);
    const std::vector<std::string> l = linesOf(readFile("ParaView2.vtk"));
    const std::size_t at = lineStarting(l, "SCALARS ");
    // Room for the heading, the lookup table line and four rows: two columns and two edges give 4
    // points each way.
    ASSERT_LT(at + 5, l.size());
    EXPECT_EQ(l[at], "SCALARS Error float");
    for (int row = 0; row < 4; ++row) EXPECT_EQ(l[at + 2 + row], " 0.0 0.0 0.0 0.0");
    EXPECT_EQ(lineStarting(l, "SCALARS "), at);
}

TEST_F(PlanExports, ParaView2DTakesTheTopCellOfAShorterColumn) {
    box(1, 1, 3);
    // Three cells give nk = 4, so level 5 lies above the column and the writer must fall back on
    // its top cell, index 2.
    DisplayLevel = 5;
    setList({rec('p', 1)});
    writeParaView2D(0, 0);
    const std::vector<std::string> l = linesOf(readFile("ParaView2.vtk"));
    const std::size_t at = lineStarting(l, "SCALARS ");
    char want[32];
    std::snprintf(want, sizeof want, " %lg", Cpres[boxCell(spec_, 0, 0, 2)]);
    // Entry at + 3 is the second of the three rows, the one through the column's centre. With a
    // single column its three points show the same value.
    EXPECT_EQ(l[at + 3], std::string(want) + want + want);
}

TEST_F(PlanExports, PerBlockFilesShowTheirOwnBlock) {
    BoxGridShape s = BoxGridShape2x2x2();
    s.nx1 = 2;
    s.nx2 = 3;
    build(s);
    Gint(24) = 0;
    writeParaView2D(0, 2);
    // Block 2 is three columns wide, so 3 + 2 = 5 points. Block 1 below has two and gives 4.
    EXPECT_EQ(linesOf(readFile("ParaView2_n2.vtk"))[4], "DIMENSIONS 5 4 1");
    writeParaView2D(0, 1);
    EXPECT_EQ(linesOf(readFile("ParaView2_n1.vtk"))[4], "DIMENSIONS 4 4 1");
    writeTecplotPlan(2);
    // Unlike the ParaView name, the Tecplot name stays the same for block 2; the zone size tells
    // the blocks apart.
    EXPECT_EQ(linesOf(readFile("tecplot2.dat"))[2], "ZONE I=5,J=4,F=POINT");
}

// Files that cannot be created stop the run with -3 and name the file.
TEST_F(PlanExports, UnwritableNamesStopTheRun) {
    box(1, 1, 2);
    struct Case {
        const char* name;
        void (*write)();
    };
    // Lambdas without captures turn into plain function pointers, so one table can hold writers
    // with different arguments.
    const Case cases[] = {
        {"ParaView2.vtk", [] { writeParaView2D(0, 0); }},
        {"ParaView2_n1.vtk", [] { writeParaView2D(0, 1); }},
        {"tecplot2.dat", [] { writeTecplotPlan(0); }},
        {"tecplfe.dat", [] { writeTecplotFE(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mkdir(c.name, 0755), 0);  // a directory cannot be opened for writing
        // The writer ends a child process, so the loop goes on here with the next name. The log
        // line checked below was written by that child.
        EXPECT_EXIT(c.write(), ExitedWithCode(exitStatus(-3)), "");
        EXPECT_NE(log().find(std::string("cannot open file '") + c.name + "' "), std::string::npos);
    }
}

// ------------------------------------------------------------ Tecplot plan

TEST_F(PlanExports, TecplotPlanGoldenText) {
    box(1, 1, 2);
    stimet = 12.5;
    // Level 2 takes height and velocities from the upper cell, 0.75, 1.5 and 0.125. The letter p
    // has its own level 1 and so shows 100 from the lower cell, not 50.
    DisplayLevel = 2;
    ASSERT_DOUBLE_EQ(Czcenter[2], 0.75);
    Cxvel[1] = 0.5;
    Cxvel[2] = 1.5;
    Cyvel[1] = -0.25;
    Cyvel[2] = 0.125;
    Cpres[1] = 100;
    Cpres[2] = 50;
    setList({rec('p', 1), rec('z')});
    writeTecplotPlan(0);
    // With one column the nine points share these values and differ in X1 and X2 alone.
    const std::string row = " 0.750000 1.500000 0.125000 1.000000e+02 0.000000e+00\n";
    const std::string want = std::string("TITLE = \"PLAN-2_Box test\"\n") +
                             "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"Pressure 1 \",\"Bed level\"\n" +
                             "ZONE I=3,J=3,F=POINT\n" + "SOLUTIONTIME=12.500000\n" +
                             "0.000000 0.000000" + row + "0.500000 0.000000" + row + "1.000000 0.000000" + row +
                             "0.000000 0.500000" + row + "0.500000 0.500000" + row + "1.000000 0.500000" + row +
                             "0.000000 1.000000" + row + "0.500000 1.000000" + row + "1.000000 1.000000" + row;
    EXPECT_EQ(readFile("tecplot2.dat"), want);
}

TEST_F(PlanExports, TecplotPlanZoneCountsMatchThePoints) {
    box(10, 5, 1);
    writeTecplotPlan(0);
    const std::vector<std::string> l = linesOf(readFile("tecplot2.dat"));
    EXPECT_EQ(l[2], "ZONE I=12,J=7,F=POINT");
    // Four header lines, then 12 x 7 = 84 points. An empty list leaves the five columns X1 to Uy.
    EXPECT_EQ(l.size(), 4u + 84u);
    for (std::size_t k = 4; k < l.size(); ++k) EXPECT_EQ(numbers(l[k]).size(), 5u) << l[k];
}

TEST_F(PlanExports, TecplotPlanNames) {
    box(1, 1, 2);
    // With Pint(10) and Fint(308) at 0, the arguments 0, 1 and 2 lead to the same unnumbered name.
    for (int n : {0, 1, 2}) {
        writeTecplotPlan(n);
        EXPECT_TRUE(fileExists("tecplot2.dat"));
    }
    EXPECT_FALSE(fileExists("tec2_00000.dat"));
    Pint(10) = 5;
    // A nonzero Pint(10) switches to numbered names, and repeated calls count up from 0.
    for (const char* name : {"tec2_00000.dat", "tec2_00001.dat", "tec2_00002.dat"}) {
        writeTecplotPlan(0);
        EXPECT_TRUE(fileExists(name)) << name;
    }
    // Argument 3 puts n3 in the name and starts a count of its own.
    writeTecplotPlan(3);
    EXPECT_TRUE(fileExists("tec2_n3_00000.dat"));
    // The mpi part goes into the names without a block and starts at 0 again. The n3 series
    // ignores it and goes on with 1.
    Fint(308) = 4;
    writeTecplotPlan(0);
    EXPECT_TRUE(fileExists("tec2.mpi4.00000.dat"));
    writeTecplotPlan(3);
    EXPECT_TRUE(fileExists("tec2_n3_00001.dat"));
    Pint(10) = 0;
    writeTecplotPlan(0);
    EXPECT_TRUE(fileExists("tecplot2.mpi4.dat"));
}

TEST_F(PlanExports, TecplotPlanLevelsDryColumnsAndLetters) {
    box(1, 1, 3);  // nk = 4
    const int bottom = boxCell(spec_, 0, 0, 0);
    // Reads the file anew at each call, so it follows the latest write. One column gives 3 x 3
    // points after four header lines, and index 4 is the middle one.
    auto centreLine = [&] {
        const std::vector<std::string> l = linesOf(readFile("tecplot2.dat"));
        return numbers(l[4 + 4]);  // the point in the column's centre
    };
    // nk + 1 = 5 asks for the water surface and level 1 for the bed. The box is flat, so the
    // corner's zval serves for the centre.
    DisplayLevel = nk + 1;
    writeTecplotPlan(0);
    EXPECT_DOUBLE_EQ(centreLine()[2], zval[1][1][nk]);
    DisplayLevel = 1;
    writeTecplotPlan(0);
    EXPECT_DOUBLE_EQ(centreLine()[2], zval[1][1][1]);

    // Letters at the output point, and p at its third cell.
    DisplayLayer = 0;
    setList({rec('y'), rec('v'), rec('m'), rec('p', 3)});
    writeTecplotPlan(0);
    const std::vector<std::string> l = linesOf(readFile("tecplot2.dat"));
    EXPECT_EQ(l[1], "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"Depth\",\"Water level\",\"Bed shear\",\"Pressure 3 \"");
    const std::vector<double> v = numbers(l[4 + 4]);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_NEAR(v[5], zval[2][2][nk] - zval[2][2][1], 1e-6);
    EXPECT_NEAR(v[6], zval[2][2][nk], 1e-6);
    // Bed shear is 300 times the kinetic energy of the lowest cell. The small absolute term keeps
    // the tolerance above zero when the energy is 0.
    EXPECT_NEAR(v[7], 300 * Ckinen[bottom], 1e-6 * std::fabs(300 * Ckinen[bottom]) + 1e-12);
    EXPECT_NEAR(v[8], Cpres[bottom + 2], 1e-6 * std::fabs(Cpres[bottom + 2]));
    EXPECT_EQ(DisplayLayer.load(), 2);

    // A dry column: bed level and the velocities of element 0.
    zval[2][2][0] = 0;
    // Element 0 gets values of its own, so a velocity taken from a cell of the column would show
    // up.
    Cxvel[0] = 0.25;
    Cyvel[0] = -0.5;
    DisplayLevel = 2;
    writeTecplotPlan(0);
    const std::vector<double> dry = centreLine();
    EXPECT_DOUBLE_EQ(dry[2], zval[1][1][1]);
    EXPECT_DOUBLE_EQ(dry[3], 0.25);
    EXPECT_DOUBLE_EQ(dry[4], -0.5);
}

// --------------------------------------------------------- Tecplot FE

struct FeFile {
    std::vector<std::string> lines;
    int nodes = 0, elements = 0;
    std::vector<std::vector<double>> node;  // per node line
    std::vector<std::vector<double>> element;
    // An ASSERT that fails here leaves parse() alone and the calling test goes on. Lines are
    // appended to node and element, so use a fresh FeFile for each file.
    void parse(const std::string& text) {
        lines = linesOf(text);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].compare(0, 12, "TITLE = \"FE_"), 0) << lines[0];
        const std::string vars = "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"No\"";
        EXPECT_EQ(lines[1].compare(0, vars.size(), vars), 0) << lines[1];
        const std::size_t n = lines[2].find(" N=");
        ASSERT_NE(n, std::string::npos) << lines[2];
        // The result 2 means that both counts were read; the size check below relies on them.
        ASSERT_EQ(std::sscanf(lines[2].c_str() + n, " N=%d,E=%d,F=FEPOINT, ET=BRICK", &nodes, &elements), 2);
        ASSERT_EQ(lines.size(), 3u + nodes + elements);
        for (int k = 0; k < nodes; ++k) node.push_back(numbers(lines[3 + k]));
        for (int k = 0; k < elements; ++k) element.push_back(numbers(lines[3 + nodes + k]));
    }
};

TEST_F(PlanExports, TecplotFENodesAverageTheirCells) {
    // The node line of point p is node[p - 1], since points count from 1 and the vector from 0.
    box(2, 2, 2);  // 3 x 3 x 3 points, 8 cells
    Fint(268) = 0;
    DisplayLayer = 0;
    Freal(265) = 0.5;
    setList({rec('p'), rec('z'), rec('a'), rec('g')});
    writeTecplotFE();
    FeFile fe;
    fe.parse(readFile("tecplfe.dat"));
    EXPECT_EQ(fe.lines[1], "VARIABLES=\"X1\",\"X2\",\"X3\",\"Ux\",\"Uy\",\"No\",\"Pressure_0 \",\"Bed level\",\"D50 layer 1\",\"Water_level\"");
    ASSERT_EQ(fe.nodes, NoPoints);
    ASSERT_EQ(fe.elements, NoCells);
    // The cells of each point, from the corners the grid gives them.
    int* const corner[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    int interior = 0, bedNodes = 0, bedCorners = 0;
    for (int p = 1; p <= NoPoints; ++p) {
        // Works out the expected mean the slow way, by searching the eight corners of each cell
        // for this point. Cells weigh the same: a point shared by four cells gets a quarter of
        // their sum.
        double u = 0, pres = 0;
        int n = 0;
        for (int c = 1; c <= NoCells; ++c)
            for (int* a : corner)
                if (a[c] == p) {
                    ++n;
                    u += Cxvel[c];
                    pres += Cpres[c];
                }
        const std::vector<double>& v = fe.node[p - 1];
        ASSERT_EQ(v.size(), 10u);
        SCOPED_TRACE(p);
        EXPECT_NEAR(v[3], u / n, 1e-6);
        EXPECT_NEAR(v[6], pres / n, 1e-6 * std::fabs(pres / n) + 1e-9);
        EXPECT_EQ(v[5], 0);
        EXPECT_EQ(v[9], 0);  // g has no value here
        EXPECT_EQ(v[0], Px[p]);
        // Every node stands on a grid point: its bed level exactly.
        if (std::fabs(Pz[p] - spec_.bed) < 1e-12) {
            EXPECT_EQ(v[7], spec_.bed);
        }
        // Adds 1 when the comparison holds. Of the 27 points, one touches eight cells, one on the
        // bed touches four, and the four bed corners touch one, so the checks below prove that
        // these kinds of mean were met.
        interior += n == 8;
        bedNodes += n == 4 && Pz[p] == spec_.bed;
        bedCorners += n == 1 && Pz[p] == spec_.bed;
    }
    EXPECT_EQ(interior, 1);
    EXPECT_EQ(bedNodes, 1);
    EXPECT_EQ(bedCorners, 4);
    // The order of the corners matters as much as the numbers, because a brick element takes its
    // shape from it.
    for (int c = 1; c <= NoCells; ++c)
        EXPECT_EQ(fe.element[c - 1], (std::vector<double>{double(Cpoint1[c]), double(Cpoint2[c]), double(Cpoint3[c]),
                                                           double(Cpoint4[c]), double(Cpoint5[c]), double(Cpoint6[c]),
                                                           double(Cpoint7[c]), double(Cpoint8[c])}));
    EXPECT_EQ(DisplayLayer.load(), 0);
}

TEST_F(PlanExports, TecplotFESurfaceValuesOffTheGridPoints) {
    box(2, 2, 2);
    setList({rec('z')});
    // The bed rises along j; move a bed node a quarter of the way to its neighbour.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) zval[i][j][1] = 0.1 * j;
    int p = 0;
    // Stops at the first match; 0 means not found, since points count from 1.
    for (int q = 1; q <= NoPoints && !p; ++q)
        if (Px[q] == 1.0 && Py[q] == 1.0 && Pz[q] == spec_.bed) p = q;
    ASSERT_NE(p, 0);
    // Off the grid points the bed level has to be interpolated: 0.2 at j = 2 and 0.3 at j = 3 give
    // 0.225 here.
    Py[p] = 1.25;
    writeTecplotFE();
    FeFile fe;
    fe.parse(readFile("tecplfe.dat"));
    // Grid point (2, 2) at 0.25, then (2, 3) at 0.75 (weights 0.75 and 0.25).
    EXPECT_NEAR(fe.node[p - 1][6], 0.75 * 0.2 + 0.25 * 0.3, 1e-9);
}

TEST_F(PlanExports, TecplotFENestedPart) {
    buildSavedCase(twoBlockSpec());
    Gint(24) = 0;
    ASSERT_GT(BlockTable[2].nested, 0);
    ASSERT_EQ(BlockTable[1].nested, 0);
    // Selects the nested block, whose point and cell ranges include both ends, hence the + 1 in
    // the counts below.
    Fint(268) = 2;
    writeTecplotFE();
    FeFile fe;
    fe.parse(readFile("tecplfe.dat"));
    const BlockRecord& b = BlockTable[2];
    EXPECT_EQ(fe.nodes, b.pointend - b.pointstart + 1);
    EXPECT_EQ(fe.elements, b.cellend - b.cellstart + 1);
    ASSERT_FALSE(fe.element.empty());
    // Corners are numbered within the written part, so they start at 1 and not at pointstart.
    EXPECT_EQ(fe.element[0][0], 1);
    // Nodes numbered above the main grid's last point belong to the nested block.
    for (int k = 0; k < fe.nodes; ++k) EXPECT_EQ(fe.node[k][5], b.pointstart + k > BlockTable[1].pointend ? 1 : 0);
    EXPECT_EQ(fe.node.back()[5], 1);

    Fint(268) = 0;
    writeTecplotFE();
    FeFile whole;
    whole.parse(readFile("tecplfe.dat"));
    EXPECT_EQ(whole.nodes, NoPoints);
    EXPECT_EQ(whole.node[0][5], 0);
    EXPECT_EQ(whole.node[NoPoints - 1][5], 1);

    // A choice that names no part writes the whole grid and says so once.
    Fint(268) = 7;
    // Two writes with the same bad choice: the message must be in the log, and its first and last
    // place must be the same.
    writeTecplotFE();
    writeTecplotFE();
    FeFile other;
    other.parse(readFile("tecplfe.dat"));
    EXPECT_EQ(other.nodes, NoPoints);
    const std::string text = log();
    const std::string line = "Tecplot FE file: F 268 7 selects no part of this grid, the whole grid is written\n";
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line), text.rfind(line));
}

}  // namespace

namespace {

// Loads the files with VTK's own legacy readers (Debian's python3-vtk9, so
// the system Python) and checks the dimensions, counts and arrays they find.
const char* const VtkReadBack = R"(import sys
import vtk
def arrays(data):
    pd = data.GetPointData()
    return sorted(pd.GetArrayName(k) for k in range(pd.GetNumberOfArrays()))
r = vtk.vtkStructuredGridReader()
r.SetFileName(sys.argv[1]); r.ReadAllScalarsOn(); r.ReadAllVectorsOn(); r.Update()
g = r.GetOutput()
print(list(g.GetDimensions()), g.GetNumberOfPoints(), arrays(g))
u = vtk.vtkUnstructuredGridReader()
u.SetFileName(sys.argv[2]); u.ReadAllScalarsOn(); u.ReadAllVectorsOn(); u.Update()
g = u.GetOutput()
print(g.GetNumberOfPoints(), g.GetNumberOfCells(), arrays(g))
)";

}  // namespace

TEST_F(PlanExports, VtkReadersLoadThe2DAnd3DFiles) {
    // Without the VTK module the test is skipped, not failed.
    if (std::system("/usr/bin/python3 -c 'import vtk' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-vtk9 is not installed";
    box(3, 2, 2);
    setList({rec('p', 1), rec('z')});
    writeParaView2D(0, 0);
    writeParaView3D(1);
    std::FILE* f = std::fopen("read_vtk.py", "w");
    ASSERT_NE(f, nullptr);
    std::fputs(VtkReadBack, f);
    std::fclose(f);
    // Errors of the script go to the same file as its output, so a failure shows the Python
    // message.
    ASSERT_EQ(std::system("/usr/bin/python3 read_vtk.py ParaView2.vtk ParaView3U.vtk > read_vtk.out 2>&1"), 0)
        << readFile("read_vtk.out");
    char want[256];
    // The names come sorted from the script. The plan file names the level of the pressure and
    // calls its vectors Velocities; the 3D file has Pressure and Velocity.
    std::snprintf(want, sizeof want,
                  "[5, 4, 1] 20 ['Bed_level', 'Pressure_1', 'Velocities']\n%d %d ['Bed_level', 'Pressure', 'Velocity']\n",
                  BlockTable[1].pointend, BlockTable[1].cellend);
    EXPECT_EQ(readFile("read_vtk.out"), want);
}

}  // namespace plan_exports_test
}  // namespace
