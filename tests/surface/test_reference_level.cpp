// The water-surface reference: locating the reference column from the G 6 /
// G 62 data sets, the reference values at a surface update, and the level
// shift of block 1 that follows the time-series reference levels.
#include "core/flow/discharge_areas.h"
#include "core/flow/discharge_groups.h"
#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/reference_level.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class ReferenceTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    // A 4 x 4 box of two-cell columns, 1 m deep: block 1 columns i 2..5,
    // j 2..5; with F 314 1 1 group 1 (inflow) takes every face of the west
    // edge and group 2 (outflow) every face of the east edge.
    void build(bool groups = true) {
        spec.nx1 = 4;
        spec.ny = 4;
        buildBoxGrid(spec);
        if (!groups) return;
        Fint(314, 1) = 1;
        Fint(314, 2) = 1;
        defaultDischargeGroups();
    }

    // Top cell of column (i, j) of block 1.
    int top(int i, int j) const { return boxCell(spec, i - 2, j - 2, spec.nz - 1); }
    int bottom(int i, int j) const { return boxCell(spec, i - 2, j - 2, 0); }

    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

    void series(std::initializer_list<double> times, std::initializer_list<double> levels,
                std::initializer_list<double> values) {
        NoTimeiSteps = static_cast<int>(times.size());
        int k = 0;
        for (double t : times) TimeiTime[k++] = t;
        k = 0;
        for (double l : levels) TimeiLevel[k++] = l;
        k = 0;
        for (double v : values) TimeiValue[k++] = v;
    }
};

// --- locateReferenceCell ------------------------------------------------------

TEST_F(ReferenceTest, CellNumbersGiveTheirColumns) {
    struct Case {
        int f36;
        int first, second;  // G 6 cell numbers, as (i, j) of block 1 and level (0 bed, 1 top); 0 none
        int i, j, i2, j2;   // expected
    };
    build(false);
    const int c43 = top(4, 3), c25 = bottom(2, 5);
    const Case cases[] = {
        {2, c43, 0, 4, 3, 0, 0},     // a top cell is walked down to its column
        {1, c43, 0, 0, 0, 0, 0},     // no free surface: nothing looked up
        {5, c43, c25, 4, 3, 2, 5},
        {10, 0, c25, 0, 0, 2, 5},
        {11, c43, c25, 4, 3, 0, 0},  // the second reference only for F 36 2..10
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << k.f36 << ", G 6 " << k.first << " " << k.second);
        iPres = jPres = iPres2 = jPres2 = 0;
        Fint(36) = k.f36;
        Gint(6, 1) = k.first;
        Gint(6, 2) = k.second;
        const std::size_t start = log().size();
        locateReferenceCell();
        EXPECT_EQ(iPres, k.i);
        EXPECT_EQ(jPres, k.j);
        EXPECT_EQ(iPres2, k.i2);
        EXPECT_EQ(jPres2, k.j2);
        EXPECT_EQ(Gint(6, 1), k.first);
        EXPECT_EQ(log().substr(start), "G 6/62 2D reference indexes: " + std::to_string(k.i) + " " +
                                           std::to_string(k.j) + " " + std::to_string(k.i2) + " " +
                                           std::to_string(k.j2) + "\n");
    }

    // Found indexes stay; a column number met in several rows: the last row,
    // its first j.
    Fint(36) = 2;
    Gint(6, 1) = c43;
    Gint(6, 2) = 0;
    locateReferenceCell();
    EXPECT_EQ(iPres, 4);
    zval[5][4][0] = zval[5][2][0] = bottom(4, 3);
    iPres = 0;
    locateReferenceCell();
    EXPECT_EQ(iPres, 5);
    EXPECT_EQ(jPres, 2);
}

