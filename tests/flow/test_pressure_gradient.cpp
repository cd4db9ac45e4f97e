// Pressure force on the velocity equations: the F 114 variants on linear and
// hydrostatic fields, the level interpolation of the neighbour column, the
// terrain-following message and the degenerate sloping-grid geometry.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/pressure_gradient.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <string>

namespace {

constexpr double Gravity = 9810.0;

class PressureGradient : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
    }
    void build(int nx, int ny, int nz, double slope = 0.0) {
        grid_ = BoxGridShape{};
        grid_.nx1 = nx;
        grid_.ny = ny;
        grid_.nz = nz;
        grid_.dx = 1.0;
        grid_.dy = 1.0;
        grid_.dz = 0.5;
        grid_.slope = slope;
        buildBoxGrid(grid_);
        preparePressureGradient();
    }
    int cell(int ix, int iy, int iz) const { return boxCell(grid_, ix, iy, iz); }
    // p = a x + 9810 (zs - z) with the water surface at the top of the box.
    void setPressure(double a) {
        const double zs = grid_.bed + grid_.nz * grid_.dz;
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = a * Cxcenter[c] + Gravity * (zs - Czcenter[c]);
    }
    double force(int eq, int c) {
        for (int k = 1; k <= NoCells; ++k) Csource[k] = 0.0;
        Equation = eq;
        pressureGradient(CellFirst, CellLast);
        return Csource[c];
    }
    BoxGridShape grid_;
};

}  // namespace

TEST_F(PressureGradient, StandardVariantOnLinearAndHydrostaticField) {
    build(3, 3, 4);
    const double a = 30.0;
    setPressure(a);
    const int c = cell(1, 1, 1);
    const double ae = Fax[Csurfe[c]], aw = Fax[Csurfw[c]];
    EXPECT_NEAR(force(1, c), -0.5 * (ae + aw) * a * grid_.dx, 1e-9);
    // -dp/dx times the cell volume
    EXPECT_NEAR(force(1, c), -a * Cvol[c], 1e-9);
    EXPECT_NEAR(force(3, c), -(-Gravity * grid_.dz) * Faz[Csurft[c]], 1e-9);
    EXPECT_NEAR(force(2, c), 0.0, 1e-9);
}

// One expected force per variant and cell kind on p = a x + hydrostatic:
// U gets -a V wherever it gets a horizontal force, W the weight of the
// column step. Kinds: interior, one-sided (east edge), lowest cell, block
// corner (top view), single column. The sloping variants 4 and 7 carry the
// rounding of their quarter-turn constant (1e-7 relative).
TEST_F(PressureGradient, VariantTable) {
    const double a = 20.0;
    struct Case {
        int variant;
        double interior, oneSided, lowest, corner;  // U, in units of -a V
        double wLowest;                             // W of the lowest cell, units of the weight
    };
    const Case cases[] = {
        {0, 1, 1, 1, 1, 1},  {1, 1, 1, 1, 1, 1},  {2, 1, 1, 1, 1, 1},  {3, 1, 1, 1, 1, 1},
        {4, 1, 1, 1, 1, 1},  {5, 1, 1, 1, 1, 1},  {6, 1, 1, 0, 1, 0},  {7, 1, 1, 1, 1, 1},
        {8, 1, 1, 1, 1, 1},  {9, 1, 1, 1, 1, 1},  {10, 1, 1, 1, 1, 1}, {11, 1, 1, 1, 0, 1},
        {20, 1, 1, 1, 0, 1}, {-1, 0, 0, 0, 0, 0},
    };
    build(3, 3, 3);
    setPressure(a);
    const double vol = Cvol[cell(1, 1, 1)];
    const double weight = Gravity * grid_.dz * Faz[Csurft[cell(1, 1, 1)]];
    for (const Case& k : cases) {
        SCOPED_TRACE("F 114 = " + std::to_string(k.variant));
        Fint(114) = k.variant;
        EXPECT_NEAR(force(1, cell(1, 1, 1)), -a * vol * k.interior, 1e-4);
        EXPECT_NEAR(force(1, cell(2, 1, 1)), -a * vol * k.oneSided, 1e-4);
        EXPECT_NEAR(force(1, cell(1, 1, 0)), -a * vol * k.lowest, 1e-4);
        EXPECT_NEAR(force(1, cell(2, 2, 1)), -a * vol * k.corner, 1e-4);
        EXPECT_NEAR(force(3, cell(1, 1, 1)), k.variant < 0 ? 0.0 : weight, 1e-6);
        EXPECT_NEAR(force(3, cell(1, 1, 0)), weight * k.wLowest, 1e-6);
    }
    // A single column gets only the vertical term.
    build(1, 1, 3);
    setPressure(a);
    for (const Case& k : cases) {
        SCOPED_TRACE("single column, F 114 = " + std::to_string(k.variant));
        Fint(114) = k.variant;
        EXPECT_NEAR(force(1, cell(0, 0, 1)), 0.0, 1e-9);
        EXPECT_NEAR(force(3, cell(0, 0, 1)), k.variant < 0 ? 0.0 : weight, 1e-6);
    }
}

