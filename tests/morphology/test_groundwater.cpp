// Groundwater levels on the groundwater block beside the box channel and bank
// failure of the channel's edge columns.
//
// Box: block 1 with nx1 x ny columns of 1 m x 1 m (unless set), bed 0,
// water surface 1; block 2 the groundwater block, shifted by dj = ny + 2 in
// j, its columns from slideBottom to slideTop. A grid column is made dry by
// clearing its lowest cell.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/slide_grid.h"
#include "support/typed_values.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/groundwater.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace groundwater_test {

namespace {

using ::testing::ExitedWithCode;

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What the surface-update double saw at each call.
struct SurfaceCall {
    double time;
    int slideField;
    double heldLevel;
};
std::vector<SurfaceCall> SurfaceCalls;
std::atomic<int> SurfaceCallCount{0};
int HeldBed = 0;  // bed cell whose level the double reads

void recordSurfaceUpdate() {
    SurfaceCalls.push_back({stimet, BlockTable[2].slide, HeldBed > 0 ? Bgroundwater[HeldBed] : 0.0});
    BlockTable[2].slide = 1;  // as the grid rebuild leaves it
    SurfaceCallCount.fetch_add(1);
}

class Groundwater : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetGroundwaterRun();
        SurfaceCalls.clear();
        SurfaceCallCount = 0;
        HeldBed = 0;
        PauseFlag = 0;
        setGroundwaterSurfaceUpdate(recordSurfaceUpdate);
        Fint(262, 1) = 1;
        Freal(262, 2) = 1e-3;
        Fint(33, 2) = 1;
        Freal(17) = 1.0;
        Kint(1, 1) = 0;
        stimet = 0;
    }
    void TearDown() override {
        PauseFlag = 0;
        setGroundwaterSurfaceUpdate(nullptr);
        setGroundwaterObserver(nullptr);
        resetGroundwaterRun();
        CaseFolderTest::TearDown();
    }

    void build(BoxGridShape s) {
        s.slideBlock = true;
        shape_ = s;
        buildBoxGrid(s);
    }
    // Bed cells of the groundwater column under block 1's column (ix, iy) and of that column.
    int groundBed(int ix, int iy) const { return pointbed[ix + 2][iy + 2 + boxSlideShift(shape_)]; }
    int gridBed(int ix, int iy) const { return pointbed[ix + 2][iy + 2]; }
    int groundCell(int ix, int iy) const { return boxSlideCell(shape_, ix, iy, 0); }
    void dry(int ix, int iy) { zval[ix + 2][iy + 2][0] = 0; }
    // Water level of a wet grid column: the top of its top cell.
    void setWaterLevel(int ix, int iy, double level) {
        const int top = boxCell(shape_, ix, iy, shape_.nz - 1);
        Czcenter[top] = level - Ckdist[top];
    }
    void wlinit(const std::string& text) { writeFile("wlinit", text); }
    std::string record(int ix, int iy, double level, bool ground, const char* end = "\n") const {
        char line[80];
        std::snprintf(line, sizeof line, "%d %d %.6f%s", ix + 2, iy + 2 + (ground ? boxSlideShift(shape_) : 0), level,
                      end);
        return line;
    }

    BoxGridShape shape_;
};

// --- Runs: iterations, time, surface updates ---------------------------------

