// Bed shear per grid column and the bottom-cell turbulence at discharge
// faces, on small box grids with hand-set flow fields.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/bed_shear.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <vector>

namespace {
namespace bed_shear_test {

namespace {

constexpr double Untouched = -7.0;

class BedShearTest : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 3;
        shape.ny = 3;
        shape.nz = 2;
        ensureDischargeGroups();
        for (int g = 0; g < NoDischargeGroups; ++g) {
            DischargeGroups[g].surfno = 0;
            DischargeGroups[g].inflow = 0;
        }
    }

    void build() {
        buildBoxGrid(shape);
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.001 * c;
        if (bedshear)
            for (int i = 0; i <= ni + 1; ++i)
                for (int j = 0; j <= nj + 1; ++j) bedshear[i][j] = Untouched;
    }

    int cell(int ix, int iy, int iz = 0) const { return boxCell(shape, ix, iy, iz); }
    static int column(int ix) { return ix + 2; }  // grid index of box column ix in block 1

    // Group g holds the listed faces.
    static void group(int g, int inflow, const std::vector<int>& faces) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.surfno = static_cast<int>(faces.size());
        for (size_t q = 0; q < faces.size(); ++q) d.surflist[q] = faces[q];
    }
};

// --- F 320 ------------------------------------------------------------------

enum class Face { South, East, West, Bottom, Top, NorthOfFirstRow };

struct InflowFaceCase {
    const char* name;
    int option;   // F 320
    int nz;
    int inflow;   // group flag
    Face face;    // face of the bottom cell of column (1, 0) (south, bottom, top, north) or row 1 (east, west)
    int fromIx, fromIy;  // the cell whose k the face cell takes; -1: unchanged
    bool minimum;        // outflow: the smaller of own and inward
};

class InflowFaceTurbulence : public BedShearTest, public ::testing::WithParamInterface<InflowFaceCase> {};

TEST_P(InflowFaceTurbulence, SetsTheFaceCellFromTheInwardCell) {
    const InflowFaceCase& t = GetParam();
    shape.nz = t.nz;
    build();
    Fint(320) = t.option;
    int q = 0, f = 0;
    switch (t.face) {
    case Face::South: q = cell(1, 0); f = Csurfs[q]; break;
    case Face::Bottom: q = cell(1, 0); f = Csurfb[q]; break;
    case Face::Top: q = cell(1, 0); f = Csurft[q]; break;
    case Face::NorthOfFirstRow: q = cell(1, 0); f = Csurfn[q]; break;
    case Face::East: q = cell(2, 1); f = Csurfe[q]; break;
    case Face::West: q = cell(0, 1); f = Csurfw[q]; break;
    }
    // k grows with the cell number: the inward cell holds more at the west
    // face, less at the east face.
    const std::vector<double> before(Ckinen, Ckinen + NoCells + 1);
    group(3, t.inflow, {f});
    inflowFaceTurbulence();
    double expected = before[q];
    if (t.fromIx >= 0) {
        const double inward = before[cell(t.fromIx, t.fromIy)];
        expected = t.minimum ? std::min(before[q], inward) : inward;
    }
    EXPECT_DOUBLE_EQ(Ckinen[q], expected);
    for (int c = 1; c <= NoCells; ++c) {
        if (c != q) { EXPECT_EQ(Ckinen[c], before[c]) << "cell " << c; }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, InflowFaceTurbulence,
    ::testing::Values(InflowFaceCase{"InflowOneStep", 1, 2, 1, Face::South, 1, 1, false},
                      InflowFaceCase{"InflowTwoSteps", 2, 2, 1, Face::South, 1, 2, false},
                      InflowFaceCase{"InflowTwoSteps12", 12, 2, 1, Face::South, 1, 2, false},
                      InflowFaceCase{"InflowOneStepAt21", 21, 2, 1, Face::South, 1, 1, false},
                      InflowFaceCase{"OutflowLeftAlone", 1, 2, 0, Face::East, -1, -1, false},
                      InflowFaceCase{"OutflowLeftAlone12", 12, 2, 0, Face::East, -1, -1, false},
                      InflowFaceCase{"OutflowMinimumTakesInward", 20, 2, 0, Face::East, 1, 1, true},
                      InflowFaceCase{"OutflowMinimumKeepsOwn", 20, 2, 0, Face::West, 1, 1, true},
                      InflowFaceCase{"OutflowTwoSteps", 21, 2, 0, Face::East, 0, 1, true},
                      InflowFaceCase{"BedSide", 1, 2, 1, Face::Bottom, -1, -1, false},
                      InflowFaceCase{"SurfaceSide", 1, 1, 1, Face::Top, -1, -1, false},
                      InflowFaceCase{"NoInwardNeighbour", 1, 2, 1, Face::NorthOfFirstRow, -1, -1, false},
                      InflowFaceCase{"OptionOff", 0, 2, 1, Face::South, -1, -1, false}),
    [](const ::testing::TestParamInfo<InflowFaceCase>& i) { return std::string(i.param.name); });

TEST_F(BedShearTest, InflowFaceTurbulencePassesOverFacesAboveTheBottomCell) {
    build();
    Fint(320) = 1;
    const int upper = cell(1, 0, 1);
    const std::vector<double> before(Ckinen, Ckinen + NoCells + 1);
    group(1, 1, {Csurfs[upper]});
    inflowFaceTurbulence();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Ckinen[c], before[c]) << "cell " << c;
}

