// The cell dumps for tracing a diverging case, on a box of four cells: their
// lines and order, the cells they pick, the stop request of the pressure
// dump, the trigger of the triangle-cell dump and a log that cannot be opened.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/bugtrap.h"
#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_sources.h"
#include "core/flow/pressure_correction.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

// Runs the cell dumps on a four-cell grid filled with values that can be told apart, then compares
// the text they add to the log. The fixture rebuilds the global case state and remembers the log
// length, so a test reads back just what its own calls wrote. Tests set the globals the dumps read
// (Equation, Cf, the F options) between building and dumping. Some compare whole lines, others a
// line's label where the numbers come from the grid geometry. The last test swaps the log for a
// directory and expects the process to end.
std::string ints(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += " " + std::to_string(x);
    return s;
}

// Columns (2,2) with cells 1 (bed) and 2, and (3,2) with cells 3 and 4: cell
// 1 has only an east (3) and a top (2) neighbour.
const BoxGridShape FourCells{2, 0, 1, 2, 1.0, 1.0, 0.5};

class Bugtrap : public CaseFolderTest {
protected:
    // May be called repeatedly in one test: it starts from a reset state and moves the log mark. F
    // 153 has to be set before the grid is built, as it decides whether Cpres_res exists
    // afterwards.
    void build(int f153 = 0) {
        resetCaseState();
        resetEquationContext();
        Fint(153) = f153;
        MaxCeller = MaxPoints = 100;
        MaxFlater = 400;
        buildBoxGrid(FourCells);
        // Starts at 0 because a missing neighbour has index 0 and the dumps print that element.
        // Multiples of the cell number show which cell a printed value came from: invAp 0.375 is
        // 0.125 * 3, so cell 3.
        for (int c = 0; c <= NoCells; ++c) {
            const double v = c == 0 ? 0.0 : 1.0;  // element 0 stays 0
            Cxvel[c] = 0.25 * c;
            Cyvel[c] = 0.5 * c;
            // The condition avoids -0.125 * 0, which is negative zero and would print as
            // -0.000000.
            Czvel[c] = c ? -0.125 * c : 0.0;
            Cpres[c] = 10.0 * c;
            CinvAp[c] = 0.125 * c;
            Cgamma[c] = 0.001 * v;
            Ckinen[c] = 0.001 * v;
            Cepsilon[c] = 0.0002 * v;
            Cap[c] = 2.0 * v;
            Csource[c] = 3.0 * v;
            Caw[c] = 1 * v, Cas[c] = 2 * v, Cae[c] = 3 * v, Can[c] = 4 * v, Cat[c] = 5 * v, Cab[c] = 6 * v;
        }
        // The flux carries the face number, so 107 in a dump can only be face 7 and a swapped
        // direction shows.
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 100.0 + f;
        Fflux[0] = Fareas[0] = 0.0;
        // Taken last, so that nothing logged while building counts as dump output.
        logBefore_ = log().size();
    }
    std::string newLog() const { return log().substr(logBefore_); }

    size_t logBefore_ = 0;
};

TEST_F(Bugtrap, CellDumpWritesItsElevenLines) {
    build();
    Iter = 7;
    Equation = 2;
    Cf = Cyvel;
    // F 218 selects the cell to dump; the argument of bugtrapCell is just the inner iteration
    // printed in the heading.
    Fint(218, 2) = 1;
    bugtrapCell(2);
    // Face numbers are read from the grid tables, so the expected lines do not depend on how the
    // builder numbers faces.
    const int w = Csurfw[1], s = Csurfs[1], e = Csurfe[1], n = Csurfn[1], t = Csurft[1], b = Csurfb[1];
    // Formats like the dump, with a space before each number, so the result can be appended
    // directly to a label.
    auto faceValues = [&](const double* a, std::initializer_list<int> faces) {
        std::string out;
        char buf[32];
        for (int f : faces) {
            std::snprintf(buf, sizeof buf, " %e", a[f]);
            out += buf;
        }
        return out;
    };
    const std::vector<std::string> want = {
        "Bugtrap, values for Iter = 7, cellno = 1, Equation = 2, InnerIter = 2",
        "Cf = 0.500000, Cap = 2.000000, Csource = 3.000000",
        "Velocities: 0.250000 0.500000 -0.125000, Diffusion, k, epsilon: 0.001000 1.000000e-03 2.000000e-04, "
        "Volume: 0.500000",
        "Neigbours id: wsentb: 0 0 3 0 2 0",
        "Neigbours anb: wsentb: 1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 6.000000e+00",
        "Neigbour surfaces id:" + ints({w, s, e, n, t, b}),
        "Neigbour surfaces neighbours id 1: 0 0 1 1 1 0",
        "Neigbour surfaces neighbours id 2: 1 1 3 0 2 1",
        "Neigbours areas: wsen:" + faceValues(Fareas, {w, s, e, n}),
        "Neigbours fluxes: wsentb:" + faceValues(Fflux, {w, s, e, n, t, b}),
        // The cell, then w s e n t b: missing neighbours print element 0.
        "invAp: lwsentb: 0.125000 0.000000 0.000000 0.375000 0.000000 0.250000 0.000000",
    };
    // Comparing the whole vector also catches an extra, missing or reordered line.
    EXPECT_EQ(linesOf(newLog()), want);
}

