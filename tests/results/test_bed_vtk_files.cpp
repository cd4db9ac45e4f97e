// The bed-layer VTK files (line files, 3D file) and the bed continuity test
// file on a box grid with hand-set layers.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/bed_vtk_files.h"
#include "core/results/export_variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

// The prefix "SCALARS " is eight characters long, so the name runs from position 8 to the next
// space: "SCALARS D50 float" gives D50. The names stay in file order, and the tests compare that
// order too.
std::vector<std::string> scalarNames(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& l : linesOf(text))
        if (l.rfind("SCALARS ", 0) == 0) names.push_back(l.substr(8, l.find(' ', 8) - 8));
    return names;
}

// The lines after "SCALARS <name> ..." and its lookup table, up to the next blank line.
std::vector<std::string> scalarLines(const std::string& text, const std::string& name) {
    const std::vector<std::string> lines = linesOf(text);
    std::vector<std::string> out;
    // The space after the name keeps Sediment_fraction_1 from matching Sediment_fraction_10. The
    // first match ends the search, and a name that is not in the file leaves the list empty.
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].rfind("SCALARS " + name + " ", 0) == 0) {
            for (std::size_t m = k + 2; m < lines.size() && !lines[m].empty(); ++m) out.push_back(lines[m]);
            break;
        }
    return out;
}

// Serves checkTracer, which is a free function and not part of the fixture. A file that cannot be
// opened gives an empty string, so it shows up as a failed comparison and not as an error here.
std::string readFileText(const char* name) {
    std::ifstream in(name);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Derived fixtures change the number of sizes by overriding sizeCount(), which SetUp() reads
// before it builds the grid. The layers and the base level stay the same for them.
class BedVtkFiles : public ResultsTest {
protected:
    // Block 1 of 2 x 2 columns (i, j 2..3), two sizes, three stored layers;
    // column (2, 2) holds three layers, the others one.
    virtual int sizeCount() const { return 2; }
    // The options and the size count go in before build(), and the arrays are filled after it,
    // because NoBedCells, pointbed, ni and nj describe this box only once it has been built.
    void SetUp() override {
        ResultsTest::SetUp();
        Fint(37) = 3;
        Fint(134) = 3;
        nfractions = sizeCount();
        build();
        Diameter[1] = 0.02;
        Diameter[2] = 0.002;
        // Both flags are globals that outlive a test. Clearing them makes each test a new run, so
        // a title or warning from an earlier test does not suppress the one expected here.
        BedtestHeaderWritten = 0;
        TracerWarningWritten = 0;
        // BlayerTop holds the index of the top layer, not a count: 0 leaves one layer and 2 gives
        // three. Bed cells are numbered from 1.
        for (int b = 1; b <= NoBedCells; ++b) BlayerTop[b] = 0;
        BlayerTop[pointbed[2][2]] = 2;
        // The base under the bed is flat at -1 over the whole array, edge rows included, so the
        // bottom layer of a column runs from -1 to -1 plus its thickness.
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) Surfaces[3][i][j] = -1.0;
    }
};

}  // namespace

