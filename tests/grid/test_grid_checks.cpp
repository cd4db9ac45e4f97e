// The grid checks: silent on generated grids, exactly the code of a corrupted
// link, the F 488 relaxations, and the face-table report.
#include "grid/column_grid.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/grid/cell_sides.h"
#include "core/grid/grid_checks.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace grid_checks_test {

using GridChecks = CaseFolderTest;

namespace {
// (code, cell) of every "Error %d in grid for cell %d" line since `from`.
std::set<std::pair<int, int>> reported(std::size_t from) {
    std::set<std::pair<int, int>> r;
    for (const std::string& line : logLinesSince(from)) {
        int code = 0, cell = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "Error %d in grid for cell %d", &code, &cell), 2) << line;
        r.insert({code, cell});
    }
    return r;
}

// One block of 3 x 2 columns with 2 cells each: columns are numbered j outer,
// i inner, so the cells of row j = 0 are 1-6 and of row 1 are 7-12.
ColumnGridSpec smallBlock() {
    ColumnGridSpec s;
    s.nx = {3};
    s.ny = 2;
    s.nz = 2;
    return s;
}
}  // namespace

TEST_F(GridChecks, GeneratedGridsPassEveryCheck) {
    std::vector<ColumnGridSpec> specs(3);
    specs[0] = smallBlock();
    specs[1].nx = {3, 2};  // two blocks joined by connectNeighbour
    specs[1].nz = 3;
    specs[2].nx = {2, 3};
    specs[2].shear = 0.5;
    for (const ColumnGridSpec& s : specs) {
        buildColumnGrid(s);
        expectGridInvariants();
        const std::size_t before = logSize();
        checkFaceTables();
        EXPECT_EQ(logLinesSince(before), std::vector<std::string>({
                                             "Have checked grid from cell 1 to " + std::to_string(NoCells),
                                             "Have checked grid from surface 1 to " + std::to_string(NoSurfaces),
                                             "",
                                         }));
    }
    // The box fixture of the solver tests, one and two blocks.
    for (const int second : {0, 2}) {
        BoxGridShape b;
        b.nx2 = second;
        buildBoxGrid(b);
        expectGridInvariants();
    }
}