TEST_F(ReferenceTest, GroupsGiveTheColumnAtTheMiddleOfTheirSidePoints) {
    build();
    // Group 2's side points lie at y 0.5 .. 3.5 on x 4; without point 0 the
    // box centre is y 2.5: the segment of j 4 on the east line.
    Gint(6, 3) = 2;
    Fint(250) = 1;  // the inflow group on the west edge (line istart - 1)
    locateReferenceCell();
    EXPECT_EQ(iPres, 5);
    EXPECT_EQ(jPres, 4);
    EXPECT_EQ(Gint(6, 1), top(5, 4));
    EXPECT_EQ(iPres2, 2);
    EXPECT_EQ(jPres2, 4);
    EXPECT_EQ(Gint(6, 2), top(2, 4));
    EXPECT_TRUE(logHas("G 6/62 2D reference indexes: 5 4 2 4\n"));

    // A partitioned run only logs.
    resetCaseState();
    build();
    Gint(6, 3) = 2;
    Fint(308) = 1;
    locateReferenceCell();
    EXPECT_EQ(iPres, 0);
    EXPECT_EQ(Gint(6, 1), 0);
    EXPECT_TRUE(logHas("G 6/62 2D reference indexes: 0 0 0 0\n"));

    // A one-cell-deep flume with a group of one side point and one face.
    resetCaseState();
    spec.nz = 1;
    build(false);
    DischargeGroup& d = DischargeGroups[3];
    d.inflow = 0;
    d.firstlevel = 1;
    d.lastlevel = 999;
    d.nosides = 1;
    d.sidex[0] = 4.0;
    d.sidey[0] = 1.5;
    dischargeArea(3);
    ASSERT_EQ(d.surfno, 1);
    Gint(6, 3) = 3;
    locateReferenceCell();
    EXPECT_EQ(iPres, 5);
    EXPECT_EQ(jPres, 3);
    EXPECT_EQ(Gint(6, 1), top(5, 3));
}