TEST_F(BedVtkFiles, LineFileAlongJ) {
    const int b = pointbed[2][2];
    // Layer 2 of the first column: no fraction at all.
    BSedDistrib[2][1][b] = BSedDistrib[2][2][b] = 0;
    BSedDistrib[0][1][b] = 0.6;
    BSedDistrib[0][2][b] = 0.4;
    // Layer 1: the finer size dominates.
    BSedDistrib[1][1][b] = 0.3;
    BSedDistrib[1][2][b] = 0.7;
    writeParaBed2D(1, 2);
    const std::string text = readFile("ParaBed2D.vtk");
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "# vtk DataFile Version 2.0");
    EXPECT_EQ(lines[1].rfind("KOBRU 2 2D bed file ", 0), 0u);
    EXPECT_EQ(lines[2], "ASCII");
    EXPECT_EQ(lines[3], "DATASET POLYDATA");
    EXPECT_EQ(lines[4], "POINTS 16 float");
    // Laid out by distance: the first column from s 0 to 1, bottom at the base level -1.
    const double t0 = BSedDistrib[0][0][b];
    char want[200];
    std::snprintf(want, sizeof want, "0.000000 0.500000 -1.000000  1.000000 0.500000 -1.000000  1.000000 0.500000 %lf  0.000000 0.500000 %lf",
                  -1 + t0, -1 + t0);
    // One line of text holds the four corners of a polygon, in order around it: bottom left,
    // bottom right, top right, top left.
    EXPECT_EQ(lines[5], want);
    EXPECT_EQ(lines[8].substr(0, 8), "1.000000");  // the second column starts at s = 1
    // The 20 counts the integers that follow: four polygons with five each, the corner count 4 and
    // four indices. Polygons share no points, so the indices run on from 0 to 15.
    EXPECT_EQ(lines[10], "POLYGONS 4 20");
    EXPECT_EQ(lines[11], "4 0 1 2 3");
    EXPECT_EQ(lines[14], "4 12 13 14 15");
    EXPECT_EQ(lines[16], "CELL_DATA 4");
    // This test does not set F 462, so no fraction scalars stand between these two.
    EXPECT_EQ(scalarNames(text), (std::vector<std::string>{"D50", "Dominant_size"}));
    const std::vector<std::string> dom = scalarLines(text, "Dominant_size");
    ASSERT_EQ(dom.size(), 2u);  // one line per column
    // From the bottom up: 0.6 of size 1 gives 0.02, 0.7 of size 2 gives 0.002, and the layer
    // without any fraction gives 0.
    EXPECT_EQ(dom[0], " 0.020000 0.002000 0.000000");
    const std::vector<std::string> d50 = scalarLines(text, "D50");
    ASSERT_EQ(d50.size(), 2u);
    // Sizes count from 1, so element 0 is only a placeholder.
    double f[3] = {0, BSedDistrib[0][1][b], BSedDistrib[0][2][b]};
    std::ostringstream first;
    first << " " << percentileDiameter(f, 2, 0.5);
    EXPECT_EQ(d50[0].substr(0, first.str().size()), first.str());
    // All fractions 0: D50 is the coarsest diameter.
    EXPECT_EQ(d50[0].substr(d50[0].rfind(' ')), " 0.02");
    EXPECT_EQ(StatusText.get(), "have written ParaBed file  ");
    // The continuity file depends on F 404, which this test leaves alone.
    EXPECT_FALSE(fileExists("bedtest"));
}