TEST_F(Bugtrap, CellOutsideTheGridGivesAWarningOnly) {
    // Zero, a negative number and the first number past the four cells. Building inside the loop
    // moves the log mark, so each round sees its own warning.
    for (int cell : {0, -3, 5}) {
        build();
        Fint(218, 2) = cell;
        bugtrapCell(1);
        EXPECT_EQ(newLog(), "Warning: F 218 cell " + std::to_string(cell) + " is outside 1 to 4, no bugtrap dump\n");
    }
}

TEST_F(Bugtrap, PressureDumpTakesOutOfBoundsCellsAndAsksToStop) {
    const struct {
        // stays is the value F 183 must hold after the calls: 1 becomes 99 after one dump, while
        // 50 is still 50 after two.
        int f183, calls, stays;
    } cases[] = {{1, 1, 99}, {50, 2, 50}};
    for (const auto& k : cases) {
        build();
        Equation = 4;
        Cf = Cpcorr;
        // Exactly 100000 and exactly 0.001 are within bounds.
        Cf[1] = 100000.0;
        // Cell 2 fails on the size of Cf although it is negative, and cell 4 fails on Cap just
        // below 0.001. Cells 1 and 3 sit exactly on the limits and must not be dumped.
        Cf[2] = -100000.5;
        Cap[3] = 0.001;
        Cap[4] = 0.000999;
        Fint(183) = k.f183;
        for (int n = 0; n < k.calls; ++n) debugPressureCells();
        const std::string text = newLog();
        EXPECT_EQ(Fint(183), k.stays);
        EXPECT_EQ(occurrences(text, "Debug, Pressure-correction, l="), 2 * k.calls) << text;
        const std::vector<std::string> lines = linesOf(text);
        // Two cells of eight lines give 16 per call. This has to be an assertion, since the checks
        // below index into lines.
        ASSERT_EQ(lines.size(), size_t(16 * k.calls)) << text;
        EXPECT_EQ(lines[0], "Debug, Pressure-correction, l=2");
        EXPECT_EQ(lines[1], "Cf = -100000.500000, Cap = 2.000000, Csource = 3.000000");
        // rfind from position 0 tests the start of the line only. Cell 2 lies on cell 1 and has
        // cell 4 to its east.
        EXPECT_EQ(lines[3].rfind("Neigbours id: wsentb: 0 0 4 0 0 1", 0), 0u) << lines[3];
        EXPECT_EQ(lines[5].rfind("Neigbours areas: wsen:", 0), 0u);
        EXPECT_EQ(lines[6].rfind("Neigbours fluxes: wsentb:", 0), 0u);
        EXPECT_EQ(lines[7], "Neigbours+l invAp: lwsentb: 0.250000 0.000000 0.000000 0.500000 0.000000 0.000000 0.125000");
        EXPECT_EQ(lines[8], "Debug, Pressure-correction, l=4");
        EXPECT_EQ(lines[9], "Cf = 0.000000, Cap = 0.000999, Csource = 3.000000");
    }

    // Nothing out of bounds: no dump, no stop.
    build();
    // The rebuilt fields are within bounds (Cap is 2 everywhere), so F 183 has to keep its 1.
    Cf = Cpcorr;
    Fint(183) = 1;
    debugPressureCells();
    EXPECT_EQ(newLog(), "");
    EXPECT_EQ(Fint(183), 1);
}