// Column 0 held under the wet grid column, columns 1 and 2 under dry ones.
TEST_F(Groundwater, StandAloneRunAdvancesTimeAndUpdatesTheSurfaceEveryHundred) {
    struct Case {
        int f262, k1;
        double time;
        std::vector<double> updateTimes;
    } cases[] = {
        {1, 250, 250.0, {100.0, 200.0}},
        {2, 250, 0.0, {}},
        {1, 99, 99.0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 262 " << k.f262 << ", K 1 " << k.k1);
        resetCaseState();
        resetGroundwaterRun();
        SurfaceCalls.clear();
        Fint(262, 1) = k.f262;
        Freal(262, 2) = 1e-3;
        Fint(33, 2) = 1;
        Freal(17) = 1.0;
        Kint(1, 1) = k.k1;
        stimet = 0;
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 1;
        build(s);
        dry(1, 0);
        dry(2, 0);
        HeldBed = groundBed(0, 0);
        groundwater();
        EXPECT_DOUBLE_EQ(stimet, k.time);
        ASSERT_EQ(SurfaceCalls.size(), k.updateTimes.size());
        for (std::size_t n = 0; n < SurfaceCalls.size(); ++n) {
            EXPECT_DOUBLE_EQ(SurfaceCalls[n].time, k.updateTimes[n]);
            // The groundwater block stays marked for the rebuild at the end of the update.
            EXPECT_EQ(SurfaceCalls[n].slideField, 1);
            EXPECT_DOUBLE_EQ(SurfaceCalls[n].heldLevel, 1.0);
        }
        EXPECT_EQ(ActivityText.get(), "End groundwater");
        EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(0, 0)], 1.0);
        EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(0, 0)], 1.0);
    }
}

// A groundwater step inside the slide computations makes 20 iterations,
// whatever K 1 says: the same levels as a stand-alone run of 20.
TEST_F(Groundwater, SlideStepMakesTwentyIterations) {
    auto levels = [&](int f262, int k1) {
        resetCaseState();
        resetGroundwaterRun();
        Fint(262, 1) = f262;
        Freal(262, 2) = 1e-3;
        Fint(33, 2) = 1;
        Freal(17) = 1.0;
        Kint(1, 1) = k1;
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 1;
        build(s);
        dry(1, 0);
        dry(2, 0);
        groundwater();
        return std::vector<double>{Bgroundwater[groundBed(1, 0)], Bgroundwater[groundBed(2, 0)]};
    };
    const std::vector<double> slide = levels(2, 250);
    EXPECT_EQ(slide, levels(1, 20));
    EXPECT_NE(slide, levels(1, 21));
    EXPECT_NE(slide, levels(1, 19));
    EXPECT_GT(slide[0], 0.0);  // the held river level has lifted the ground column beside it
}

// Pause point 3 after every hundredth iteration converts 100 to 3 and 101 to
// 1; the final pause point converts nothing.
TEST_F(Groundwater, PausePointThreeFromAnotherThread) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 1;
    build(s);
    Kint(1, 1) = 300;
    PauseFlag = 3;
    std::thread run([] {
        ComputationThreadMark mark;
        groundwater();
    });
    EXPECT_TRUE(eventually([] { return computationHeld() && SurfaceCallCount.load() == 1; }));
    EXPECT_EQ(StatusText.get(), "PauseFlag = 3");
    PauseFlag = 100;  // one more step, then pause again
    EXPECT_TRUE(eventually([] { return computationHeld() && SurfaceCallCount.load() == 2; }));
    EXPECT_EQ(PauseFlag.load(), 3);
    PauseFlag = 101;  // one more step, then go on
    run.join();
    EXPECT_EQ(SurfaceCallCount.load(), 3);
    EXPECT_EQ(PauseFlag.load(), 1);
    EXPECT_DOUBLE_EQ(stimet, 300.0);

    // The last wait, after the iterations, converts nothing.
    Kint(1, 1) = 5;
    PauseFlag = 3;
    std::thread last([] {
        ComputationThreadMark mark;
        groundwater();
    });
    EXPECT_TRUE(eventually([] { return computationHeld(); }));
    PauseFlag = 100;
    last.join();
    EXPECT_EQ(PauseFlag.load(), 100);
    EXPECT_EQ(SurfaceCallCount.load(), 3);
}

// --- Start levels ------------------------------------------------------------