TEST_F(BedVtkFiles, LineChoice) {
    struct Case {
        int line;
        bool written;
        int polygons;
    };
    // Block 1: j 2..3, so line 0 is line 2 (three layers plus one).
    const Case cases[] = {{-1, false, 0}, {1, false, 0}, {0, true, 4}, {2, true, 4}, {3, true, 2}, {4, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this, a file left by the previous case would make a call that writes nothing
        // look as if it had written one.
        std::remove("ParaBed2D.vtk");
        writeParaBed2D(1, c.line);
        ASSERT_EQ(fileExists("ParaBed2D.vtk"), c.written);
        if (c.written) {
            EXPECT_EQ(linesOf(readFile("ParaBed2D.vtk"))[4], "POINTS " + std::to_string(4 * c.polygons) + " float");
        }
    }
}

TEST_F(BedVtkFiles, CrossLineFileAtThePlanPosition) {
    // F 462 adds one fraction scalar per size between D50 and Dominant_size.
    Fint(462) = 1;
    // The line number is an i here, where writeParaBed2D takes a j, and the points carry plan
    // coordinates instead of a distance along the line.
    writeParaBed2DC(1, 3);
    const std::string text = readFile("ParaBed2DC.vtk");
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_EQ(lines[4], "POINTS 8 float");  // columns (3, 2) and (3, 3), one layer each
    // Point A of column (3, 2): x between grid lines 2 and 3 at j 1, y of (3, 1).
    EXPECT_EQ(lines[5].substr(0, 18), "1.500000 0.000000 ");
    // The second polygon is column (3, 3): the same x, one cell further in y.
    EXPECT_EQ(lines[6].substr(0, 18), "1.500000 1.000000 ");
    EXPECT_EQ(scalarNames(text), (std::vector<std::string>{"D50", "Sediment_fraction_1", "Sediment_fraction_2", "Dominant_size"}));
    EXPECT_EQ(scalarLines(text, "Sediment_fraction_2").size(), 2u);
}

TEST_F(BedVtkFiles, ThreeDFileOfHexahedra) {
    writeParaBed3D(1);
    const std::string text = readFile("ParaBed3D.vtk");
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_EQ(lines[1].rfind("KOBRU 2 3D bed file ", 0), 0u);
    EXPECT_EQ(lines[3], "DATASET UNSTRUCTURED_GRID");
    EXPECT_EQ(lines[4], "POINTS 48 float");  // six cells: 3 + 1 + 1 + 1
    // Type 12 is the hexahedron of the VTK format.
    EXPECT_TRUE(contains(text, "\nCELL_TYPES 6\n12\n12\n12\n12\n12\n12\n\nCELL_DATA 6\n"));
    // Six cells with nine integers each, the corner count 8 and eight indices, make 54.
    // Neighbouring cells repeat their common corners, hence 6 x 8 = 48 points.
    EXPECT_TRUE(contains(text, "CELLS 6 54\n8 0 1 2 3 4 5 6 7\n"));
    EXPECT_TRUE(contains(text, "CELL_DATA 6\n"));
    EXPECT_EQ(scalarNames(text), (std::vector<std::string>{"Sediment_fraction_1", "Sediment_fraction_2"}));
    const std::vector<std::string> f1 = scalarLines(text, "Sediment_fraction_1");
    // One text line per column, with the layers of that column side by side from the bottom up.
    ASSERT_EQ(f1.size(), 4u);
    const int b = pointbed[2][2];
    std::ostringstream want;
    want << BSedDistrib[0][1][b] << " " << BSedDistrib[1][1][b] << " " << BSedDistrib[2][1][b] << " ";
    EXPECT_EQ(f1[0], want.str());
}

// The tracer scalar by size count; the 3D file carries nothing else with F 433.
TEST_F(BedVtkFiles, TracerBySizeCount) {
    Fint(433, 1) = 1;
    writeParaBed2D(1, 2);
    writeParaBed3D(1);
    // Two sizes define no tracer: no scalar, one log line per run.
    EXPECT_EQ(scalarNames(readFile("ParaBed2D.vtk")), (std::vector<std::string>{"D50", "Dominant_size"}));
    EXPECT_EQ(scalarNames(readFile("ParaBed3D.vtk")), std::vector<std::string>{});
    // Both writers run into the missing tracer, but they share one flag, so two calls leave one
    // line.
    EXPECT_EQ(countOf(log(), "Warning: no tracer sizes are defined for 2 sizes\n"), 1);
}

namespace {
// The tracer sums the fractions of its sizes: " %lf" in the line file, "%lg " in the 3D file.
void checkTracer(const std::vector<int>& sizes) {
    Fint(433, 1) = 1;
    const int b = pointbed[2][2];
    // Size s gets the fraction 0.001 s, so leaving out one size or adding one changes the sum.
    for (int s = 1; s <= nfractions; ++s) BSedDistrib[0][s][b] = 0.001 * s;
    double sum = 0;
    for (int s : sizes) sum += 0.001 * s;
    writeParaBed3D(1);
    const std::string text = readFileText("ParaBed3D.vtk");
    EXPECT_EQ(scalarNames(text), std::vector<std::string>{"Tracer"});
    std::ostringstream want;
    want << sum << " ";
    // The first value of the first line is the bottom layer of column (2, 2), the layer filled
    // above.
    EXPECT_EQ(scalarLines(text, "Tracer")[0].substr(0, want.str().size()), want.str());
    writeParaBed2D(1, 2);
    char line[40];
    std::snprintf(line, sizeof line, " %lf", sum);
    EXPECT_EQ(scalarLines(readFileText("ParaBed2D.vtk"), "Tracer")[0].substr(0, std::strlen(line)), line);
}

// SetUp() calls the override before build(), so the box is built for ten sizes and checkTracer can
// fill fractions up to size 10.
struct TenSizes : BedVtkFiles {
    int sizeCount() const override { return 10; }
};
struct EighteenSizes : BedVtkFiles {
    int sizeCount() const override { return 18; }
};
}  // namespace

// The sizes add up to 24, so the tracer is 0.024: "0.024 " in the 3D file and " 0.024000" in the
// line file.
TEST_F(TenSizes, Tracer) { checkTracer({3, 5, 7, 9}); }
// These twelve sizes add up to 116, which gives a tracer of 0.116.
TEST_F(EighteenSizes, Tracer) { checkTracer({2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17}); }

TEST_F(BedVtkFiles, BedtestTitleOncePerRun) {
    // With F 404 at 5, writeParaBed2D also writes the continuity file and adds a section to it on
    // each call.
    Fint(404, 1) = 5;
    Iter = 7;
    writeParaBed2D(1, 2);
    Iter = 8;
    writeParaBed2D(1, 3);
    const std::string text = readFile("bedtest");
    EXPECT_EQ(countOf(text, "Continuity test file: Bed defect, Bedmove[b],Sum BSedDistrib[0], Surf[OR]-Surf[LB], "
                            "Cxvel, Cyvel, Ckinen\n\n"),
              1);
    EXPECT_EQ(text.find("Continuity"), 0u);
    EXPECT_TRUE(contains(text, "\nIter 7\n\n"));
    EXPECT_TRUE(contains(text, "\nIter 8\n\n"));
    EXPECT_EQ(linesOf(text).size(), 2u + 2 * (3u + 4u));  // title, blank; per call blank, Iter, blank, four columns
}

TEST_F(BedVtkFiles, NumberedNames) {
    Pint(10) = 1;
    writeParaBed2D(1, 2);
    writeParaBed2D(1, 2);
    writeParaBed2DC(1, 3);
    writeParaBed3D(1);
    EXPECT_TRUE(fileExists("pab2_2_00000.vtk"));
    EXPECT_TRUE(fileExists("pab2_2_00001.vtk"));
    // The cross-line and 3D files start at 00000 although two line files exist by now, so the
    // count does not run across the kinds.
    EXPECT_TRUE(fileExists("pabc2_3_00000.vtk"));
    EXPECT_TRUE(fileExists("pab3_00000.vtk"));
}

TEST_F(BedVtkFiles, UnwritableNamesStopTheRun) {
    struct Case {
        const char* name;
        void (*write)();
        int p10;
    };
    const Case cases[] = {
        {"bedtest", [] { Fint(404, 1) = 5; writeParaBed2D(1, 0); }, 0},  // before its line file is blocked
        {"ParaBed2D.vtk", [] { writeParaBed2D(1, 0); }, 0},
        {"ParaBed2DC.vtk", [] { writeParaBed2DC(1, 0); }, 0},
        {"ParaBed3D.vtk", [] { writeParaBed3D(1); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed names must be in use, since a numbered name would miss the directory that
        // blocks the file.
        Pint(10) = c.p10;
        std::remove(c.name);  // left by an earlier case
        ASSERT_EQ(mkdir(c.name, 0755), 0);  // a directory cannot be opened for writing
        // The call runs in a child process, so its exit does not end the test program. The F 404
        // set by the first case also stays in that child; otherwise the bedtest directory left
        // behind would stop the later cases before they reach their own file.
        EXPECT_EXIT(c.write(), ExitedWithCode(exitStatus(-3)), "");
        EXPECT_EQ(countOf(log(), std::string("cannot open file '") + c.name + "' "), 1);
    }
}

// ------------------------------------------------------------ read-back

#include "core/results/interres_sections.h"
#include "core/results/paraview_files.h"

#include <cstdlib>

namespace {

// Loads each file with the legacy reader of its dataset type (Debian's
// python3-vtk9, so the system Python), collecting every message VTK reports.
const char* const VtkReadBack = R"(import sys
import vtk
log = vtk.vtkStringOutputWindow()
vtk.vtkOutputWindow.SetInstance(log)
readers = {'poly': vtk.vtkPolyDataReader, 'structured': vtk.vtkStructuredGridReader,
           'unstructured': vtk.vtkUnstructuredGridReader}
for arg in sys.argv[1:]:
    kind, name = arg.split(':')
    r = readers[kind]()
    r.SetFileName(name); r.ReadAllScalarsOn(); r.ReadAllVectorsOn(); r.Update()
    g = r.GetOutput()
    data = g.GetCellData() if kind != 'structured' or g.GetPointData().GetNumberOfArrays() == 0 else g.GetPointData()
    names = [data.GetArrayName(k) for k in range(data.GetNumberOfArrays())]
    first = data.GetArray(0).GetTuple(0)[0] if names else 0
    print(name, g.GetNumberOfPoints(), g.GetNumberOfCells(), names, '%.4g' % first)
print('messages:', repr(log.GetOutput()))
)";

}  // namespace

// Writes the bed and section files, lets VTK's legacy readers load them in a Python process, and
// compares the points, cells, array names and first values that the script prints. This finds
// format errors that a comparison of text lines can miss.
TEST_F(BedVtkFiles, VtkReadersLoadEveryFile) {
    // Importing the module is the probe: a missing interpreter and a missing module both give a
    // nonzero status.
    if (std::system("/usr/bin/python3 -c 'import vtk' >/dev/null 2>&1") != 0) {
        // In CI the module is part of the image: its absence is a failure there.
        if (std::getenv("CI")) FAIL() << "python3-vtk9 is not installed";
        GTEST_SKIP() << "python3-vtk9 is not installed";
    }
    Fint(462) = 1;
    const int b = pointbed[2][2];
    // A value that is easy to recognise as the first scalar of the files that start with this
    // layer.
    BSedDistrib[0][1][b] = 0.25;
    writeParaBed2D(1, 2);
    writeParaBed2DC(1, 2);
    writeParaBed3D(1);
    writeParaBed3(1);
    // Both writers use the name ParaBed3.vtk, so the point version has to move away before the
    // cell version replaces it.
    std::rename("ParaBed3.vtk", "ParaBed3P.vtk");
    writeParaBed3Cells(1);
    ExportVariables[0] = ExportVariable{0, 0, 0, 'p'};
    Gint(24) = 1;
    writeParaCross(1, 2);

    // Two points over the columns of block 1, with the cells around them.
    SectionPoint p[2] = {};
    // The points (0.5, 1.5) and (1.5, 1.5) are the centres of columns (2, 3) and (3, 3).
    for (int k = 0; k < 2; ++k) {
        p[k].x = 0.5 + k;
        p[k].y = 1.5;
        p[k].found = true;
        const int d = p[k].cell[0] = zval[2 + k][3][0] + 1;  // the top of a two-cell column
        p[k].cell[1] = Ccells[d];
        p[k].cell[2] = Ccellw[d];
        // Cell 0 stands for no neighbour, so the diagonal cell is looked up only if the western
        // one exists. Missing cells get weight 0 below.
        p[k].cell[3] = p[k].cell[2] ? Ccells[p[k].cell[2]] : 0;
        for (int m = 0; m < 4; ++m) p[k].weight[m] = p[k].cell[m] ? 1.0 : 0.0;
    }
    // A uniform concentration comes out of the weighting unchanged, so the expected first value is
    // 0.5 for both concentration files.
    for (int c = 1; c <= NoCells; ++c) Cconc[0][c] = 0.5;
    std::fill(F329Switches, F329Switches + F329SwitchCount, 0);
    struct Product {
        int f48;
        const char* from;
        const char* to;
    };
    const Product products[] = {{12, "ParaView2c.vtk", "ParaView2c.vtk"},
                                {16, "ParaView2cc.vtk", "ParaView2cc_cells.vtk"},
                                {20, "ParaView2cc.vtk", "ParaView2cc_even.vtk"}};
    // F 48 chooses the product. The values 16 and 20 write to the same name, so each file is
    // renamed before the next call.
    for (const Product& pr : products) {
        Fint(48) = pr.f48;
        writeSectionProducts(p, 2);
        std::rename(pr.from, pr.to);
    }
    std::FILE* f = std::fopen("read_vtk.py", "w");
    ASSERT_NE(f, nullptr);
    std::fputs(VtkReadBack, f);
    std::fclose(f);
    // Error output goes into the same file, so a Python traceback appears in the failure message.
    ASSERT_EQ(std::system("/usr/bin/python3 read_vtk.py poly:ParaBed2D.vtk poly:ParaBed2DC.vtk "
                          "unstructured:ParaBed3D.vtk structured:ParaBed3P.vtk structured:ParaBed3.vtk "
                          "poly:ParaCross_1_2.vtk structured:ParaView2c.vtk structured:ParaView2cc_cells.vtk "
                          "structured:ParaView2cc_even.vtk > read_vtk.out 2>&1"),
              0)
        << readFile("read_vtk.out");
    std::ostringstream d50;
    {
        double fr[3] = {0, 0.25, BSedDistrib[0][2][b]};
        char buf[32];
        // The format is the one used in the script, because the numbers are compared as text.
        std::snprintf(buf, sizeof buf, "%.4g", percentileDiameter(fr, 2, 0.5));
        d50 << buf;
    }
    char top[32];
    std::snprintf(top, sizeof top, "%.4g", BSedDistrib[2][1][b]);  // layer 2 of column (2, 2) at the lattice corner
    // For the cell version of ParaBed3, 2 x 2 columns with 3 layers give 12 cells and 3 x 3 x 4 =
    // 36 points. The last entry stops before its value, so the first velocity is left open.
    const std::string want =
        "ParaBed2D.vtk 16 4 ['D50', 'Sediment_fraction_1', 'Sediment_fraction_2', 'Dominant_size'] " + d50.str() + "\n"
        "ParaBed2DC.vtk 16 4 ['D50', 'Sediment_fraction_1', 'Sediment_fraction_2', 'Dominant_size'] " + d50.str() + "\n"
        "ParaBed3D.vtk 48 6 ['Sediment_fraction_1', 'Sediment_fraction_2'] 0.25\n"
        "ParaBed3P.vtk 80 36 ['Sediment_fraction_1', 'Sediment_fraction_2'] " + top + "\n"
        "ParaBed3.vtk 36 12 ['Sediment_fraction_1', 'Sediment_fraction_2'] 0.25\n"
        "ParaCross_1_2.vtk 16 4 ['Velocity', 'Pressure'] ";
    const std::string out = readFile("read_vtk.out");
    EXPECT_EQ(out.substr(0, want.size()), want) << out;
    // Two section points at four heights give 8 points and 1 x 3 cells. The even version has five
    // heights, hence 10 points and 4 cells.
    EXPECT_TRUE(contains(out, "ParaView2c.vtk 8 3 ['Velocities'] "));
    EXPECT_TRUE(contains(out, "ParaView2cc_cells.vtk 8 3 ['Concentrations_0', 'Concentrations_1', 'Concentrations_2'] 0.5\n"));
    EXPECT_TRUE(contains(out, "ParaView2cc_even.vtk 10 4 ['Concentrations_0', 'Concentrations_1', 'Concentrations_2'] 0.5\n"));
    // A reader can report a problem and still return data, so the collected messages must be empty
    // as well.
    EXPECT_TRUE(contains(out, "messages: ''\n")) << out;
}