TEST_F(Bugtrap, TriangleDumpWritesItsLinesInOrder) {
    // Runs with and without the Cpres_res array; without it the dump must print zeros instead of
    // reading a null pointer.
    for (int f153 : {1, 0}) {
        build(f153);
        Iter = 3;
        MaxResidual[4] = 0.02;
        Ctrekant[1] = 2;
        if (f153) {
            for (int c = 1; c <= NoCells; ++c) Cpres_res[c] = 0.001 * c;
        } else {
            ASSERT_EQ(Cpres_res, nullptr);
        }
        bugtrapTrekant(1, 4);
        const std::vector<std::string> lines = linesOf(newLog());
        // The 18 lines include the empty one that opens the dump.
        ASSERT_EQ(lines.size(), 18u) << newLog();
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "Bugtrap - trekant, Iter = 3, InnerIter = 4, Cellno = 1");
        EXPECT_EQ(lines[2], std::string("Cpres_res: ") + (f153 ? "0.001000" : "0.000000") +
                                ", MaxResidual[4]: 0.020000, Ctrekant: 2");
        EXPECT_EQ(lines[3].rfind("Croughness: ", 0), 0u);
        // Half the cell size in each direction: the cells measure 1 by 1 by 0.5.
        EXPECT_EQ(lines[4], "Geometry: Cdistances: 0.500000 0.500000 0.250000");
        EXPECT_EQ(lines[5].rfind("Geometry: Careas: ", 0), 0u);
        // South, east, north, west, bottom, top: walls but east (cell 3) and top (cell 2).
        EXPECT_EQ(lines[6], "Geometry: Fflagflow (senwbt): -1 1 -1 -1 -1 1");
        EXPECT_EQ(lines[7].rfind("Geometry: Fareas: ", 0), 0u);
        EXPECT_EQ(lines[8].rfind("Surface fluxes: ", 0), 0u);
        EXPECT_EQ(lines[9].rfind("Surface vec_x: ", 0), 0u);
        EXPECT_EQ(lines[10].rfind("Surface vec_y: ", 0), 0u);
        EXPECT_EQ(lines[11].rfind("Surface vec_z: ", 0), 0u);
        // The cell, east (3), north, west, south (none: element 0).
        EXPECT_EQ(lines[12], "Pressures(penws): 10.000000 30.000000 0.000000 0.000000 0.000000");
        EXPECT_EQ(lines[13], "Velocities,x: 0.250000 0.750000 0.000000 0.000000 0.000000");
        EXPECT_EQ(lines[14], "Velocities,y: 0.500000 1.500000 0.000000 0.000000 0.000000");
        EXPECT_EQ(lines[15], "Velocities,z: -0.125000 -0.375000 0.000000 0.000000 0.000000");
        EXPECT_EQ(lines[16], f153 ? "Cpres_res: 0.001000 0.003000 0.000000 0.000000 0.000000"
                                  : "Cpres_res: 0.000000 0.000000 0.000000 0.000000 0.000000");
        EXPECT_EQ(lines[17], "CinvAp: 0.125000 0.375000 0.000000 0.000000 0.000000");
    }
}

TEST_F(Bugtrap, TriangleDumpTrigger) {
    // The first row meets every condition. The negative residual must still trigger, so its size
    // counts; the other rows spoil one condition each, some with a value exactly on its limit
    // (0.03 and 0.003).
    struct Case {
        const char* name;
        int f235;
        char letter;
        int inner;
        double residual4;
        int cell, trekant;
        double presRes;
        bool due;
    };
    const Case cases[] = {
        {"all conditions", 1, 'D', 3, 0.02, 1, 2, 0.004, true},
        {"negative residual", 1, 'D', 3, 0.02, 1, 2, -0.004, true},
        {"no F 235", 0, 'D', 3, 0.02, 1, 2, 0.004, false},
        {"F 1 not D", 1, 'E', 3, 0.02, 1, 2, 0.004, false},
        {"not the last inner iteration", 1, 'D', 2, 0.02, 1, 2, 0.004, false},
        {"MaxResidual[4] 0.03", 1, 'D', 3, 0.03, 1, 2, 0.004, false},
        {"not a triangle cell", 1, 'D', 3, 0.02, 1, 0, 0.004, false},
        {"residual 0.003", 1, 'D', 3, 0.02, 1, 2, 0.003, false},
        {"no cell", 1, 'D', 3, 0.02, 0, 2, 0.004, false},
        {"cell beyond the grid", 1, 'D', 3, 0.02, 5, 2, 0.004, false},
    };
    build(1);
    // Sets every input again in each round, so no row depends on the one before it.
    for (const Case& k : cases) {
        Fint(235) = k.f235;
        Fletter(1) = k.letter;
        Fint(33, 2) = 3;
        MaxResidual[4] = k.residual4;
        DefMaxCell = k.cell;
        Ctrekant[1] = k.trekant;
        Cpres_res[1] = k.presRes;
        EXPECT_EQ(bugtrapTrekantDue(k.inner), k.due) << k.name;
    }
    // Without the F 153 1 residuals there is no residual to judge.
    build(0);
    // The same values as the first row of the table, which leaves the missing Cpres_res as the
    // reason for the refusal.
    Fint(235) = 1;
    Fletter(1) = 'D';
    Fint(33, 2) = 3;
    MaxResidual[4] = 0.02;
    DefMaxCell = 1;
    Ctrekant[1] = 2;
    EXPECT_FALSE(bugtrapTrekantDue(3));
}

TEST_F(Bugtrap, LogThatCannotBeOpenedEndsTheRun) {
    build();
    Fint(218, 2) = 1;
    Cf = Cxvel;
    // The log file has to go first, as a directory cannot be created over it. Opening the name for
    // writing then fails.
    std::filesystem::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    // EXPECT_EXIT runs the call in a child process, so the test continues after the exit and can
    // try the next dump.
    EXPECT_EXIT(bugtrapCell(1), ExitedWithCode(exitStatus(-3)), "");
    EXPECT_EXIT(bugtrapTrekant(1, 1), ExitedWithCode(exitStatus(-3)), "");
    Cf = Cpcorr;
    // No cell is out of bounds here, so the exit must come from opening the log and not from
    // writing a dump.
    EXPECT_EXIT(debugPressureCells(), ExitedWithCode(exitStatus(-3)), "");
}

}  // namespace
