// The stone tracer on a 3 x 3 box of one cell per column (1 m squares,
// 0.5 m deep): reading "tracer", locating the stones, moving them with the
// bed-cell flow and the log of their positions in "traceres".
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/stone_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/stone_tracer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using ::testing::ExitedWithCode;

// Exercises the stone tracking at three levels: the point-in-cell test alone, single moveStones
// steps on stones placed by hand, and whole trackStones calls that read "tracer", locate and move
// the stones and append a line to "traceres". Stones and the StonesRead flag are global, so a case
// that must read "tracer" anew within one test calls resetStoneState, or runs trackStones in the
// child process of EXPECT_EXIT, whose memory is lost while its files stay on disk. The flow is the
// same at every column, so expected positions can be worked out by hand.
class StoneTracer : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void SetUp() override {
        CaseFolderTest::SetUp();
        Fint(424) = 1;
        nfractions = 1;
        shape.nx1 = 3;
        shape.ny = 3;
        shape.nz = 1;
        buildBoxGrid(shape);
        Freal(17) = 10.0;
    }

    // Bed cell of column (ix, iy), 0-based over the box.
    int bedCell(int ix, int iy) const { return pointbed[ix + 2][iy + 2]; }

    // Writes the stone arrays directly, without a "tracer" file. The last argument is a bed-cell
    // number as bedCell returns it, not a grid cell number; 0 marks a stone that lies in no cell.
    void place(int n, double x, double y, int b) {
        StoneX[n] = x;
        StoneY[n] = y;
        StoneCell[n] = b;
    }

    // Velocity and Bconc of fraction 1 at every column.
    void flow(double u, double v, double conc) {
        // Velocities are stored per grid cell but Bconc per bed cell, hence two loops with
        // different bounds.
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
        }
        for (int b = 1; b <= NoBedCells; ++b) Bconc[1][b] = conc;
    }
};

TEST_F(StoneTracer, PointInsideOnlyStrictlyWithinTheQuadrilateral) {
    // Cell 1 made a skewed quadrilateral: P1 (0, 0), P2 (2, 0.5), P3 (2.5, 2), P4 (0.5, 1.5).
    const int c = boxCell(shape, 0, 0, 0);
    const double corners[4][2] = {{0, 0}, {2, 0.5}, {2.5, 2}, {0.5, 1.5}};
    const int points[4] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c]};
    for (int k = 0; k < 4; ++k) {
        // Moves the grid points themselves, so the cell keeps its point numbers and only its
        // outline changes.
        Px[points[k]] = corners[k][0];
        Py[points[k]] = corners[k][1];
    }
    struct Case {
        const char* name;
        double x, y;
        int inside;
    };
    // The edge points are exact in binary and give a cross product of exactly zero, so they test
    // the strict comparison and not rounding: on P1-P2, 2 x 0.25 - 0.5 x 1 = 0. The four points
    // beyond an edge still lie within x 0 to 2.5 and y 0 to 2, so a mere bounding-box test would
    // wrongly accept them.
    const Case cases[] = {
        {"centre", 1.25, 1.0, 1},
        {"near P3", 2.3, 1.85, 1},
        {"near P1", 0.1, 0.1, 1},
        {"on P1-P2", 1.0, 0.25, 0},
        {"on P2-P3", 2.25, 1.25, 0},
        {"on P3-P4", 1.5, 1.75, 0},
        {"on P4-P1", 0.25, 0.75, 0},
        {"corner P2", 2.0, 0.5, 0},
        {"below P1-P2", 1.0, 0.2, 0},
        {"beyond P2-P3", 2.3, 1.25, 0},
        {"above P3-P4", 1.5, 1.8, 0},
        {"left of P4-P1", 0.2, 0.75, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        place(0, k.x, k.y, 0);
        EXPECT_EQ(stoneInCell(0, c), k.inside);
    }
}

// Follows from the strict test: a stone exactly on a common edge is found in neither cell. Cases
// that expect a stone in a cell therefore place it off the grid lines, such as at 2.1 and not 2.0.
TEST_F(StoneTracer, PointOnASharedEdgeIsOutsideBothCells) {
    const int west = boxCell(shape, 0, 0, 0), east = boxCell(shape, 1, 0, 0), north = boxCell(shape, 0, 1, 0);
    const struct {
        double x, y;
        int a, b;
    } cases[] = {{1.0, 0.5, west, east}, {0.5, 1.0, west, north}};
    for (const auto& k : cases) {
        place(0, k.x, k.y, 0);
        EXPECT_EQ(stoneInCell(0, k.a), 0);
        EXPECT_EQ(stoneInCell(0, k.b), 0);
    }
}

