// A soil body under its own weight, held at its base, free at the top and at
// its sides: the vertical stress grows with the depth as rho g z (9810 Pa per
// metre), no lateral displacement arises, and the settlement of the top
// follows the one-dimensional elastic column, w(H) = -rho g H^2 / (2 E'),
// E' = E / (1 - nu^2).
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/model/case_params.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/stresses.h"

#include <cmath>

namespace {

constexpr double RhoG = 9810.0;

class SoilStressPhysics : public CaseFolderTest {
protected:
    // A box of nx x ny columns of ten 0.1 m cells (1 m of soil).
    void build(int nx, int ny) {
        Fint(248) = 1;
        Kint(1, 1) = 3000;
        s_.nx1 = nx;
        s_.ny = ny;
        s_.nz = 10;
        s_.dz = 0.1;
        buildBoxGrid(s_);
    }
    // The depth of the centre of cell c below the top of the body.
    double depth(int c) const { return s_.bed + s_.nz * s_.dz - Czcenter[c]; }
    BoxGridShape s_;
};

}  // namespace

// One column and a 3 x 3 block: sz = -9810 x depth at the interior cells; the
// top and bottom cells take the stress of their inner face (-981 and -8829 Pa);
// u and v stay 0 and sx / sz = nu (1 - nu^2) as the stress row gives for u = 0.
TEST_F(SoilStressPhysics, ColumnUnderItsWeightCarriesTheWeightAbove) {
    struct Case {
        int nx, ny;
    } cases[] = {{1, 1}, {3, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.nx << " x " << k.ny << " columns");
        resetCaseState();
        build(k.nx, k.ny);
        const double nu = Freal(247, 2);
        ASSERT_DOUBLE_EQ(nu, 0.4);
        computeStresses();
        for (int ix = 0; ix < k.nx; ++ix)
            for (int iy = 0; iy < k.ny; ++iy)
                for (int iz = 0; iz < s_.nz; ++iz) {
                    const int c = boxCell(s_, ix, iy, iz);
                    double expected = -RhoG * depth(c);
                    if (iz == 0) expected = -8829.0;
                    if (iz == s_.nz - 1) expected = -981.0;
                    EXPECT_NEAR(Cstress[2][c], expected, 1e-6 * RhoG) << "cell " << c;
                    EXPECT_NEAR(Cxvel[c], 0.0, 1e-15);
                    EXPECT_NEAR(Cyvel[c], 0.0, 1e-15);
                    EXPECT_NEAR(Cstress[0][c] / Cstress[2][c], nu * (1 - nu * nu), 1e-9);
                }
    }
}

TEST_F(SoilStressPhysics, TopSettlesLikeTheElasticColumn) {
    build(1, 1);
    computeStresses();
    const double stiffness = Freal(247, 1) / (1 - 0.4 * 0.4);
    const double height = 1.0;
    // w at a level z above the base: -rho g (H z - z^2 / 2) / E'.
    auto settlement = [&](double z) { return -RhoG * (height * z - 0.5 * z * z) / stiffness; };
    // The cells read the stress of their faces exactly; the half cell below
    // the lowest centre carries the bed face's stress, an offset of
    // rho g h^2 / (8 E') everywhere (h the cell height).
    const double offset = RhoG * s_.dz * s_.dz / (8 * stiffness);
    for (int iz : {0, 4, 9}) {
        const int c = boxCell(s_, 0, 0, iz);
        EXPECT_NEAR(Czvel[c], settlement(Czcenter[c]) - offset, 1e-3 * offset) << "level " << iz;
    }
    EXPECT_NEAR(Czvel[boxCell(s_, 0, 0, 9)], settlement(0.95), 0.01 * std::fabs(settlement(0.95)));
}