TEST_F(PressureGradient, HydrostaticFieldOnSlopingGrid) {
    build(4, 3, 3, 0.2);
    setPressure(0.0);
    const int c = cell(1, 1, 1);
    ASSERT_GT(std::fabs(Czcenter[Ccelle[c]] - Czcenter[Ccellw[c]]), 0.01);
    for (int variant : {1, 2, 4}) {
        SCOPED_TRACE(variant);
        Fint(114) = variant;
        for (int ix = 0; ix < 4; ++ix) EXPECT_NEAR(force(1, cell(ix, 1, 1)), 0.0, 1e-4);
    }
    // A linear slope on top is still seen as -dp/dx V.
    for (int k = 1; k <= NoCells; ++k) Cpres[k] += 40.0 * Cxcenter[k];
    Fint(114) = 1;
    EXPECT_NEAR(force(1, c), -40.0 * 0.5 * (Fax[Csurfe[c]] + Fax[Csurfw[c]]) * grid_.dx, 1e-6);
}

TEST_F(PressureGradient, PressureAtLevelOfNeighbourColumn) {
    build(2, 1, 3);
    const int n0 = cell(1, 0, 0), n1 = cell(1, 0, 1), n2 = cell(1, 0, 2);
    const int c = cell(0, 0, 1);
    Cpres[n0] = 300.0;
    Cpres[n1] = 200.0;
    Cpres[n2] = 100.0;
    // equal levels: the neighbour's own pressure
    EXPECT_DOUBLE_EQ(pressureAtLevel(c, n1), 200.0);
    // between n1 and n2 (centres 0.75 and 1.25): linear
    Czcenter[c] = 1.0;
    EXPECT_NEAR(pressureAtLevel(c, n1), 150.0, 1e-9);
    // below n1, between n0 and n1
    Czcenter[c] = 0.5;
    EXPECT_NEAR(pressureAtLevel(c, n1), 250.0, 1e-9);
    // above the top cell: falls linearly to 0 at its top face, never negative
    Czcenter[c] = 1.25 + 0.1;
    EXPECT_NEAR(pressureAtLevel(c, n2), (0.25 - 0.1) / 0.25 * 100.0, 1e-9);
    Czcenter[c] = 1.25 + 0.25;
    EXPECT_NEAR(pressureAtLevel(c, n2), 0.0, 1e-12);
    Czcenter[c] = 5.0;
    EXPECT_EQ(pressureAtLevel(c, n2), 0.0);
}

TEST_F(PressureGradient, TerrainFollowingJCorrectionNotCoded) {
    build(3, 3, 2);
    setPressure(10.0);
    Fint(114) = 8;
    Fint(496) = 2;
    Equation = 1;
    const int first = cell(1, 0, 0);
    for (int k = 1; k <= NoCells; ++k) Csource[k] = 0.0;
    pressureGradient(first, first);
    pressureGradient(cell(1, 1, 0), cell(1, 1, 1));
    const std::string text = log();
    int n = 0;
    const std::string line = "Error for gradients in j-direction: not coded yet\n\n";
    for (std::size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++n;
    EXPECT_EQ(n, 3);  // once per cell and call
    // Dj is left uncorrected and the computation goes on.
    EXPECT_NEAR(Csource[cell(1, 1, 1)], -10.0 * Cvol[cell(1, 1, 1)], 1e-9);
}

TEST_F(PressureGradient, SlopingVariantsWithVerticallyAlignedNeighbours) {
    build(3, 3, 3);
    setPressure(50.0);
    const int c = cell(1, 1, 1);
    const int e = Ccelle[c], w = Ccellw[c];
    // east and west centres straight above each other, far apart in z
    Cxcenter[e] = Cxcenter[w] = Cxcenter[c];
    Cycenter[e] = Cycenter[w] = Cycenter[c];
    Czcenter[e] = Czcenter[c] + 1.0;
    Czcenter[w] = Czcenter[c] - 1.0 - 1e-16;
    for (int variant : {4, 7}) {
        Fint(114) = variant;
        for (int eq = 1; eq <= 3; ++eq) {
            const double f = force(eq, c);
            EXPECT_TRUE(std::isfinite(f)) << variant << " " << eq;
        }
    }
    // a one-sided neighbour with no horizontal distance gives no force either
    const int edge = cell(2, 1, 1);
    Cxcenter[Ccellw[edge]] = Cxcenter[edge];
    Cycenter[Ccellw[edge]] = Cycenter[edge];
    Fint(114) = 4;
    EXPECT_EQ(force(1, edge), 0.0);
}