// Records outside 0 < i < ni, 0 < j < nj or at a column without a bed cell are
// skipped and not counted; a later record for a column wins; CRLF reads the
// same. A record without three numbers refuses the file with its line: the
// records after it were dropped without a word.
TEST_F(Groundwater, WlinitSetsTheLevelsOfItsColumnsInEitherBlock) {
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CRLF" : "LF");
        resetCaseState();
        resetGroundwaterRun();
        Fint(262, 1) = 1;
        Kint(1, 1) = 0;
        BoxGridShape s;
        s.nx1 = 2;
        s.ny = 1;
        build(s);
        std::remove("ravavu");
        const int between = s.ny + 2;  // a grid line between the blocks: no bed cell
        const std::string e = end;
        const std::string records = record(0, 0, -0.7, true, end) + record(1, 0, 4.0, false, end) +
                                    record(1, 0, 4.5, false, end) + "0 2 9" + e + std::to_string(ni) + " 2 9" + e +
                                    "2 0 9" + e + "2 " + std::to_string(nj) + " 9" + e + "2 " +
                                    std::to_string(between) + " 9" + e;
        wlinit(records);
        groundwater();
        EXPECT_EQ(count(log(), "Have read 3 water level points from wlinit file\n"), 1) << log();
        EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(0, 0)], -0.7);
        EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(1, 0)], 4.5);
        EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(0, 0)], 0.0);
        EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(1, 0)], 0.0);
        // "2 2" without its level: refused with its line (line 9).
        resetGroundwaterRun();
        wlinit(records + "2 2" + e + record(0, 0, 7.0, false, end));
        std::remove("ravavu");
        EXPECT_EXIT(groundwater(), ExitedWithCode(exitStatus(-9)), "");
        EXPECT_TRUE(contains(log(), "Error in wlinit, line 9: 2 2: a value is missing: the line holds 2 of its 3 "
                                    "values\n"))
            << log();
        std::remove("wlinit");
    }
}

// A level typed with a decimal comma, or with a slash, a sign or a letter
// after its digits, was read as the number before it, or ended the records
// with no word but the count. Such a value refuses "wlinit" with its line and
// text, with the code of the groundwater computation's errors (exit 29), in
// every form of the lines; whole numbers in any of their forms read as typed.
TEST_F(Groundwater, AWlinitValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 1;
    build(s);
    const std::string first = record(0, 0, -0.7, false, "");
    const std::string second = std::to_string(3) + " 2 @";  // column (1, 0) of block 1
    ASSERT_EQ(pointbed[3][2], gridBed(1, 0));
    const struct Form {
        std::string content;
        int line;
    } forms[] = {
        {first + "\n" + second + "\n" + record(0, 0, 0.3, true), 2},
        {first + "\r\n\r\n" + second + "\r\n", 3},
        {"\xEF\xBB\xBF" + first + "\n" + second, 2},
    };
    for (const Form& f : forms)
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(second, v.typed);
            SCOPED_TRACE(line);
            resetGroundwaterRun();
            wlinit(typedInto(f.content, v.typed));
            std::remove("ravavu");
            EXPECT_EXIT(groundwater(), ExitedWithCode(exitStatus(-9)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("wlinit", f.line, line, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    // A level left empty, "1 000", the file cut in the line.
    for (const Form& f : forms)
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            resetGroundwaterRun();
            wlinit(damaged.content);
            std::remove("ravavu");
            EXPECT_EXIT(groundwater(), ExitedWithCode(exitStatus(-9)), "");
            EXPECT_TRUE(refusesLine(log(), "wlinit", f.line, damaged.line, d.says)) << log();
        }
    for (const Form& f : forms)
        for (const WholeNumber& v : numbersReadAsTyped()) {
            SCOPED_TRACE(v.typed);
            resetGroundwaterRun();
            Kint(1, 1) = 0;
            wlinit(typedInto(f.content, v.typed));
            std::remove("ravavu");
            groundwater();
            EXPECT_TRUE(contains(log(), "water level points from wlinit file\n")) << log();
            EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(0, 0)], -0.7);
            EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(1, 0)], v.value);
        }
}