TEST_F(ReferenceTest, LocatingErrorsEndTheRun) {
    struct Case {
        const char* what;
        int code;
        const char* lines;
    };
    const Case cases[] = {
        {"first cell", -1,
         "Error in algorithm for G 6/62 data set. Have not found (i,j) indexes\n"
         "for cell number 9999, first integer on the data set.\nSearched areas i=1,6; j=1,6\n\n"},
        {"second cell", -1,
         "Error in algorithm for G 6/62 data set. Have not found (i,j) indexes\n"
         "for cell number 9998, second integer on data set.\n\n"},
        {"not in group", -4,
         "Error in G 6 or G 62 data set: Cell number 12 is not in discharge group 2\n"
         "This error can be caused by a too low 'to' value the 'Vertical level' \n"
         "part in the input dialog box of the discharge editor, when the unstruc file was made.\n"},
        {"no such group", -4,
         "Error in G 6 or G 62 data set: discharge group 12 does not exist, groups 1 to 9 are possible\n"},
        {"F 91 outside", -1, "Error: F 91 reference indexes 7 2 lie outside the grid (i 1..6, j 1..6)\n"},
        {"no log", -3, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        build();
        Fint(36) = 2;
        const std::string w = k.what;
        if (w == "first cell") Gint(6, 1) = 9999;
        if (w == "second cell") Gint(6, 2) = 9998;
        if (w == "not in group") {
            Gint(6, 1) = 12;  // a cell inside the box, on no face of group 2
            Gint(6, 3) = 2;
        }
        if (w == "no such group") Gint(6, 3) = 12;
        if (w == "F 91 outside") {
            iPres = 7;
            jPres = 2;
        }
        if (w == "no log") {
            std::filesystem::remove("ravavu");
            std::filesystem::create_directory("ravavu");
        }
        EXPECT_EXIT(locateReferenceCell(), ::testing::ExitedWithCode(exitStatus(k.code)), "");
        if (*k.lines) {
            EXPECT_TRUE(logHas(oneLineEnd(k.lines)));
        } else {
            std::filesystem::remove("ravavu");  // the log is needed again
        }
    }
    // The cell check does not apply to grid files of type 4.
    resetCaseState();
    build();
    Gint(6, 1) = 12;
    Gint(6, 3) = 2;
    UnstrucType = 4;
    locateReferenceCell();
    EXPECT_EQ(iPres, 0);
}

// --- referenceLevel -----------------------------------------------------------

TEST_F(ReferenceTest, LevelAndPressureOfTheReferenceCell) {
    struct Case {
        const char* what;
        int second, third;  // G 6 second and third integers
        bool follows;       // the level follows the cell after the first update
    };
    const Case cases[] = {
        {"steady, no further reference", 0, 0, false},
        {"second reference", 1, 0, true},
        {"reference group", 0, 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        build(false);
        iPres = 4;
        jPres = 3;
        Gint(6, 2) = k.second;
        Gint(6, 3) = k.third;
        const int a = top(4, 3);
        Cpres[a] = 123.0;
        Cpres[a - 1] = 100.0;
        stimet = 20;
        EXPECT_EQ(referenceLevel(), a);
        EXPECT_DOUBLE_EQ(GlobZRef, 1.0);
        EXPECT_DOUBLE_EQ(GlobPresRef, 123.0);

        Czcenter[a] += 0.2;
        stimet = 50;
        Fint(233) = 6;  // the pressure: the mean over the column
        EXPECT_EQ(referenceLevel(), a);
        EXPECT_DOUBLE_EQ(GlobZRef, k.follows ? 1.2 : 1.0);
        EXPECT_DOUBLE_EQ(GlobPresRef, 111.5);
        EXPECT_EQ(ReferenceUpdateCount, 2);
        EXPECT_EQ(SurfaceUpdateTime, 50.0);
        EXPECT_EQ(PrevSurfaceUpdateTime, 20.0);
    }

    // Reading a control file starts the reference state afresh.
    ReferenceGroup = 3;
    iPres2 = 4;
    setCaseDefaults();
    EXPECT_EQ(ReferenceGroup, -1);
    EXPECT_EQ(ReferenceUpdateCount, 0);
    EXPECT_EQ(iPres2, 0);
    EXPECT_LT(GlobZRef, -1e10);
}

TEST_F(ReferenceTest, TimeSeriesLevels) {
    struct Case {
        int records;
        double t;
        double level, value;
    };
    const Case cases[] = {
        {3, 50, 0.5, 5},    // before the first record: the first interval extended (w 1.5)
        {3, 150, 1.5, 15},
        {3, 250, 3, 30},
        {3, 300, 4, 40},
        {3, 400, 4, 40},    // after the last record: its level
        {1, 50, 1, 10},     // a single record gives its own values
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.records << " records, t " << k.t);
        resetCaseState();
        Freal(17) = 10;  // transient: the series arrays exist
        build(false);
        iPres = 4;
        jPres = 3;
        iPres2 = 2;
        jPres2 = 3;
        Gint(6, 2) = top(2, 3);
        if (k.records == 3)
            series({100, 200, 300}, {1, 2, 4}, {10, 20, 40});
        else
            series({100}, {1}, {10});
        stimet = k.t;
        referenceLevel();
        EXPECT_NEAR(GlobZRef, k.level, 1e-12);
        EXPECT_NEAR(ZRef2, k.value, 1e-12);
        // Without a second reference cell the second level stays 0.
        Gint(6, 2) = 0;
        referenceLevel();
        EXPECT_NEAR(GlobZRef, k.level, 1e-12);
        EXPECT_EQ(ZRef2, 0.0);
    }
}

TEST_F(ReferenceTest, MeanBedChangesRaiseTheFirstRecordLevels) {
    struct Case {
        int f439;
        double level, value;
    };
    // First record 2 / 5, the current one 3 / 7; bed changes 0.3 downstream, 0.1 upstream.
    const Case cases[] = {{0, 3, 7}, {1, 2.3, 7}, {2, 2.3, 5.1}, {3, 2.2, 5.2}, {4, 2.4, 5.4}, {5, 2.3, 7}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 439 " << k.f439);
        resetCaseState();
        Freal(17) = 10;
        build(false);
        iPres = 4;
        jPres = 3;
        iPres2 = 2;
        jPres2 = 3;
        Gint(6, 2) = top(2, 3);
        series({100, 200}, {2, 3}, {5, 7});
        stimet = 200;
        MeanBedChangeDownstream = 0.3;
        MeanBedChangeUpstream = 0.1;
        Fint(439) = k.f439;
        referenceLevel();
        EXPECT_NEAR(GlobZRef, k.level, 1e-12);
        EXPECT_NEAR(ZRef2, k.value, 1e-12);
    }
}

TEST_F(ReferenceTest, ReferenceGroupFaces) {
    struct Case {
        int f416;
        double limit;
        double pressure, level;  // expected GlobPresRef before the subtraction and GlobZRef
        bool warned;
    };
    // Group 2's cells (east column, two per j): bottom cells 10, top cells
    // 20, 40, 60, 1000 at top levels 1.0, 1.1, 1.2, 1.3 (j 2..5).
    const double all = (4 * 10 + 20 + 40 + 60 + 1000) / 8.0;
    const double below100 = (4 * 10 + 20 + 40 + 60) / 7.0;
    const Case cases[] = {
        {1, 100, all, 1.15, false},
        {2, 100, all, 1.15, false},
        {3, 100, below100, 1.1, false},
        {3, 5, 60.0, 1.2, true},  // nothing counted: the reference cell's values stay
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 416 " << k.f416 << " " << k.limit);
        resetCaseState();
        build();
        iPres = 5;
        jPres = 4;
        Gint(6, 3) = 2;
        Fint(416, 1) = k.f416;
        Freal(416, 2) = k.limit;
        const double tops[] = {20, 40, 60, 1000};
        for (int j = 2; j <= 5; ++j) {
            Cpres[bottom(5, j)] = 10;
            Cpres[top(5, j)] = tops[j - 2];
            Czcenter[top(5, j)] += 0.1 * (j - 2);
        }
        Cpres[1] = 500;  // a cell elsewhere
        EXPECT_EQ(referenceLevel(), top(5, 4));
        EXPECT_EQ(ReferenceGroup, 2);
        EXPECT_NEAR(GlobZRef, k.level, 1e-12);
        EXPECT_EQ(logHas("Warning: reference group 2 has no usable face cell, reference values kept\n"), k.warned);
        if (k.f416 == 1) {
            EXPECT_NEAR(GlobPresRef, k.pressure, 1e-12);
            EXPECT_EQ(Cpres[1], 500.0);
        } else {
            EXPECT_EQ(GlobPresRef, 0.0);
            EXPECT_NEAR(Cpres[1], 500.0 - k.pressure, 1e-12);
            EXPECT_NEAR(Cpres[top(5, 5)], 1000.0 - k.pressure, 1e-12);
        }
    }
}

TEST_F(ReferenceTest, GroupSearchAndSecondReferenceGroup) {
    build();
    iPres = 5;
    jPres = 4;
    Gint(6, 3) = 2;
    // Groups 3 (outflow) and 4 (inflow) hold the same faces as group 2: the
    // last outflow group holding the reference cell is taken.
    for (int g : {3, 4}) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = g == 4 ? 1 : 0;
        d.surfno = DischargeGroups[2].surfno;
        for (int q = 0; q < d.surfno; ++q) d.surflist[q] = DischargeGroups[2].surflist[q];
    }
    // The second reference from the inflow group 1: mean pressure of its
    // cells, mean top level of its top cells.
    Fint(250) = 1;
    for (int j = 2; j <= 5; ++j) {
        Cpres[bottom(2, j)] = 4;
        Cpres[top(2, j)] = 8;
        Czcenter[top(2, j)] += 0.1 * (j - 2);
    }
    referenceLevel();
    EXPECT_EQ(ReferenceGroup, 3);
    EXPECT_NEAR(PresRef2, 6.0, 1e-12);
    EXPECT_NEAR(ZRef2, 1.15, 1e-12);
    EXPECT_FALSE(logHas("has no usable face cell"));

    // Found once, the group stays.
    DischargeGroups[3].surfno = 0;
    referenceLevel();
    EXPECT_EQ(ReferenceGroup, 3);

    // An inflow group without faces: the earlier values stay, with a warning.
    DischargeGroups[1].surfno = 0;
    PresRef2 = 77;
    referenceLevel();
    EXPECT_EQ(PresRef2, 77.0);
    EXPECT_EQ(ZRef2, 0.0);
    EXPECT_TRUE(logHas("Warning: reference group 1 has no usable face cell, reference values kept\n"));
}