// --- F 499 ------------------------------------------------------------------

// Column (1, 1) of a box with a 0.01 bed slope: lowest cell half height
// 0.25375 m, depth 1.015 m, face below the top cell inclined 0.005; u = 1,
// v = 0.5, roughness 0.05, k = 0.04 (300 k = 12 Pa).
struct RuleCase {
    int rule;
    double expected;
};

class BedShearRules : public BedShearTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(BedShearRules, ColumnShearByRule) {
    Fint(499) = GetParam().rule;
    shape.nx2 = 1;  // a second block whose column must stay untouched
    shape.slope = 0.01;
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0;
        Cyvel[c] = 0.5;
        Croughness[c] = 0.05;
        Ckinen[c] = 0.04;
    }
    zval[column(2)][2][0] = 0;  // a dry column of block 1
    bedShearReduction();
    EXPECT_NEAR(bedshear[column(1)][3], GetParam().expected, 1e-9);
    EXPECT_EQ(bedshear[column(2)][2], Untouched);
    const BlockRecord& second = BlockTable[2];
    EXPECT_EQ(bedshear[second.istart][second.jstart], Untouched);
}

INSTANTIATE_TEST_SUITE_P(Rules, BedShearRules,
                         ::testing::Values(RuleCase{1, 12.0}, RuleCase{2, 7.9189446801423555},
                                           RuleCase{3, 99.47}, RuleCase{4, 12.0},
                                           RuleCase{5, 9.748196559451818}, RuleCase{6, 39.79591693023185},
                                           RuleCase{7, Untouched}),
                         [](const ::testing::TestParamInfo<RuleCase>& i) {
                             return "Rule" + std::to_string(i.param.rule);
                         });

// One cell per column: no face below the top cell, so no slope shear.
TEST_F(BedShearTest, SlopeShearOfAOneCellColumnIsZero) {
    shape.nz = 1;
    Fint(499) = 3;
    build();
    bedShearReduction();
    EXPECT_EQ(bedshear[column(1)][3], 0.0);

    Fint(499) = 6;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0;
        Cyvel[c] = 0.5;
        Croughness[c] = 0.05;
        Ckinen[c] = 0.04;
    }
    bedShearReduction();
    EXPECT_NEAR(bedshear[column(1)][3], 6.655291892033587, 1e-9);  // (L + 0 + 300 k) x 0.33333
}