// At most 5 x NoCells records are read; the log says when more remain.
TEST_F(Groundwater, LongWlinitIsCutWithAWarning) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 1;
    s.nz = 1;
    build(s);  // two cells: ten records
    std::string text;
    for (int n = 0; n < 10; ++n) text += record(0, 0, 0.1 * n, false);
    wlinit(text + record(0, 0, 5.0, false));
    groundwater();
    EXPECT_EQ(count(log(), "Have read 10 water level points from wlinit file\n"), 1);
    EXPECT_EQ(count(log(), "Warning: only the first 10 records of 'wlinit' were read\n"), 1);
    EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(0, 0)], 0.9);

    resetGroundwaterRun();
    wlinit(text);
    groundwater();
    EXPECT_EQ(count(log(), "Warning: only the first"), 1);
}

// Without "wlinit" every bed cell starts at 1.1, the groundwater columns at
// the water level above them, and their Bwaterlevel at the bed level above.
TEST_F(Groundwater, WithoutWlinitTheColumnsStartAtTheRiverLevel) {
    Fint(236, 1) = 2;  // the slide arrays, Bwaterlevel among them
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 1;
    build(s);
    // Hand-set corner levels of grid column (0, 0): grid points i 1..2, j 1..2.
    const double top[2][2] = {{1.0, 1.2}, {1.4, 1.8}}, bed[2][2] = {{0.0, 0.4}, {0.2, 0.2}};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            zval[1 + a][1 + b][nk] = top[a][b];
            zval[1 + a][1 + b][1] = bed[a][b];
        }
    groundwater();
    EXPECT_EQ(StatusText.get(), "have not used 'wlinit' file ");
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(0, 0)], 1.35);
    EXPECT_DOUBLE_EQ(Bwaterlevel[groundBed(0, 0)], 0.2);
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(1, 0)], 1.3);  // corners 1.4, 1.8, 1, 1
    for (int ix = 0; ix < 2; ++ix) EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(ix, 0)], 1.1);

    // Later calls start from the levels they left.
    Bgroundwater[groundBed(0, 0)] = -0.25;
    groundwater();
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(0, 0)], -0.25);
}

// --- Held and limited levels -------------------------------------------------

// A groundwater column under a dry grid column is limited by its own top (0)
// at every call and after every hundredth stand-alone iteration, and the grid
// column's bed cell with it; between the limits the held river level (1)
// lifts it above its top.
TEST_F(Groundwater, DryColumnsAreLimitedByTheirTop) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 1;
    build(s);
    dry(1, 0);
    wlinit(record(1, 0, 0.5, true) + record(1, 0, 3.0, false) + record(0, 0, -0.3, true));
    groundwater();
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(1, 0)], 0.0);
    EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(1, 0)], 0.0);
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(0, 0)], -0.3);  // no iteration: the held level is not copied yet

    Bgroundwater[groundBed(1, 0)] = 0.8;
    groundwater();
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(1, 0)], 0.0);

    Kint(1, 1) = 99;
    groundwater();
    EXPECT_GT(Bgroundwater[groundBed(1, 0)], 0.01);
    Kint(1, 1) = 100;
    groundwater();
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(1, 0)], 0.0);
    EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(0, 0)], 1.0);
    EXPECT_DOUBLE_EQ(Bgroundwater[gridBed(0, 0)], 1.0);
}

// --- Coefficients ------------------------------------------------------------