TEST_F(ReferenceTest, DryReferenceColumn) {
    build();
    iPres = 4;
    jPres = 3;
    zval[4][3][0] = 0;

    // F 36 3: no error, the level of the reference grid point, cell 0.
    Fint(36) = 3;
    zval[4][3][nk] = 1.7;
    EXPECT_EQ(referenceLevel(), 0);
    EXPECT_DOUBLE_EQ(GlobZRef, 1.7);

    // With a reference group: the top cell of its middle face's column.
    Fint(36) = 2;
    Gint(6, 3) = 2;
    ReferenceGroup = 2;
    const DischargeGroup& d = DischargeGroups[2];
    const int f = d.surflist[d.surfno / 2];
    int c = Fcell1[f] ? Fcell1[f] : Fcell2[f];
    while (Ccellt[c]) c = Ccellt[c];
    EXPECT_EQ(referenceLevel(), c);
    EXPECT_DOUBLE_EQ(GlobZRef, Czcenter[c] + Ckdist[c]);

    // F 1 D reports the cells and levels.
    Fletter(1) = 'D';
    iPres = 5;
    jPres = 4;
    referenceLevel();
    EXPECT_TRUE(logHas("In surface generation, iSurfLocal = " + std::to_string(top(5, 4)) +
                       ", iSurfLocal2 = 0, ZRef = 1, ZRef2 = 0\n"));
}