// Rule 1 with dunes at one column: its factor 0.63079 (delta 0.1 m, d90 2 mm,
// depth 1 m) is rescaled with the line's so that they average 1.
TEST_F(BedShearTest, FormFactorsAverageOneAlongEachLine) {
    Fint(499) = 1;
    build();
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.01;
    const int b = pointbed[column(1)][3];
    Bformheight[b] = 0.1;
    Bd90[b] = 0.002;
    Bformheight[pointbed[column(2)][2]] = 1e-10;  // not a bed form
    bedShearReduction();
    const double phi = 0.6307881183371323, scale = 3.0 / (phi + 2.0);
    EXPECT_NEAR(bedshear[column(1)][3], 3.0 * phi * scale, 1e-12);
    EXPECT_NEAR(bedshear[column(1)][2], 3.0 * scale, 1e-12);
    EXPECT_NEAR(bedshear[column(1)][2] + bedshear[column(1)][3] + bedshear[column(1)][4], 9.0, 1e-12);
    for (int ix : {0, 2})
        for (int j = 2; j <= 4; ++j) EXPECT_NEAR(bedshear[column(ix)][j], 3.0, 1e-12);
}

TEST_F(BedShearTest, ShearOptionsLeaveAMissingArrayAlone) {
    build();  // F 499 and F 189 off at allocation: no bedshear array
    ASSERT_EQ(bedshear, nullptr);
    Fint(499) = 2;
    Fint(189) = 1;
    bedShearReduction();
    bedShear();
    SUCCEED();
}

// --- F 512 ------------------------------------------------------------------

struct ShallowCase {
    double dz;        // two cells: depth 2 dz
    double increase;  // per call
};

class GroupColumnShear : public BedShearTest, public ::testing::WithParamInterface<ShallowCase> {};

TEST_P(GroupColumnShear, RaisesKAtShallowOutflowColumnsOnEveryCall) {
    shape.dz = GetParam().dz;
    build();
    Freal(512, 1) = 3.0;
    Freal(512, 2) = 0.5;
    const int q = cell(2, 1), upper = cell(2, 1, 1);
    group(2, 0, {Csurfe[q], Csurfe[upper]});
    group(1, 1, {Csurfw[cell(0, 1)]});  // inflow faces are not raised
    const std::vector<double> before(Ckinen, Ckinen + NoCells + 1);
    groupColumnShear();
    groupColumnShear();
    EXPECT_NEAR(Ckinen[q], before[q] + 2 * GetParam().increase, 1e-15);
    for (int c = 1; c <= NoCells; ++c) {
        if (c != q) { EXPECT_EQ(Ckinen[c], before[c]) << "cell " << c; }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, GroupColumnShear,
                         ::testing::Values(ShallowCase{0.2, 0.01}, ShallowCase{0.3, 0.0}));

// --- F 189 ------------------------------------------------------------------

// Column (1, 1) with k 0.01, 0.02, 0.03 from the bed up and 1.0 in the top
// cell; half heights 0.25 m.
struct RoughnessWalkCase {
    const char* name;
    int nz;
    double roughness;
    double expected;
};

class BedShearWalk : public BedShearTest, public ::testing::WithParamInterface<RoughnessWalkCase> {};

TEST_P(BedShearWalk, TakesTheLargestKWithinTheRoughnessHeight) {
    const RoughnessWalkCase& t = GetParam();
    Fint(189, 1) = 1;
    shape.nz = t.nz;
    shape.nx2 = 1;
    build();
    for (int iz = 0; iz < t.nz; ++iz) Ckinen[cell(1, 1, iz)] = iz == t.nz - 1 ? 1.0 : 0.01 * (iz + 1);
    Croughness[cell(1, 1)] = t.roughness;
    zval[column(0)][2][0] = 0;
    bedShear();
    EXPECT_NEAR(bedshear[column(1)][3], t.expected, 1e-12);
    EXPECT_EQ(bedshear[column(0)][2], 0.0);  // dry
    const BlockRecord& second = BlockTable[2];
    EXPECT_EQ(bedshear[second.istart][second.jstart], Untouched);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, BedShearWalk,
    ::testing::Values(RoughnessWalkCase{"HalfHeightAboveRoughness", 4, 0.2, 3.0},
                      RoughnessWalkCase{"TwoCellsWithin", 4, 0.6, 6.0},
                      RoughnessWalkCase{"TopCellNeverTaken", 3, 10.0, 6.0},
                      RoughnessWalkCase{"OneCellColumn", 1, 10.0, 0.0}),
    [](const ::testing::TestParamInfo<RoughnessWalkCase>& i) { return std::string(i.param.name); });

}  // namespace

}  // namespace bed_shear_test
}  // namespace