// 3 x 2 groundwater block of 1 m x 2 m columns, all grid columns dry, K 1e-4,
// dt 10: east-west conduction K (a1 + a2) / (2 x 0.5), north-south
// K (b1 + b2) / (2 x 1) with the side areas a, b of the two lowest cells;
// closed outer edges; Cap = the sum + 2 / 10, Csource = level x 2 / 10.
TEST_F(Groundwater, CoefficientsByHand) {
    struct Case {
        int slideNz;
        double bottom;
        double ew, ns;  // conductances between two columns
    } cases[] = {
        {1, -1.0, 2e-4, 0.5e-4},  // one cell of 1 m: its own faces only
        {2, -2.0, 4e-4, 1e-4},
        {3, -3.0, 4e-4, 1e-4},  // the two lowest of three 1 m cells
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slideNz);
        resetCaseState();
        Fint(262, 1) = 1;
        Freal(262, 2) = 1e-4;
        Freal(17) = 10.0;
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 2;
        s.dy = 2.0;
        s.slideNz = k.slideNz;
        s.slideBottom = k.bottom;
        build(s);
        for (int ix = 0; ix < 3; ++ix)
            for (int iy = 0; iy < 2; ++iy) {
                dry(ix, iy);
                Bgroundwater[groundBed(ix, iy)] = -0.1 * (ix + 1);
            }
        groundwaterCoefficients();
        struct Column {
            int ix, iy;
            double e, w, n, south;
        } columns[] = {
            {0, 0, k.ew, 0, k.ns, 0},
            {1, 0, k.ew, k.ew, k.ns, 0},
            {2, 1, 0, k.ew, 0, k.ns},
        };
        for (const Column& col : columns) {
            const int c = groundCell(col.ix, col.iy);
            EXPECT_NEAR(Cae[c], col.e, 1e-15);
            EXPECT_NEAR(Caw[c], col.w, 1e-15);
            EXPECT_NEAR(Can[c], col.n, 1e-15);
            EXPECT_NEAR(Cas[c], col.south, 1e-15);
            EXPECT_NEAR(Cap[c], col.e + col.w + col.n + col.south + 0.2, 1e-15);
            const double level = -0.1 * (col.ix + 1);
            EXPECT_NEAR(Csource[c], level * 0.2, 1e-15);
            EXPECT_DOUBLE_EQ(Cf[c], level);
            EXPECT_DOUBLE_EQ(Cf_old[c], level);
        }
    }
}

// A column under a wet grid column is held at its water level.
TEST_F(Groundwater, WetColumnIsHeld) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 1;
    build(s);
    dry(1, 0);
    setWaterLevel(0, 0, 0.75);
    groundwaterCoefficients();
    const int c = groundCell(0, 0);
    EXPECT_EQ(Cap[c], 1e30);
    EXPECT_EQ(Csource[c], 0.75 * 1e30);
    EXPECT_EQ(Cf[c], 0.75);
}

// --- The scheme --------------------------------------------------------------

// Steady seepage between the held levels 1 and 0.5 of the two end columns
// under a bank higher than both: the linear profile; the steady case (F 17 0)
// is computed without storage and says so once.
TEST_F(Groundwater, SteadySeepageBetweenTwoHeldLevelsIsLinear) {
    Freal(17) = 0;
    Kint(1, 1) = 99;
    BoxGridShape s;
    s.nx1 = 6;
    s.ny = 1;
    s.slideTop = 5.0;
    build(s);
    for (int ix = 1; ix <= 4; ++ix) dry(ix, 0);
    setWaterLevel(5, 0, 0.5);
    groundwater();
    groundwater();
    for (int ix = 0; ix < 6; ++ix) EXPECT_NEAR(Bgroundwater[groundBed(ix, 0)], 1.0 - 0.1 * ix, 1e-9) << ix;
    EXPECT_EQ(count(log(), "Warning: time step is zero, groundwater computed without storage\n"), 1);
    EXPECT_DOUBLE_EQ(stimet, 0.0);
}