TEST_F(ReferenceTest, DryReferenceWithoutRemedyHalts) {
    build(false);
    iPres = 4;
    jPres = 3;
    zval[4][3][0] = 0;
    EXPECT_EXIT(
        {
            std::thread([] {
                ComputationThreadMark mark;
                referenceLevel();
                std::_Exit(3);  // the halt returned
            }).detach();
            eventually([] { return computationHeld() && StatusText.equals("PauseFlag = 11"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::_Exit(PauseFlag.load() == 11 && computationHeld() && StatusText.equals("PauseFlag = 11") &&
                               ActivityText.equals("Error, reference cell 4 3 is dry      ")
                           ? 42
                           : 4);
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_TRUE(logHas("Error 1 in Surface update, reference cell 4 3 is dry\n"
                       "This may be due to drying up of the reference cell area\n"
                       "If the 2D index does not fit, the problem may be due to that\n"
                       "the choise of the number of the G 6 data set was done when F 112 1\n"
                       "was used in the control file.\n\n"
                       "The problem may be solved by using G 6 0 0 X ... \n"
                       "where X is the number of the discharge group of the outflow region\n\n"));

    // Outside a computation thread nothing can hold: -1, the caller gives up.
    EXPECT_EQ(referenceLevel(), -1);
    EXPECT_EQ(PauseFlag.load(), 11);
    EXPECT_TRUE(StatusText.equals("PauseFlag = 11"));
    EXPECT_EQ(ReferenceUpdateCount, 0);
    PauseFlag = 0;
}

TEST_F(ReferenceTest, DryGroupFallbackWritesTheStateAndEnds) {
    build();
    iPres = 4;
    jPres = 3;
    zval[4][3][0] = 0;
    Gint(6, 3) = 2;  // the dry cell cannot be matched to a face: no fallback
    EXPECT_EXIT(referenceLevel(), ::testing::ExitedWithCode(exitStatus(-5)), "");
    EXPECT_TRUE(logHas("Error 2 in Surface update, reference cell is dry\n"
                       "This is probablye due to a grid split where the cells in front \n"
                       "of the outflow area have dried up\n\n"
                       "Writing alldata file\n"));
    EXPECT_TRUE(fileExists("alldata.0"));
}

// --- interpolateReferenceLevels ----------------------------------------------

TEST_F(ReferenceTest, BlockLevelsFollowTheReferenceLevels) {
    // Segments along the middle line m = 3 are equally long: the fractions
    // of grid lines i 2..5 are 1/4 .. 1.
    struct Case {
        const char* what;
        bool kept;        // a previous level was kept
        int i2;           // iPres2
        double shift[5];  // expected change of grid lines i 1..5
    };
    const Case cases[] = {
        {"one reference", true, 0, {0, 0.1, 0.2, 0.3, 0.4}},
        {"two references", true, 2, {0.2, 0.25, 0.3, 0.35, 0.4}},
        {"nothing kept yet", false, 2, {0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        build(false);
        if (k.kept) {
            PrevGlobZRef = 1.0;
            PrevZRef2 = 1.8;
        }
        GlobZRef = 1.4;
        ZRef2 = 2.0;
        iPres2 = k.i2;
        interpolateReferenceLevels();
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) {
                ASSERT_NEAR(zval[i][j][nk], 1.0 + k.shift[i - 1], 1e-12) << i << " " << j;
                ASSERT_EQ(zval[i][j][nk + 1], 1.0);
            }
    }

    // Through the update: the first one keeps the levels, the next moves them.
    resetCaseState();
    Freal(17) = 10;
    build(false);
    iPres = 4;
    jPres = 3;
    Fint(539) = 1;
    series({0, 100}, {1.0, 2.0}, {0, 0});
    Iter = 1;
    stimet = 0;
    referenceLevel();
    EXPECT_EQ(zval[5][3][nk], 1.0);
    Iter = 2;
    stimet = 50;
    referenceLevel();
    EXPECT_NEAR(zval[5][3][nk], 1.5, 1e-12);
    EXPECT_NEAR(zval[3][3][nk], 1.25, 1e-12);
    EXPECT_EQ(PrevGlobZRef, 1.5);
    Iter = 0;
}

}  // namespace
