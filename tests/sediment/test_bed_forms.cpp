// Bed-form height and bed roughness of one bed cell by the reference and the
// total-load rules, and the roughness smoothing along and across the grid.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/bed_forms.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double Untouched = 0.777;

class BedFormTest : public CaseFolderTest {
protected:
    BoxGridShape shape;
    int b = 1;

    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 2;
        shape.ny = 1;
        resetBedFormNote();
    }

    void build() {
        buildBoxGrid(shape);
        for (int n = 1; n <= NoBlocks; ++n) BlockTable[n].active = 1;
        for (int m = 1; m <= NoBedCells; ++m) {
            Broughness[m] = Untouched;
            Bformheight[m] = Untouched;
        }
    }

    // Layer 1 (the top of the two-layer bed) and layer 0.
    void cover(double top, double below) {
        BSedDistrib[1][0][b] = top;
        BSedDistrib[0][0][b] = below;
    }

    // Depth 5 m, dm 1 mm, mean stage 5 (two sizes): van Rijn height 0.78434 m.
    static BedFormInputs deepFlow() {
        BedFormInputs in;
        in.ST = 10;
        in.nf = 2;
        in.dm = 0.001;
        in.h = 5;
        in.d90 = 0.002;
        return in;
    }
};

// --- Heights ------------------------------------------------------------------

struct HeightCase {
    const char* name;
    bool totalLoad;
    int rule;          // F 476
    double stage;      // mean stage
    double top, below; // layer thicknesses
    int callerTop;     // the caller's top layer (-1: the rule's own)
    double expected;
};