// Ckdist 0.25, Cjdist 0.5, F 17 10 s: a step carries a stone
// Bconc x 0.25 / 0.5 x 10 = 5 Bconc metres along the flow.
TEST_F(StoneTracer, MovesAlongTheBedFlowAndHopsToTheNeighbourHoldingIt) {
    struct Case {
        const char* name;
        double x, y;  // start, in column (1, 1)
        double u, v, conc;
        double toX, toY;
        int toColumnX, toColumnY;  // the stone's bed cell after the step
        bool warned;
    };
    // Only the direction of the velocity counts, its size cancels: (0.3, 0.4) has the unit vector
    // (0.6, 0.8), and 5 x 0.04 = 0.2 m along it gives 0.12 and 0.16. The diagonal cases scale the
    // concentration by the root of 2 so that each axis moves 0.2 m. At zero velocity there is no
    // direction, and the stone must stay where it is.
    const Case cases[] = {
        {"zero velocity", 1.5, 1.5, 0.0, 0.0, 0.04, 1.5, 1.5, 1, 1, false},
        {"stays in its cell", 1.5, 1.5, 0.3, 0.4, 0.04, 1.62, 1.66, 1, 1, false},
        {"east", 1.9, 1.5, 1.0, 0.0, 0.04, 2.1, 1.5, 2, 1, false},
        {"north-east", 1.9, 1.9, 1.0, 1.0, 0.04 * std::sqrt(2.0), 2.1, 2.1, 2, 2, false},
        {"south", 1.5, 1.1, 0.0, -2.0, 0.04, 1.5, 0.9, 1, 0, false},
        {"south-west", 1.1, 1.1, -1.0, -1.0, 0.04 * std::sqrt(2.0), 0.9, 0.9, 0, 0, false},
        {"out of the box", 1.5, 1.5, 1.0, 0.0, 0.4, 3.5, 1.5, 1, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts with an empty log, so a warning from an earlier case cannot count for
        // this one.
        std::filesystem::remove("ravavu");
        flow(k.u, k.v, k.conc);
        place(0, k.x, k.y, bedCell(1, 1));
        moveStones(0);
        EXPECT_NEAR(StoneX[0], k.toX, 1e-12);
        EXPECT_NEAR(StoneY[0], k.toY, 1e-12);
        // In the last case the position moves on to 3.5 while the cell stays the starting one,
        // because no neighbour holds the stone.
        EXPECT_EQ(StoneCell[0], bedCell(k.toColumnX, k.toColumnY));
        // The warning gives the pointbed indexes of the starting column, (1 + 2, 1 + 2), and the
        // stone's speed: 5 x 0.4 = 2 m in 10 s is 0.2 m/s.
        EXPECT_EQ(contains(log(), "Time step too large for stone number 0, cell indexes (3,3), b=" +
                                      std::to_string(bedCell(1, 1)) + ", velocity = 0.200000\n\n"),
                  k.warned)
            << log();
    }
}

TEST_F(StoneTracer, DryNeighbourIsSkippedAndUnlocatedStoneStays) {
    flow(1.0, 0.0, 0.04);
    // zval takes the same offset of 2 as bedCell, so column (2, 1) is [4][3].
    zval[4][3][0] = 0;  // column (2, 1) east of (1, 1) dry
    place(0, 1.9, 1.5, bedCell(1, 1));
    place(1, 0.5, 0.5, 0);  // never located
    moveStones(0);
    moveStones(1);
    // The stone has moved into the dry column, but its cell remains the old one and the same
    // warning appears as for a step out of the box.
    EXPECT_NEAR(StoneX[0], 2.1, 1e-12);
    EXPECT_EQ(StoneCell[0], bedCell(1, 1));
    EXPECT_TRUE(contains(log(), "Time step too large for stone number 0, cell indexes (3,3)")) << log();
    EXPECT_EQ(StoneX[1], 0.5);
    EXPECT_EQ(StoneY[1], 0.5);
    EXPECT_EQ(StoneCell[1], 0);
}

// With no flow the step leaves every stone where it was read, so the logged positions are those of
// the file.
TEST_F(StoneTracer, ReadsLocatesAndLogsTheStones) {
    struct Case {
        const char* name;
        std::string tracer;
        int stones;
    };
    std::string thousand;
    // One stone more than the limit; the surplus is left out and the run goes on.
    for (int n = 0; n < 1000; ++n) thousand += "P 0.5 0.5 0\n";
    const Case cases[] = {
        {"other characters passed over, CRLF", "stones\r\nP 0.5 1.5 0.1\r\nxx P 2.5 0.5 0.2\r\nP 7 7 0\r\n", 3},
        {"at most 999 stones", thousand, 999},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Clears StonesRead, without which the second case would keep the stones of the first.
        resetStoneState();
        flow(0.0, 0.0, 0.0);
        writeFile("tracer", k.tracer);
        stimet = 20.0;
        trackStones();
        EXPECT_EQ(NoStones, k.stones);
        EXPECT_EQ(StonesRead, 1);
        EXPECT_EQ(StoneCell[0], bedCell(0, k.stones == 999 ? 0 : 1));
        if (k.stones == 3) {
            EXPECT_EQ(StoneZ[1], 0.2);
            EXPECT_EQ(StoneCell[1], bedCell(2, 0));
            EXPECT_EQ(StoneCell[2], 0);  // outside the box, kept and said
            EXPECT_TRUE(contains(log(), "Warning: stone 2 of file 'tracer' (7, 7) lies outside the grid (x 0 to 3, "
                                        "y 0 to 3); it is not moved\n"))
                << log();
            EXPECT_EQ(readFile("traceres"), "Time  X0  Y0   X1  Y1   X2  Y2   \n\n"
                                            "20.000000 0.500000 1.500000 2.500000 0.500000 7.000000 7.000000 \n");
        }
    }
}

// A stone short of a value, or with one that is not a number, refuses the
// file with its line: the stones after it were dropped without a word.
TEST_F(StoneTracer, AStoneThatDoesNotReadEndsTheRunWithItsLine) {
    // In the first case the next P ends the record after two values, and the number is not
    // borrowed from the following stone. In the last, the blank in "1 000" makes 000 a fourth
    // value.
    const struct {
        const char* tracer;
        const char* says;
    } cases[] = {
        {"P 0.5 1.5 0.1 P 2.5 0.5 P 1.5 1.5 0",
         "Error in tracer, line 1: P 0.5 1.5 0.1 P 2.5 0.5 P 1.5 1.5 0: a value is missing: the record holds 2 of its 3 "
         "values\n"},
        {"P 0.5 1.5 0.1\nP 2.5 NA 0\nP 1.5 1.5 0\n",
         "Error in tracer, line 2: P 2.5 NA 0: the value \"NA\" is not a number (a spreadsheet's mark of a cell without "
         "a value)\n"},
        {"P 0.5 1.5 0.1\nP 2.5 0.5 1 000\n",
         "Error in tracer, line 2: P 2.5 0.5 1 000: a number after the last value of the line, \"000\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracer);
        resetStoneState();
        flow(0.0, 0.0, 0.0);
        writeFile("tracer", c.tracer);
        std::remove("ravavu");
        EXPECT_EXIT(trackStones(), ExitedWithCode(exitStatus(-1)), "");
        EXPECT_TRUE(contains(log(), c.says)) << log();
    }
}

// A coordinate typed as no finite number, left empty, typed with a blank
// inside or cut off by the end of the file: refused with its line (exit 21);
// whole numbers in any form read as typed.
TEST_F(StoneTracer, ACoordinateThatIsNotAFiniteNumberIsRefusedWithItsLine) {
    const std::string content = "stones of the survey\nP 0.5 1.5 0.1\nP 2.5 @ 0.2\nP 1.5 1.5 0\n";
    const std::string lineText = "P 2.5 @ 0.2";
    // The log is removed just before the run, so the checks after each call see only the messages
    // of that refusal.
    auto refused = [&](const std::string& text) {
        resetStoneState();
        flow(0.0, 0.0, 0.0);
        writeFile("tracer", text);
        std::remove("ravavu");
        EXPECT_EXIT(trackStones(), ExitedWithCode(exitStatus(-1)), "");
    };
    for (const NotWhollyANumber& v : notWhollyNumbers()) {
        const std::string line = typedInto(lineText, v.typed);
        SCOPED_TRACE(line);
        refused(typedInto(content, v.typed));
        // rfind from position 0 returns 0 only when the line begins with the expected text; the
        // reason for the refusal is checked separately below.
        EXPECT_EQ(lastLineOf(log()).rfind(refusalLine("tracer", 3, line, v), 0), 0u) << log();
        EXPECT_TRUE(contains(lastLineOf(log()), v.says)) << log();
    }
    for (const LineDamage& d : lineDamages()) {
        const DamagedText damaged = damagedAt(content, d);
        SCOPED_TRACE(damaged.line + ", " + d.name);
        refused(damaged.content);
        EXPECT_TRUE(refusesLine(log(), "tracer", 3, damaged.line, d.says)) << log();
    }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        SCOPED_TRACE(v.typed);
        // These calls run in the test process itself, as the stone arrays are inspected
        // afterwards.
        resetStoneState();
        flow(0.0, 0.0, 0.0);
        writeFile("tracer", typedInto(content, v.typed));
        stimet = 20.0;
        trackStones();
        ASSERT_EQ(NoStones, 3);
        EXPECT_EQ(StoneY[1], v.value);
        // The stone after the typed value must still read correctly, which shows that the value
        // was consumed whole.
        EXPECT_EQ(StoneX[2], 1.5);
    }
}

// The first call already moves the stones before it logs, so time 10 shows 0.6 and not 0.5. The
// stone at (9, 9) lies in no cell and keeps its place in every line.
TEST_F(StoneTracer, LaterCallsMoveTheStonesAndAppendWithoutReadingAgain) {
    writeFile("tracer", "P 0.5 0.5 0 P 9 9 0");
    flow(1.0, 0.0, 0.02);  // 0.1 m per step east
    stimet = 10.0;
    trackStones();
    // A different file with a single stone: if it were read again, NoStones would drop to 1.
    writeFile("tracer", "P 2.5 2.5 0");
    stimet = 20.0;
    trackStones();
    EXPECT_EQ(NoStones, 2);
    EXPECT_EQ(readFile("traceres"), "Time  X0  Y0   X1  Y1   \n\n"
                                    "10.000000 0.600000 0.500000 9.000000 9.000000 \n"
                                    "20.000000 0.700000 0.500000 9.000000 9.000000 \n");
}

TEST_F(StoneTracer, FailuresEndTheRun) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"tracer missing", [] {}, -1, "Could not read file 'tracer'. This file is required for the F 424 data set\n\n"},
        {"log not writable",
         [] {
             // A directory in place of the log file makes opening it fail, whatever the user's
             // permissions; the "traceres" cases use the same means.
             std::filesystem::remove("ravavu");
             std::filesystem::create_directory("ravavu");
         },
         -3, ""},
        {"a stone that is not a number",
         [] {
             std::FILE* f = std::fopen("tracer", "w");
             std::fputs("P 0.5 0.5 0\nP 1e7 1e7 0\nP nan 0.5 0\n", f);
             std::fclose(f);
         },
         -1, "Error in tracer, line 3: P nan 0.5 0: the value \"nan\" is not a number (NaN)\n"},
        {"traceres not created",
         [] {
             std::FILE* f = std::fopen("tracer", "w");
             std::fputs("P 0.5 0.5 0", f);
             std::fclose(f);
             std::filesystem::create_directory("traceres");
         },
         -1, "Could not write file 'traceres'\n"},
        {"traceres not appended to",
         [] {
             std::FILE* f = std::fopen("tracer", "w");
             std::fputs("P 0.5 0.5 0", f);
             std::fclose(f);
             // This first call has to succeed: it reads the stones and creates "traceres", so that
             // the call after setUp fails on appending and not on creating.
             trackStones();
             std::filesystem::remove("traceres");
             std::filesystem::create_directory("traceres");
         },
         -1, "Could not write file 'traceres'\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The files and directories made in the child process outlive it, so they are cleared
        // here; remove_all also takes the directories. The missing-file case relies on "tracer"
        // being gone.
        std::filesystem::remove_all("tracer");
        std::filesystem::remove_all("traceres");
        std::filesystem::remove_all("ravavu");
        // setUp runs inside the child too, so the stones it reads never reach the next case and no
        // resetStoneState is needed.
        EXPECT_EXIT(
            {
                k.setUp();
                trackStones();
            },
            ExitedWithCode(exitStatus(k.code)), "");
        // With code -3 the log is a directory and holds no message to compare.
        if (k.code == -1) {
            EXPECT_EQ(log(), asLogEnd(k.message));
        }
    }
    std::filesystem::remove_all("ravavu");
}

}  // namespace