// One transient iteration of three columns of 1 m x 1 m x 1 m, K 0.5, dt 2:
// conductance 0.5, storage 0.5; column 0 held at 1, columns 1 and 2 from
// -0.4 and -0.8, sources -0.2 and -0.4. First pair: forward
// h1 = (0.5 - 0.4 - 0.2) / 1.5 = -1/15, h2 = 0.5 h1 - 0.4 = -13/30; backward
// h2 = -13/30 again, h1 = (0.5 + 0.5 h2 - 0.2) / 1.5 = 1/18, sources
// 0.25 (-0.4 + 1/18) = -31/360 and 0.25 (-0.8 - 13/30) = -37/120. A second
// pair: forward h1 = (0.5 - 13/60 - 31/360) / 1.5 = 71/540,
// h2 = 71/1080 - 37/120 = -131/540; backward h1 = (0.5 - 131/1080 - 31/360) / 1.5 = 79/405.
TEST_F(Groundwater, OneTransientIterationByHand) {
    struct Case {
        int pairs;
        double h1, h2;
    } cases[] = {{1, 1.0 / 18, -13.0 / 30}, {2, 79.0 / 405, -131.0 / 540}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pairs);
        resetCaseState();
        resetGroundwaterRun();
        Fint(262, 1) = 1;
        Freal(262, 2) = 0.5;
        Fint(33, 2) = k.pairs;
        Freal(17) = 2.0;
        Kint(1, 1) = 1;
        stimet = 0;
        BoxGridShape s;
        s.nx1 = 3;
        s.ny = 1;
        s.slideBottom = -1.0;
        build(s);
        dry(1, 0);
        dry(2, 0);
        wlinit(record(1, 0, -0.4, true) + record(2, 0, -0.8, true));
        groundwater();
        EXPECT_DOUBLE_EQ(Bgroundwater[groundBed(0, 0)], 1.0);
        EXPECT_NEAR(Bgroundwater[groundBed(1, 0)], k.h1, 1e-14);
        EXPECT_NEAR(Bgroundwater[groundBed(2, 0)], k.h2, 1e-14);
        EXPECT_NEAR(Bgroundwater[gridBed(1, 0)], k.h1, 1e-14);
        EXPECT_DOUBLE_EQ(stimet, 2.0);
    }
}

// --- Failures ----------------------------------------------------------------

TEST_F(Groundwater, LayoutErrorsEndTheRun) {
    struct Case {
        const char* what;
        void (*layout)();
        int code;
        const char* line;
    } cases[] = {
        {"no groundwater block", [] { BlockTable[2].slide = 0; NoBlocks = 1; }, -9,
         "Error in groundwater computation: groundwater grid not generated\n"
         "Data sets F ??? are missing in your control file\n\n"},
        {"the groundwater block in record 3",
         [] {
             BlockTable[3] = BlockTable[2];
             NoBlocks = 3;
         },
         -9, "Error in groundwater computation: the groundwater block must be block record 2\n"},
        {"record 1 no grid block", [] { BlockTable[1].slide = 1; }, -9,
         "Error in groundwater computation: the groundwater block must be block record 2\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        resetGroundwaterRun();
        Fint(262, 1) = 1;
        BoxGridShape s;
        s.nx1 = 1;
        s.ny = 1;
        build(s);
        k.layout();
        std::remove("ravavu");
        EXPECT_EXIT(groundwater(), ExitedWithCode(exitStatus(k.code)), "");
        EXPECT_EQ(log(), asLogEnd(k.line));
    }
}

TEST_F(Groundwater, CoefficientsWithoutTheBlockEndWithMinusEight) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 1;
    build(s);
    BlockTable[2].slide = 0;
    std::remove("ravavu");
    EXPECT_EXIT(groundwaterCoefficients(), ExitedWithCode(exitStatus(-8)), "");
    EXPECT_EQ(log(), "Error in groundwater computation: groundwater block not found\n");
}

TEST_F(Groundwater, UnwritableLogEndsWithMinusThree) {
    BoxGridShape s;
    s.nx1 = 1;
    s.ny = 1;
    build(s);
    wlinit(record(0, 0, 0.5, false));
    std::filesystem::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    EXPECT_EXIT(groundwater(), ExitedWithCode(exitStatus(-3)), "");
    std::filesystem::remove("ravavu");
}

// --- Bank failure ------------------------------------------------------------

