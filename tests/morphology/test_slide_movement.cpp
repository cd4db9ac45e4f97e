// Moving the soil of the slide block: the slide step as a flow of the block
// (the flow, the surface update, the groundwater and the slide location
// followed through their test hooks on the box channel's slide block) and
// the rigid block slides (velocities of hand-set slides on the generated
// slide block).
#include "slide_box.h"
#include "support/slide_grid.h"
#include "support/text_search.h"

#include "core/flow/flow_drivers.h"
#include "core/model/log.h"
#include "core/morphology/groundwater.h"
#include "core/results/output_files.h"
#include "core/surface/surface_tfs.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

// What the doubles saw.
std::string Order;
// The globals as they stand while the flow runs. They have to be copied inside the hook, because
// slideMovement puts the time step, the inner iterations and SlideMode back before it returns.
struct FlowSeen {
    int slideMode, cellFirst, cellLast, faceFirst, faceLast, inner;
    double step;
};
FlowSeen Flow;
// The value -1 stands for "surface update not reached"; the tests expect mode 0 from a real call,
// so 0 could not mark that.
int TfsMode = -1, TfsBlock = -1, TfsSlideMode = -1;
// Handed to ErrorBreak by recordFlow, so that a test can make the flow step end in an error.
int ErrorAfterFlow = 0;
// Extra work for the slide location hook, or null for none. It is a plain function pointer, so
// whatever it needs must be global or static.
void (*AtLocation)() = nullptr;

// Notes the call and the settings the flow sees, then leaves the two traces a flow step can leave:
// a later time and an error flag.
void recordFlow() {
    Order += "flow ";
    Flow = FlowSeen{SlideMode, CellFirst, CellLast, FaceFirst, FaceLast, Fint(33, 2), Freal(17)};
    // Moves the time on, so that a test can tell whether slideMovement restores it: 50 becomes 60
    // here and must read 50 again after the call.
    stimet += 10;
    ErrorBreak = ErrorAfterFlow;
}
// SlideMode is taken here as well as in the flow, since it must stay on through the surface update
// and be off only at the end.
void recordTfs(int mode, int block) {
    Order += "surface ";
    TfsMode = mode;
    TfsBlock = block;
    TfsSlideMode = SlideMode;
}
void recordGroundwater() { Order += "groundwater "; }
void recordLocation() {
    Order += "location ";
    if (AtLocation) AtLocation();
}

// Shared by both fixtures. The hooks append their names to Order, so one string comparison checks
// which steps ran and in which sequence.
class SlideStepHooks {
protected:
    // Also called inside the case loops, where it clears what the previous case recorded. It sets
    // AtLocation to null, so a test must assign its own action after this call.
    void hook() {
        Order.clear();
        Flow = FlowSeen{};
        TfsMode = TfsBlock = TfsSlideMode = -1;
        ErrorAfterFlow = 0;
        ErrorBreak = 0;
        AtLocation = nullptr;
        setWaterSolveObserver(recordFlow);
        setSurfaceTfsObserver(recordTfs);
        setGroundwaterObserver(recordGroundwater);
        setSlideLocationObserver(recordLocation);
    }
    // Removes the output files observer too, which hook() does not set but the flow error test
    // does; otherwise it would go on adding to Order in later tests.
    void unhook() {
        setWaterSolveObserver(nullptr);
        setSurfaceTfsObserver(nullptr);
        setGroundwaterObserver(nullptr);
        setSlideLocationObserver(nullptr);
        setOutputFilesWriteObserver(nullptr);
        AtLocation = nullptr;
        ErrorBreak = 0;
        SlideMode = 0;
    }
};

// --- slideMovement ------------------------------------------------------------

class SlideMovement : public SlideBoxTest, protected SlideStepHooks {
protected:
    void SetUp() override {
        SlideBoxTest::SetUp();
        hook();
    }
    void TearDown() override {
        unhook();
        SlideBoxTest::TearDown();
    }
};