class BedFormHeight : public BedFormTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(BedFormHeight, HeightByRule) {
    const HeightCase& t = GetParam();
    build();
    Fint(476) = t.rule;
    cover(t.top, t.below);
    BedFormInputs in = deepFlow();
    in.ST = t.stage * in.nf;
    in.top = t.callerTop;
    if (t.totalLoad)
        bedFormsTotalLoad(b, in);
    else
        bedFormsReference(b, in);
    EXPECT_NEAR(Bformheight[b], t.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BedFormHeight,
    ::testing::Values(HeightCase{"Rule0AboveStage25", false, 0, 25.5, 1, 1, -1, 0.0},
                      HeightCase{"Rule1AboveStage25", false, 1, 25.5, 1, 1, -1, 0.0},
                      HeightCase{"TotalLoadAboveStage25", true, 0, 25.5, 1, 1, -1, 0.0},
                      HeightCase{"Rule1VanRijn", false, 1, 5, 0.1, 0.1, -1, 0.7843396163032901},
                      HeightCase{"Rule0HalfTheCover", false, 0, 5, 0.15, 0.05, -1, 0.1},
                      HeightCase{"Rule0VanRijnUnderThickCover", false, 0, 5, 1, 1, -1, 0.7843396163032901},
                      HeightCase{"TotalLoadHalfTheCover", true, 3, 5, 0.15, 0.05, -1, 0.1},
                      HeightCase{"Rule0CallersTopLayer", false, 0, 5, 0.15, 0.05, 1, 0.1},
                      HeightCase{"Rule0LayerZeroCountedOnce", false, 0, 5, 0.15, 0.05, 0, 0.025},
                      HeightCase{"UnknownRuleTakesRule0", false, 7, 5, 0.15, 0.05, -1, 0.1}),
    [](const ::testing::TestParamInfo<HeightCase>& i) { return std::string(i.param.name); });

// The tally a run reads to tell a user whose F 11 or F 103 2 changed nothing:
// a stage height counts as following the stage only where the stage is at
// most 25 and no cap holds it; a relaxation counts as moving the height only
// where it ended off the new one.
TEST_F(BedFormTest, TallyOfTheStageAndOfTheRelaxation) {
    struct Case {
        const char* what;
        bool totalLoad;
        int rule, f103;
        double stage, top, below, old, bconc;
        BedFormTally expected;
    };
    // deepFlow: van Rijn's height 0.78434 m at stage 5; 2 z_c |u_c| dt c over
    // 7.3 H h / 2 is R (z_c 0.1 m, |u_c| 1 m/s, dt 10 s).
    const Case cases[] = {
        {"stage above 25", false, 0, 0, 30, 1, 1, Untouched, 0, {1, 1, 0, 0, 0, 0, 0}},
        {"held by half the cover", false, 0, 0, 5, 0.15, 0.05, Untouched, 0, {1, 0, 1, 0, 0, 0, 0}},
        {"follows under a thick cover", false, 0, 0, 5, 1, 1, Untouched, 0, {1, 0, 0, 0, 0, 0, 0}},
        {"rule 1 follows without a cover", false, 1, 0, 5, 0, 0, Untouched, 0, {1, 0, 0, 0, 0, 0, 0}},
        {"Froude rule reads no stage", false, 2, 0, 5, 1, 1, Untouched, 0, {0, 0, 0, 0, 0, 0, 0}},
        {"total load above 25", true, 0, 0, 30, 1, 1, Untouched, 0, {1, 1, 0, 0, 0, 0, 0}},
        {"total load never relaxes", true, 0, 2, 5, 1, 1, 0.3, 0.1, {1, 0, 0, 0, 0, 0, 0}},
        {"relaxed from 0 and 0", false, 1, 2, 30, 1, 1, 0.0, 0.1, {1, 1, 0, 1, 0, 0, 1}},
        {"relaxation reaches the height (R >= 1)", false, 1, 2, 5, 1, 1, 0.0, 10.0, {1, 0, 0, 1, 0, 0, 0}},
        {"relaxation moves part of the way", false, 1, 2, 5, 1, 1, 0.0, 1e-4, {1, 0, 0, 1, 1, 0, 0}},
        {"no transport keeps the old height", false, 1, 2, 5, 1, 1, 0.3, 0.0, {1, 0, 0, 1, 1, 0, 0}},
    };
    build();
    Freal(17) = 10;
    for (const Case& t : cases) {
        Fint(476) = t.rule;
        Fint(103) = t.f103;
        cover(t.top, t.below);
        Bformheight[b] = t.old;
        BedFormInputs in = deepFlow();
        in.ST = t.stage * in.nf;
        in.zc = 0.1;
        in.uc = 1;
        in.bconc = t.bconc;
        setBedFormTally({});
        if (t.totalLoad)
            bedFormsTotalLoad(b, in);
        else
            bedFormsReference(b, in);
        const BedFormTally got = bedFormTally();
        EXPECT_EQ(got.stageHeights, t.expected.stageHeights) << t.what;
        EXPECT_EQ(got.stageAbove25, t.expected.stageAbove25) << t.what;
        EXPECT_EQ(got.stageHeld, t.expected.stageHeld) << t.what;
        EXPECT_EQ(got.relaxations, t.expected.relaxations) << t.what;
        EXPECT_EQ(got.relaxedMoved, t.expected.relaxedMoved) << t.what;
        EXPECT_EQ(got.relaxedEqual, t.expected.relaxedEqual) << t.what;
        EXPECT_EQ(got.relaxedBothZero, t.expected.relaxedBothZero) << t.what;
    }

    // The old height equal to the new one, above 0: the relaxation has nothing to do.
    Fint(476) = 1;
    Fint(103) = 0;
    cover(1, 1);
    BedFormInputs in = deepFlow();
    in.zc = 0.1;
    in.uc = 1;
    in.bconc = 1e-4;
    bedFormsReference(b, in);
    Fint(103) = 2;
    setBedFormTally({});
    bedFormsReference(b, in);
    EXPECT_EQ(bedFormTally().relaxedEqual, 1);
    EXPECT_EQ(bedFormTally().relaxedMoved, 0);

    // R >= 1 from any old height: the new height itself, to the bit, and no
    // relaxation counted as holding it back (old + (new - old) rounds off the
    // new height for some old ones; a run whose every relaxation reached was
    // then not told that F 103 2 changed nothing).
    Fint(103) = 0;
    bedFormsReference(b, in);
    const double unrelaxed = Bformheight[b];
    Fint(103) = 2;
    in.bconc = 10.0;
    for (const double old : {1e-6, 3.27247e-3, 0.0123, 0.1, 0.3, 0.7, 1.1, 1.7, 3.1}) {
        Bformheight[b] = old;
        setBedFormTally({});
        bedFormsReference(b, in);
        EXPECT_EQ(Bformheight[b], unrelaxed) << "from " << old;
        EXPECT_EQ(bedFormTally().relaxedMoved, 0) << "from " << old;
    }
    setBedFormTally({});
}

// Depth 2 m, speed ratio 1.2, shear 5 Pa, dm 0.5 mm: the Froude number is
// that of the depth-mean speed 1.2 |u_c|, and each rule takes its coefficient.
TEST_F(BedFormTest, FroudeRulesTakeTheDepthMeanSpeedAndTheirCoefficient) {
    build();
    cover(1, 1);
    struct Case {
        double bottomSpeed;  // |u_c|
        double rule2, rule3;
    };
    const Case cases[] = {
        {1.0, 0.07470522221774165, 0.02143854669176086},   // F 0.271
        {0.5, 0.07564300070075235, 0.021707665867070385},  // F 0.135
        {2.0, 0.0, 0.0},  // F 0.542: the form drag takes the whole shear
        {0.0, 0.0, 0.0},  // still water
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottomSpeed);
        BedFormInputs in;
        in.h = 2;
        in.r = 1.2;
        in.uc = c.bottomSpeed;
        in.tau = 5;
        in.dm = 0.0005;
        in.d90 = 0.001;
        in.nf = 1;
        feedDataSets("F 476 2\n");
        bedFormsReference(b, in);
        EXPECT_NEAR(Bformheight[b], c.rule2, 1e-12);
        feedDataSets("F 476 3\n");
        bedFormsReference(b, in);
        EXPECT_NEAR(Bformheight[b], c.rule3, 1e-12);
    }
}