// One bank column (1 m x 1 m, every side open) with hand-set bottom corners
// z1..z4; F 11 2.65, F 26 0.5; the bottom face at 45 degrees (tan 1).
// Rising by 1 m along i: V = 0.4, W = 9810 x 2.65 x 0.5 x 0.4 = 5199.3 = D.
class BankForces : public Groundwater {
protected:
    void SetUp() override {
        Groundwater::SetUp();
        Fint(262, 1) = 0;
        Fint(266, 1) = 1;
        Freal(11, 1) = 2.65;
        Freal(26) = 0.5;
    }
    // Block 1 of nx1 x 1 columns, active, corners of the first column set.
    void column(const double z[4], int nx1 = 1) {
        BoxGridShape s;
        s.nx1 = nx1;
        s.ny = 1;
        s.nz = 1;
        build(s);
        BlockTable[1].active = 1;
        const int c = boxCell(shape_, 0, 0, 0);
        const int* corner[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
        for (int k = 0; k < 4; ++k) {
            Pz[corner[k][c]] = z[k];
            zval[CornerI[k]][CornerJ[k]][1] = z[k];
        }
        Fvecz[Csurfb[c]] = std::sqrt(0.5);
    }
    double bed(int k) const { return zval[CornerI[k]][CornerJ[k]][1]; }
    double moved(int k) const { return Surfaces[1][CornerI[k]][CornerJ[k]]; }
    // Grid points of the corners 1..4 of column (2, 2).
    static constexpr int CornerI[4] = {1, 2, 2, 1}, CornerJ[4] = {1, 1, 2, 2};
};

TEST_F(BankForces, FailingBankMovesItsCornersTowardsTheirMean) {
    const double flat[4] = {0, 0, 0, 0}, rising[4] = {0, 1, 1, 0};
    struct Case {
        const char* what;
        const double* z;
        int f266;
        double friction, cohesion;
        double move;  // of the low corners up; the high ones come down as much
    } cases[] = {
        {"flat bank, no resistance", flat, 1, 0.0, 0.0, 0.0},
        {"friction only", rising, 1, 0.65, 0.0, 0.25 * 0.02 * 0.4},
        {"cohesion dominating", rising, 1, 0.1, 3000.0, 0.25 * 1.02 * 0.4},
        {"cohesion holds", rising, 1, 0.1, 5000.0, 0.0},
        {"friction holds", rising, 1, 1.01, 0.0, 0.0},
        {"groundwater only (F 266 2)", rising, 2, 0.0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        resetCaseState();
        Fint(266, 1) = k.f266;
        Freal(266, 2) = k.friction;
        Freal(266, 3) = k.cohesion;
        Freal(11, 1) = 2.65;
        Freal(26) = 0.5;
        column(k.z);
        for (int m = 0; m < 4; ++m) Surfaces[3][CornerI[m]][CornerJ[m]] = -5;
        Surfaces[1][1][1] = 0.5;
        bankForces();
        for (int m = 0; m < 4; ++m) {
            const double change = k.z[m] > 0.5 ? -k.move : k.move;
            EXPECT_NEAR(bed(m), k.z[m] + change, 1e-12) << m;
            EXPECT_NEAR(moved(m), (m == 0 ? 0.5 : 0.0) + change, 1e-12) << m;
        }
    }
}

// A corner is raised to at least the lowest non-erodible level, while the
// accumulated move keeps the computed change.
TEST_F(BankForces, CornersStayOnTheLowestLevel) {
    Freal(266, 2) = 0.65;
    const double rising[4] = {0, 1, 1, 0};
    column(rising);
    for (int m = 0; m < 4; ++m) Surfaces[3][CornerI[m]][CornerJ[m]] = -5;
    Surfaces[3][2][1] = 0.999;
    bankForces();
    EXPECT_DOUBLE_EQ(bed(1), 0.999);
    EXPECT_NEAR(moved(1), -0.002, 1e-12);
    EXPECT_NEAR(bed(2), 0.998, 1e-12);
}

// With groundwater the driving force comes from the groundwater gradient:
// column 0 rising along i by 1 m beside a flat column 1 (east). Wi = 0.4 x
// 9810 x 2.65 = 10398.6, Fi = (g(west) - g(east)) 0.5 x 9810 + Wi; the
// missing west neighbour counts with the column's own level. Friction 0.65
// (R = 3379.5), cohesion 4000 Pa: equal levels fail (10398.6 - 4000 > R),
// an east level higher by 1 m holds (5493.6 - 4000 < R). The flat column
// reads the unchanged Pz and stays.
TEST_F(BankForces, GroundwaterGradientDrivesTheBank) {
    struct Case {
        double eastRise;
        double move;
    } cases[] = {{0.0, 0.25 * 1.02 * 0.4}, {1.0, 0.0}, {-1.0, 0.25 * 1.02 * 0.4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.eastRise);
        resetCaseState();
        Fint(262, 1) = 2;
        Fint(266, 1) = 1;
        Freal(266, 2) = 0.65;
        Freal(266, 3) = 4000;
        Freal(11, 1) = 2.65;
        Freal(26) = 0.5;
        const double z[4] = {0, 1, 1, 0};
        column(z, 2);
        // Column 1 flat at 1.
        const int c1 = boxCell(shape_, 1, 0, 0);
        Pz[Cpoint2[c1]] = Pz[Cpoint3[c1]] = 1;
        zval[3][1][1] = zval[3][2][1] = 1;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) Surfaces[3][i][j] = -5;
        std::vector<double> pz(Pz, Pz + NoPoints + 1);
        static int calls;
        calls = 0;
        setGroundwaterObserver([] { ++calls; });
        Bgroundwater[gridBed(0, 0)] = 0.3;
        Bgroundwater[gridBed(1, 0)] = 0.3 + k.eastRise;
        bankForces();
        EXPECT_EQ(calls, 1);
        for (int m = 0; m < 4; ++m) EXPECT_NEAR(bed(m), z[m] + (z[m] > 0.5 ? -k.move : k.move), 1e-12) << m;
        EXPECT_DOUBLE_EQ(zval[3][1][1], 1.0);
        EXPECT_EQ(std::vector<double>(Pz, Pz + NoPoints + 1), pz);
    }
}

}  // namespace