// A count of 0 in F 326 leaves the case's own values in force, so the flow sees step 2.0 and 4
// inner iterations although F 326 gives 0.1. With a count of 7 it sees 0.1 and 7. Either way the
// case's values and the time are back afterwards.
TEST_F(SlideMovement, KeepsTheCaseTimeStepAndInnerIterations) {
    struct Case {
        int f326Count;
        double f326Step;
        int seenInner;
        double seenStep;
    } cases[] = {{0, 0.1, 4, 2.0}, {7, 0.1, 7, 0.1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 326 " << k.f326Step << " " << k.f326Count);
        resetCaseState();
        Fint(236, 1) = 2;
        hook();
        build(2, 2);
        Freal(17) = 2.0;
        Fint(33, 2) = 4;
        Freal(326, 1) = k.f326Step;
        Fint(326, 2) = k.f326Count;
        stimet = 50.0;
        EXPECT_EQ(slideMovement(), 0);
        EXPECT_EQ(Flow.inner, k.seenInner);
        EXPECT_EQ(Flow.step, k.seenStep);
        EXPECT_EQ(Freal(17), 2.0);
        EXPECT_EQ(Fint(33, 2), 4);
        EXPECT_EQ(stimet, 50.0);
        EXPECT_EQ(ActivityText.get(), "End slide movement");
    }
}

// F 37 decides how the flow is confined to the slide block: with 0 by switching the block groups,
// with 1 by setting the cell and face ranges and leaving the group of block 1 alone.
TEST_F(SlideMovement, ComputesOnTheSlideBlockOnly) {
    struct Case {
        int f37, f339;
    } cases[] = {{0, 0}, {1, 0}, {1, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 37 " << k.f37 << ", F 339 " << k.f339);
        resetCaseState();
        Fint(236, 1) = 2;
        hook();
        build(2, 3, 2);
        Fint(37) = k.f37;
        Fint(339) = k.f339;
        // A value that no range can have: still finding -5 in the flow shows that the ranges were
        // not touched.
        CellFirst = CellLast = FaceFirst = FaceLast = -5;
        BlockGroup[1] = 1;
        Gint(25) = 1;
        const BlockRecord r = BlockTable[2];
        EXPECT_EQ(slideMovement(), 0);
        if (k.f37 == 0) {
            EXPECT_EQ(BlockGroup[1], 0);
            EXPECT_EQ(Gint(25), 2);
            EXPECT_EQ(BlockGroup[2], 1);
            EXPECT_EQ(Flow.cellFirst, -5);
            continue;
        }
        EXPECT_EQ(BlockGroup[1], 1);
        // With F 339 on, the range starts 2 x 3 - 1 = 5 cells after the first cell of the block;
        // its end is the same in both cases.
        EXPECT_EQ(Flow.cellFirst, r.cellstart + (k.f339 ? 2 * 3 - 1 : 0));
        EXPECT_EQ(Flow.cellLast, r.cellend);
        EXPECT_EQ(Flow.faceFirst, r.surfstart);
        EXPECT_EQ(Flow.faceLast, r.surfend);
    }
}

// The first value of F 289 switches on everything after the surface update: with 0 there is no
// groundwater step even though F 262 is 2. Groundwater needs both values, and comes before the
// slide location.
TEST_F(SlideMovement, FlowInSlideModeThenSurfaceThenSlideLocation) {
    struct Case {
        int f289, f262;
        const char* order;
    } cases[] = {
        {0, 2, "flow surface "},
        {4, 0, "flow surface location "},
        {4, 2, "flow surface groundwater location "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 289 " << k.f289 << ", F 262 " << k.f262);
        resetCaseState();
        Fint(236, 1) = 2;
        hook();
        build(2, 2);
        Fint(289, 1) = k.f289;
        Fint(262, 1) = k.f262;
        EXPECT_EQ(slideMovement(), 0);
        EXPECT_EQ(Order, k.order);
        EXPECT_EQ(Flow.slideMode, 1);
        EXPECT_EQ(TfsMode, 0);
        EXPECT_EQ(TfsBlock, 2);
        EXPECT_EQ(TfsSlideMode, 1);
        EXPECT_EQ(SlideMode, 0);
    }
}

// The flow and surface times vary from run to run, so only their labels are checked. F 289 is not
// set here, so the two later steps do not run and their times must print as exact zeros.
TEST_F(SlideMovement, TimingLinePrintsZeroForWhatItDidNotCompute) {
    Fletter(1) = 'P';
    build(2, 2);
    slideMovement();
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Slides time: WaterSolve: "));
    EXPECT_TRUE(contains(text, ", SurfceTFS: "));
    EXPECT_TRUE(contains(text, ", Groundwater: 0.000000, SlideLocation: 0.000000 seconds\n"));
}

// Two failures with the same return value. Without a slide block the function returns before any
// step; after a flow error the surface update still runs and the results are written once before
// it returns.
TEST_F(SlideMovement, FailsWithoutASlideBlockOrAfterAFlowError) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 2;
    buildBoxGrid(s);
    EXPECT_EQ(slideMovement(), -1);
    EXPECT_TRUE(contains(log(), "Error: Tried to compute sand slide in block 0, which is not prepared for slides\n\n"));
    EXPECT_EQ(Order, "");

    resetCaseState();
    Fint(236, 1) = 2;
    hook();
    build(2, 2);
    ErrorAfterFlow = 1;
    // The difference is compared, not the total, so calls counted earlier do not matter.
    const int writes = outputFilesWriteCalls();
    setOutputFilesWriteObserver([] { Order += "write "; });
    WriteReason.set("before");
    EXPECT_EQ(slideMovement(), -1);
    EXPECT_EQ(Order, "flow surface write ");
    EXPECT_EQ(outputFilesWriteCalls(), writes + 1);
    EXPECT_EQ(WriteReason.get(), "Written from morphology due to error");
    EXPECT_NE(ActivityText.get(), "End slide movement");
}

// Marking record 1 as a slide block too breaks the rule. The call ends its process, so it runs in
// the child process of the death test and the message is read from the log afterwards.
TEST_F(SlideMovement, TheSlideBlockMustBeBlockRecordTwo) {
    build(2, 2);
    BlockTable[1].slide = 1;
    std::remove("ravavu");
    EXPECT_EXIT(slideMovement(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_EQ(log(), "Error in slide movement: the slide block must be block record 2\n");
    EXPECT_EQ(Order, "");
}

// --- blockSlides ----------------------------------------------------------------

// The generated slide block under 4 x 3 columns (one cell per column); a
// slide of the 2 x 2 columns with the lowest i and j, its means set where
// the slide location would set them.
struct Means {
    // Gravity and groundwater drive the slide, each with a part along i and along j; friction and
    // cohesion resist it.
    double gravityI, gravityJ, groundwaterI, groundwaterJ, friction, cohesion, thickness;
};
// Global, as is Label, because setSlide is called through a plain function pointer and cannot
// reach the fixture.
Means Given;
int Label = 0;

// Stands in for the result of the slide location: a list of one slide, closed by the 0 in BVal[1].
// It has to run from the location hook, since blockSlides clears the driving means before that
// point.
void setSlide() {
    BVal[0] = Label;
    BVal[1] = 0;
    SlideGravityI[0] = Given.gravityI;
    SlideGravityJ[0] = Given.gravityJ;
    SlideGroundwaterI[0] = Given.groundwaterI;
    SlideGroundwaterJ[0] = Given.groundwaterJ;
    SlideFriction[0] = Given.friction;
    SlideCohesion[0] = Given.cohesion;
    SlideThickness[0] = Given.thickness;
}

class BlockSlides : public SlideBoxTest, protected SlideStepHooks {
protected:
    void SetUp() override {
        SlideBoxTest::SetUp();
        hook();
        setSurfaceTfsObserver(recordTfs);
        Label = 0;
    }
    void TearDown() override {
        unhook();
        SlideBoxTest::TearDown();
    }
    // The default, not a number, gives one cell per column; a water table of -1 gives layered
    // columns. Call it after hook(), which would otherwise clear the AtLocation set at the end.
    void generate(double waterTable = std::nan("")) {
        Fint(236, 1) = 3;
        Freal(236, 2) = 1e5;
        Freal(17) = 1.0;
        SlideGridShape shape;
        shape.waterTable = waterTable;
        buildSlideBlockGrid(shape);
        for (int l = 1; l <= NoBedCells; ++l) Bslideflag[l] = 0;
        const BlockRecord& r = BlockTable[2];
        // bedAt() counts from these two, so they must be set before the label is looked up.
        i0_ = r.istart;
        j0_ = r.jstart;
        Label = bedAt(0, 0);
        for (int ix = 0; ix < 2; ++ix)
            for (int iy = 0; iy < 2; ++iy) Bslideflag[bedAt(ix, iy)] = Label;
        // A start value that no case expects, so that a velocity of 0 after the call proves it was
        // written.
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 9.0;
        AtLocation = setSlide;
    }
    int bedAt(int ix, int iy) const { return pointbed[i0_ + ix][j0_ + iy]; }
    // The cell of a column that carries the slide velocity: the one above the bottom cell if there
    // is one, otherwise the bottom cell itself.
    int moving(int ix, int iy) const {
        const int c = Bcellb[bedAt(ix, iy)];
        return Ccellt[c] > 0 ? Ccellt[c] : c;
    }
    // Compares with the moving cells only; in a layered block the bottom cells under the slide
    // would count as outside.
    bool inSlide(int c) const {
        for (int ix = 0; ix < 2; ++ix)
            for (int iy = 0; iy < 2; ++iy)
                if (moving(ix, iy) == c) return true;
        return false;
    }
    int i0_ = 0, j0_ = 0;
};

// Viscosity 1e5 Pa s, time step 1 s, columns 1 m wide.
TEST_F(BlockSlides, SlidesMoveDownhillAtTheirExcessForce) {
    struct Case {
        const char* name;
        Means means;
        // Worked through for "both ways": no resistance, so the full force counts and u = -3000 x
        // 0.5 / 1e5 = -0.015, v = -4000 x 0.5 / 1e5 = -0.02. In the first case the drive 500 + 100
        // equals the resistance 400 + 200, so nothing is left. The last two would give 2000 and
        // 30000 m/s; they are cut to one thickness (0.2 m) and to half a column width (0.5 m) per
        // time step.
        double u, v;
    } cases[] = {
        {"held by friction and cohesion", {500, 0, 100, 0, 400, 200, 0.5}, 0, 0},
        {"along i", {800, 0, 200, 0, 300, 100, 0.5}, -0.003, 0},          // f 0.6, 600 x 0.5 / 1e5
        {"along j", {0, 700, 0, 300, 300, 100, 0.5}, 0, -0.003},
        {"towards -i", {-1000, 0, 0, 0, 400, 0, 0.5}, 0.003, 0},
        {"both ways", {3000, 4000, 0, 0, 0, 0, 0.5}, -0.015, -0.02},
        {"limited by the thickness", {1e9, 0, 0, 0, 0, 0, 0.2}, -0.2, 0},
        {"limited by the column", {0, -1e9, 0, 0, 0, 0, 3.0}, 0, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(236, 1) = 3;
        hook();
        Given = k.means;
        generate();
        // An arbitrary value, to show that blockSlides leaves F 21 as it found it.
        Freal(21) = 0.7;
        EXPECT_EQ(blockSlides(), 0);
        // No flow is solved: the velocities come straight from the forces, after the location and
        // before the surface update that uses them.
        EXPECT_EQ(Order, "location surface ");
        EXPECT_EQ(TfsMode, 0);
        EXPECT_EQ(TfsBlock, 2);
        EXPECT_EQ(Freal(21), 0.7);
        for (int ix = 0; ix < 2; ++ix)
            for (int iy = 0; iy < 2; ++iy) {
                const int m = moving(ix, iy);
                EXPECT_NEAR(Cxvel[m], k.u, 1e-12) << ix << " " << iy;
                EXPECT_NEAR(Cyvel[m], k.v, 1e-12) << ix << " " << iy;
                // A level bottom face: no vertical velocity.
                EXPECT_NEAR(Czvel[m], 0.0, 1e-12);
            }
        const BlockRecord& r = BlockTable[2];
        // Cells of the block outside the slide must be set to 0, not left at their 9.0.
        for (int c = r.cellstart; c <= r.cellend; ++c)
            if (!inSlide(c)) {
                EXPECT_EQ(Cxvel[c], 0.0) << c;
                EXPECT_EQ(Cyvel[c], 0.0) << c;
                EXPECT_EQ(Czvel[c], 0.0) << c;
            }
    }
}

// Columns of a bottom cell and a stack: the cell above the bottom cell moves,
// the bottom cell stays.
TEST_F(BlockSlides, LayeredColumnsMoveTheCellAboveTheBottomCell) {
    // The same means as the case "along i", so the slide must move towards lower i.
    Given = {800, 0, 200, 0, 300, 100, 0.5};
    generate(-1.0);
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy) {
            const int c = Bcellb[bedAt(ix, iy)];
            ASSERT_GT(Ccellt[c], 0);
        }
    blockSlides();
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy) {
            const int c = Bcellb[bedAt(ix, iy)];
            EXPECT_LT(Cxvel[Ccellt[c]], 0.0);
            EXPECT_EQ(Cxvel[c], 0.0);
        }
}

// F 325 0: the slide location computes no forces, so the cleared means stay 0.
TEST_F(BlockSlides, WithoutTheStabilityCheckNothingMoves) {
    Given = {1e6, 1e6, 0, 0, 0, 0, 0.5};
    generate();
    // Puts large forces in place before the call. With the hook removed nothing sets them again
    // after blockSlides has cleared them, so any movement would come from stale means.
    setSlide();
    setSlideLocationObserver(nullptr);
    Fint(325) = 0;
    blockSlides();
    for (int ix = 0; ix < 2; ++ix)
        for (int iy = 0; iy < 2; ++iy) {
            EXPECT_EQ(Cxvel[moving(ix, iy)], 0.0);
            EXPECT_EQ(Cyvel[moving(ix, iy)], 0.0);
        }
}

// The driving means of every listed slide are cleared before the slide
// location, also beyond the first thousand.
TEST_F(BlockSlides, ClearsTheMeansOfEverySlide) {
    generate();
    for (int k = 0; k < 1500; ++k) {
        BVal[k] = 10000 + k;
        SlideGravityI[k] = SlideGroundwaterJ[k] = 5.0;
    }
    static double Seen[2];
    // Looks at the means in the only suitable moment, between the clearing and their use. Entry
    // 1499 is the last one filled. setSlide then cuts the list back to the one slide that has
    // columns, since no bed cell carries the labels from 10000 on.
    AtLocation = [] {
        Seen[0] = SlideGravityI[1200];
        Seen[1] = SlideGroundwaterJ[1499];
        setSlide();
    };
    blockSlides();
    EXPECT_EQ(Seen[0], 0.0);
    EXPECT_EQ(Seen[1], 0.0);
}

TEST_F(BlockSlides, NeedsAPositiveViscosity) {
    generate();
    // Must follow generate(), which sets the viscosity to 1e5.
    Freal(236, 2) = 0.0;
    std::remove("ravavu");
    EXPECT_EXIT(blockSlides(), ExitedWithCode(exitStatus(-1)), "");
    EXPECT_EQ(log(), "Error for F 236 in control: block slides need a positive viscosity (second value)\n");
}

// The same rule, message and exit status as in slideMovement, checked here for the rigid block
// slides.
TEST_F(BlockSlides, TheSlideBlockMustBeBlockRecordTwo) {
    generate();
    BlockTable[1].slide = 1;
    std::remove("ravavu");
    EXPECT_EXIT(blockSlides(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_EQ(log(), "Error in slide movement: the slide block must be block record 2\n");
}

}  // namespace