TEST_F(BedFormTest, UnknownRuleIsReportedOnce) {
    build();
    cover(1, 1);
    Fint(476) = 4;
    bedFormsReference(b, deepFlow());
    bedFormsReference(b, deepFlow());
    const std::string text = log();
    const std::string line = "Warning: F 476 4 has no bed-form rule, rule 0 is used\n";
    ASSERT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

// F 103 2 with rule 0 under a 0.2 m cover: equilibrium height 0.1 m; the
// movement 2 z_c |u_c| dt c against 7.3 x 0.1 x 2.5 = 1.825 gives R.
struct RelaxCase {
    const char* name;
    double stage;
    double bconc;
    double expected;
};

class BedFormRelaxation : public BedFormTest, public ::testing::WithParamInterface<RelaxCase> {};

TEST_P(BedFormRelaxation, RelaxesFromThePreviousHeight) {
    const RelaxCase& t = GetParam();
    build();
    Fint(103) = 2;
    Freal(17) = 100;
    cover(0.15, 0.05);
    Bformheight[b] = 0.3;
    BedFormInputs in = deepFlow();
    in.ST = t.stage * in.nf;
    in.zc = 0.25;
    in.uc = 1;
    in.bconc = t.bconc;
    bedFormsReference(b, in);
    EXPECT_NEAR(Bformheight[b], t.expected, 1e-12);
    EXPECT_TRUE(std::isfinite(Broughness[b]));
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, BedFormRelaxation,
    ::testing::Values(RelaxCase{"Equilibrium", 5, 0.05, 0.1}, RelaxCase{"NothingMoves", 5, 0.0, 0.3},
                      RelaxCase{"HalfWay", 5, 0.01825, 0.2}, RelaxCase{"NoFormsMoving", 26, 0.05, 0.0},
                      RelaxCase{"NoFormsNothingMoves", 26, 0.0, 0.3}),
    [](const ::testing::TestParamInfo<RelaxCase>& i) { return std::string(i.param.name); });

// --- Roughness ----------------------------------------------------------------

// d90 2 mm, F 16 4 mm, F 398 3. Covers: 0.2 m (height 0.1 m, form roughness
// 0.013282 m); 0.5 mm and 1.9 mm (not covered, t x 3 = 1.5 and 5.7 mm); 2 mm
// (= d90, not covered).
enum class Cover { Thick, Thin, Thicker, AtD90 };

struct RoughnessCase {
    bool totalLoad;
    int f103, f90;
    Cover cover;
    double expected;
};

class BedRoughness : public BedFormTest, public ::testing::WithParamInterface<RoughnessCase> {};

TEST_P(BedRoughness, RoughnessByTable) {
    const RoughnessCase& t = GetParam();
    build();
    Fint(103) = t.f103;
    Fint(90) = t.f90;
    Freal(16) = 0.004;
    switch (t.cover) {
    case Cover::Thick: cover(0.15, 0.05); break;
    case Cover::Thin: cover(0.0003, 0.0002); break;
    case Cover::Thicker: cover(0.0015, 0.0004); break;
    case Cover::AtD90: cover(0.0015, 0.0005); break;
    }
    BedFormInputs in = deepFlow();
    in.bconc = 0.0;  // the F 103 2 relaxation keeps the old height
    Bformheight[b] = t.f103 == 2 ? 0.1 : Untouched;
    if (t.totalLoad)
        bedFormsTotalLoad(b, in);
    else
        bedFormsReference(b, in);
    EXPECT_NEAR(Broughness[b], t.expected, 1e-12);
    EXPECT_NE(Bformheight[b], Untouched);
}

constexpr double Kg = 0.006, Kf = 0.013282015843185212;

INSTANTIATE_TEST_SUITE_P(
    Reference, BedRoughness,
    ::testing::Values(
        RoughnessCase{false, 0, 2, Cover::Thick, Kg}, RoughnessCase{false, 1, 2, Cover::Thick, Kg},
        RoughnessCase{false, 2, 2, Cover::Thick, Kg}, RoughnessCase{false, 3, 2, Cover::Thick, Kg},
        RoughnessCase{false, 0, 3, Cover::Thick, Kf}, RoughnessCase{false, 1, 4, Cover::Thick, Kf},
        RoughnessCase{false, 2, 5, Cover::Thick, Kf}, RoughnessCase{false, 3, 6, Cover::Thick, Kf},
        RoughnessCase{false, 0, 2, Cover::Thin, 0.002}, RoughnessCase{false, 0, 2, Cover::Thicker, 0.0057},
        RoughnessCase{false, 2, 6, Cover::Thin, 0.002}, RoughnessCase{false, 1, 2, Cover::Thin, 0.004},
        RoughnessCase{false, 1, 3, Cover::Thicker, 0.004}, RoughnessCase{false, 3, 2, Cover::Thin, 0.004},
        RoughnessCase{false, 3, 6, Cover::Thicker, 0.0057}, RoughnessCase{false, 0, 3, Cover::AtD90, 0.006},
        RoughnessCase{false, 4, 2, Cover::Thick, Untouched}, RoughnessCase{false, 4, 2, Cover::Thin, Untouched},
        RoughnessCase{false, 0, 1, Cover::Thick, Untouched}, RoughnessCase{false, 0, 7, Cover::Thin, Untouched}));

INSTANTIATE_TEST_SUITE_P(
    TotalLoad, BedRoughness,
    ::testing::Values(RoughnessCase{true, 0, 2, Cover::Thick, Kg}, RoughnessCase{true, 1, 2, Cover::Thick, Kg},
                      RoughnessCase{true, 0, 3, Cover::Thick, Kf}, RoughnessCase{true, 1, 6, Cover::Thick, Kf},
                      RoughnessCase{true, 0, 2, Cover::Thin, 0.004}, RoughnessCase{true, 0, 4, Cover::Thicker, 0.0057},
                      RoughnessCase{true, 1, 2, Cover::Thicker, 0.004}, RoughnessCase{true, 1, 5, Cover::Thin, 0.004},
                      RoughnessCase{true, 0, 3, Cover::AtD90, 0.006}, RoughnessCase{true, 2, 2, Cover::Thick, Untouched},
                      RoughnessCase{true, 3, 3, Cover::Thin, Untouched}, RoughnessCase{true, 0, 1, Cover::Thick, Untouched},
                      RoughnessCase{true, 1, 7, Cover::Thick, Untouched}));

// A rule whose roughness falls below the least one the flow takes (grain
// roughness with F 398 0, F 16 not yet turned into a height, 0 from a bare
// bed with a thin cover) gives the least one: at 0 the bed-form rules would
// hand the flow no wall law. Both the reference and the total-load rules.
TEST_F(BedFormTest, RuleBelowTheLeastRoughnessGivesTheLeast) {
    const struct {
        int f90, f103;
        double f16, f398;
        Cover cover;
        double expected;
    } cases[] = {
        {2, 0, 0.004, 0.0, Cover::Thick, 1e-5},   // k_g = 0 x d90
        {4, 0, 0.004, 0.0, Cover::Thick, Kf - Kg},  // the form roughness alone lies above it
        {2, 1, -2.0, 3.0, Cover::Thin, 1e-5},     // F 16 as stored, not yet a height
        {3, 0, 1e-7, 0.0, Cover::Thin, 1e-5},     // max(min(d90, F 16), 0)
        {3, 0, 1e-7, 3.0, Cover::Thicker, 0.0057},  // above the least: as the rule gives it
    };
    for (bool totalLoad : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.f90) + " " + std::to_string(c.f103) + (totalLoad ? " total load" : ""));
            build();
            Fint(90) = c.f90;
            Fint(103) = c.f103;
            Freal(16) = c.f16;
            Freal(398) = c.f398;
            switch (c.cover) {
            case Cover::Thick: cover(0.15, 0.05); break;
            case Cover::Thin: cover(0.0003, 0.0002); break;
            default: cover(0.0015, 0.0004); break;
            }
            BedFormInputs in = deepFlow();
            in.bconc = 0.0;
            Bformheight[b] = 0.0;
            if (totalLoad)
                bedFormsTotalLoad(b, in);
            else
                bedFormsReference(b, in);
            EXPECT_NEAR(Broughness[b], c.expected, 1e-12);
        }
}