namespace {

// The generated grid with its sediment body block: the real surface update
// of a stand-alone run rebuilds the grid with the groundwater block in place.
class GroundwaterOnGeneratedGrid : public CaseFolderTest {
protected:
    void TearDown() override {
        resetGroundwaterRun();
        CaseFolderTest::TearDown();
    }
};

TEST_F(GroundwaterOnGeneratedGrid, SurfaceUpdateKeepsTheGroundwaterBlock) {
    resetGroundwaterRun();
    Fint(262, 1) = 1;
    Freal(262, 2) = 1e-3;
    Fint(33, 2) = 1;
    Freal(17) = 1.0;
    Kint(1, 1) = 100;
    SlideGridShape s;
    s.nx = 3;
    s.ny = 2;
    buildSlideBlockGrid(s);
    ASSERT_EQ(BlockTable[2].slide, 1);
    const int cells = NoCells;
    groundwater();
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(BlockTable[2].slide, 1);
    EXPECT_EQ(NoCells, cells);
    EXPECT_EQ(SurfaceUpdated.load(), 1);
    // Every groundwater column lies under a wet grid column: held at its water level.
    const BlockRecord& r = BlockTable[2];
    const int dj = r.jend - BlockTable[1].jend;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            EXPECT_NEAR(Bgroundwater[pointbed[i][j]], s.surface, 1e-12) << i << " " << j;
    EXPECT_NEAR(Bgroundwater[pointbed[r.istart][r.jstart - dj]], s.surface, 1e-12);
}

}  // namespace

}  // namespace groundwater_test
}  // namespace