TEST_F(GridChecks, CorruptedLinkGivesExactlyItsCode) {
    // Cell 1 is the south-west lowest cell, 2 the one above it, 3 the lowest
    // cell of the column east of it; cell 5 the lowest of the east column.
    struct Case {
        const char* name;
        int f488;
        std::function<void()> corrupt;
        std::set<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"south neighbour's north link", 0, [] { Ccelln[Ccells[9]] = 1; }, {{1, 9}}},
        {"bottom neighbour's top link", 0, [] { Ccellt[1] = 3; }, {{5, 2}}},
        {"east face lost its first cell", 0, [] { Fcell1[Csurfe[1]] = 0; }, {{7, 1}}},
        {"bottom face names another cell", 0, [] { Fcell2[Csurfb[3]] = 4; }, {{12, 3}}},
        {"east-edge face slot", 0, [] { Fpoint2[Csurfe[5]] = Cpoint1[5]; }, {{14, 5}}},
        {"shared face slot seen from both cells", 0, [] { Fpoint1[Csurfe[1]] = Cpoint1[1]; }, {{13, 1}, {21, 3}}},
        {"top face slot", 0, [] { Fpoint4[Csurft[2]] = Cpoint1[2]; }, {{36, 2}}},
        {"open side above a joined lowest cell", 0, [] { Ccellw[4] = 0; }, {{100, 4}, {111, 4}}},
        {"open side above a joined lowest cell, F 488", 1, [] { Ccellw[4] = 0; }, {}},
        {"boundary cell without west face", 0, [] { Csurfw[1] = 0; }, {{10, 1}, {21, 1}, {22, 1}, {23, 1}, {24, 1}}},
        {"boundary cell without west face, F 488", 1, [] { Csurfw[1] = 0; }, {}},
        {"link far outside the arrays", 0, [] { Ccelle[1] = 1 << 30; }, {{4, 1}, {3, 3}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        buildColumnGrid(smallBlock());
        ASSERT_EQ(Ccelle[1], 3);
        Fint(488) = k.f488;
        k.corrupt();
        StatusText.set("");
        const std::size_t before = logSize();
        checkGrid();
        EXPECT_EQ(reported(before), k.expected);
        Fint(488) = 0;
    }
}

TEST_F(GridChecks, StatusTextHoldsTheLastError) {
    buildColumnGrid(smallBlock());
    Fcell1[Csurfe[1]] = 0;
    Fcell1[Csurft[3]] = 0;
    checkGrid();
    EXPECT_EQ(StatusText.get(), "Error 9 in grid for cell 3 ");
    EXPECT_NE(log().find("Error 7 in grid for cell 1\nError 9 in grid for cell 3\n"), std::string::npos);
}

// A cell whose top corner lies below its bottom corner: checkGrid gives it
// code 40 and names its column; the generator's check names it too.
TEST_F(GridChecks, CellOfNegativeHeightIsNamedWithItsColumn) {
    const ColumnGridSpec spec = smallBlock();
    buildColumnGrid(spec);
    const int c = 2;  // the top cell of the first column
    ASSERT_EQ(Ccellb[c], 1);
    Pz[Cpoint5[c]] = Pz[Cpoint1[c]] - 0.3;
    const std::string column = "(" + std::to_string(columnI(spec, 0, 0)) + "," + std::to_string(columnJ(0)) + ")";
    const std::string named =
        "Cell 2 of column " + column + " has a negative height: corner 5 lies 0.300000 m below corner 1";

    std::size_t before = logSize();
    checkGrid();
    EXPECT_EQ(logLinesSince(before), std::vector<std::string>({"Error 40 in grid for cell 2", named}));

    before = logSize();
    EXPECT_EQ(reportNegativeHeights(), 1);
    EXPECT_EQ(logLinesSince(before),
              std::vector<std::string>({named, "Error: cells of negative height in the grid: 1"}));

    // A zero height (a cell pinched onto the bed) is no fault.
    Pz[Cpoint5[c]] = Pz[Cpoint1[c]];
    before = logSize();
    EXPECT_EQ(reportNegativeHeights(), 0);
    checkGrid();
    EXPECT_TRUE(logLinesSince(before).empty());
}

TEST_F(GridChecks, FaceTablesReportSlotsAndSideCodes) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        int f159Fifth;
        std::function<void()> corrupt;
        std::function<Lines()> lines;  // before the two closing lines
    };
    const Case cases[] = {
        {"east slot", 0, [] { Fcell1[Csurfe[1]] = 0; },
         [] { return Lines{"Grid error for cell 1 e, Fcell1[" + std::to_string(Csurfe[1]) + "] = 0"}; }},
        {"east slot, F 159 5th 5", 5, [] { Fcell1[Csurfe[1]] = 0; }, [] { return Lines{}; }},
        {"top side code", 0, [] { Ftype1[Csurft[1]] = 5; },
         [] {
             const std::string f = std::to_string(Csurft[1]);
             return Lines{"Grid error for cell 1 t, Ftype1[" + f + "] = 5",
                          "Grid error for surface " + f + ", type = 5, cell 1"};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        buildColumnGrid(smallBlock());
        Fint(159, 5) = k.f159Fifth;
        k.corrupt();
        Lines expected = k.lines();
        expected.push_back("Have checked grid from cell 1 to 12");
        expected.push_back("Have checked grid from surface 1 to " + std::to_string(NoSurfaces));
        expected.push_back("");
        const std::size_t before = logSize();
        checkFaceTables();
        EXPECT_EQ(logLinesSince(before), expected);
        Fint(159, 5) = 0;
    }
    // Nothing at all with F 488 > 0.
    buildColumnGrid(smallBlock());
    Fint(488) = 1;
    Fcell1[Csurfe[1]] = 0;
    const std::size_t before = logSize();
    checkFaceTables();
    EXPECT_EQ(logSize(), before);
}

}  // namespace grid_checks_test
}  // namespace