// --- Smoothing ----------------------------------------------------------------

struct LineCase {
    const char* name;
    int option;  // F 460
    int cells;   // bed cells of the one-column-wide block
    std::vector<double> before, after;
};

class RoughnessSmoothingAlong : public BedFormTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RoughnessSmoothingAlong, SmoothsOneColumnWideBlocks) {
    const LineCase& t = GetParam();
    shape.nx1 = t.cells;
    build();
    Fint(90) = 3;
    Fint(460) = t.option;
    for (int m = 1; m <= t.cells; ++m) Broughness[m] = t.before[m - 1];
    smoothRoughness();
    for (int m = 1; m <= t.cells; ++m) EXPECT_NEAR(Broughness[m], t.after[m - 1], 1e-12) << "bed cell " << m;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RoughnessSmoothingAlong,
    ::testing::Values(LineCase{"MeanOfOldValues", 1, 5, {1, 2, 3, 10, 5}, {1, 1.99998, 4.99995, 5.99994, 5}},
                      LineCase{"MeanOneCell", 1, 1, {4}, {4}},
                      LineCase{"MeanTwoCells", 1, 2, {4, 8}, {4, 8}},
                      LineCase{"MeanNotAboveTiny", 1, 3, {0, 0, 0}, {0, 0, 0}},
                      LineCase{"PassesInPlace", 2, 5, {1, 2, 3, 10, 5},
                               {1.99999998, 1.99999998, 4.1851850834567905, 5.555555452592593, 5}},
                      LineCase{"PassesTwoCells", 2, 2, {4, 8}, {8, 8}}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST_F(BedFormTest, SmoothingNeedsRoughnessFromTheBed) {
    shape.nx1 = 5;
    build();
    Fint(90) = 1;
    Fint(460) = 1;
    const std::vector<double> values{1, 2, 3, 10, 5};
    for (int m = 1; m <= 5; ++m) Broughness[m] = values[m - 1];
    smoothRoughness();
    for (int m = 1; m <= 5; ++m) EXPECT_EQ(Broughness[m], values[m - 1]);
}

// A block of a single bed cell has no second cell to copy: it keeps its value,
// while the next block's two cells are smoothed.
TEST_F(BedFormTest, PassesLeaveASingleCellBlockAlone) {
    shape.nx1 = 1;
    shape.nx2 = 2;
    build();
    Fint(90) = 2;
    Fint(460) = 2;
    Broughness[1] = 1;
    Broughness[2] = 2;
    Broughness[3] = 3;
    smoothRoughness();
    EXPECT_EQ(Broughness[1], 1.0);
    EXPECT_EQ(Broughness[2], 3.0);
    EXPECT_EQ(Broughness[3], 3.0);
}

// 4 x 4 columns, bed cell b = 4 (i - 2) + (j - 2) + 1 holding 0.01 b, plus 0.1
// where i + j is odd; the four interior columns are swept forward and back.
struct SweepCase {
    const char* name;
    std::vector<std::pair<int, int>> noBedCell;  // columns whose pointbed is cleared
    std::vector<double> after;
};

class RoughnessSmoothingAcross : public BedFormTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(RoughnessSmoothingAcross, SweepsTwoDimensionalBlocks) {
    shape.nx1 = 4;
    shape.ny = 4;
    build();
    Fint(90) = 6;
    Fint(460) = 2;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 5; ++j) {
            const int m = pointbed[i][j];
            ASSERT_EQ(m, 4 * (i - 2) + (j - 2) + 1);
            Broughness[m] = 0.01 * m + ((i + j) % 2 ? 0.1 : 0.0);
        }
    for (const auto& ij : GetParam().noBedCell) pointbed[ij.first][ij.second] = 0;
    smoothRoughness();
    for (int m = 1; m <= 16; ++m) EXPECT_NEAR(Broughness[m], GetParam().after[m - 1], 1e-12) << "bed cell " << m;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RoughnessSmoothingAcross,
    ::testing::Values(
        SweepCase{"AllColumns",
                  {},
                  {0.01, 0.12, 0.03, 0.14, 0.15, 0.1204248046875, 0.11169921875, 0.08, 0.09, 0.14169921875,
                   0.16859375, 0.22, 0.23, 0.14, 0.25, 0.16}},
        SweepCase{"ColumnsWithoutBedCell",
                  {{2, 3}, {4, 4}},
                  {0.01, 0.12, 0.03, 0.14, 0.15, 0.114716796875, 0.1095703125, 0.08, 0.09, 0.1456640625, 0.11,
                   0.22, 0.23, 0.14, 0.25, 0.16}}),
    [](const ::testing::TestParamInfo<SweepCase>& i) { return std::string(i.param.name); });

}  // namespace
