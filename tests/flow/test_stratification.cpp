// Buoyancy and the damping of vertical mixing in a stratified water column.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/stratification.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>

namespace {

class Stratification : public CaseFolderTest {
protected:
    // One column of three cells (1 at the bed, 3 at the top), 0.5 m high each,
    // with a temperature row, and the turbulence time scales of F 71.
    void SetUp() override {
        CaseFolderTest::SetUp();
        Fint(50) = 1;
        Fint(71) = 1;
        BoxGridShape s;
        s.nx1 = 1;
        s.ny = 1;
        s.nz = 3;
        s.dz = 0.5;
        buildBoxGrid(s);
        ASSERT_NE(Cwq, nullptr);
        ASSERT_NE(Bturbtime, nullptr);
        DampingCoefficient = 10.0;
        DampingExponent = -0.5;
    }
    void temperatures(double bottom, double middle, double top) {
        Cwq[0][1] = bottom;
        Cwq[0][2] = middle;
        Cwq[0][3] = top;
    }
};

}  // namespace

TEST_F(Stratification, FreshWaterDensityFollowsTheTable) {
    EXPECT_DOUBLE_EQ(waterDensity(4.029325), 0.9999726);
    EXPECT_NEAR(waterDensity(0.0), 0.999842, 1e-6);
    EXPECT_NEAR(waterDensity(20.0), 0.998201, 1e-6);
    // Symmetric about the density maximum, lighter on both sides of it.
    EXPECT_DOUBLE_EQ(waterDensity(4.029325 - 3.0), waterDensity(4.029325 + 3.0));
    EXPECT_LT(waterDensity(8.0), waterDensity(4.029325));
}

TEST_F(Stratification, NeutralColumnsAreNotDamped) {
    temperatures(12.0, 12.0, 12.0);
    Cxvel[1] = 0.3;
    Cxvel[2] = 1.7;  // strong shear changes nothing without a density step
    const double constants[][2] = {{10.0, -0.5}, {3.33, -1.5}, {1e6, -3.0}, {0.0, 2.0}};
    for (const auto& ab : constants) {
        DampingCoefficient = ab[0];
        DampingExponent = ab[1];
        EXPECT_EQ(stratificationDamping(1, 2), 1.0);
        EXPECT_EQ(stratificationDamping(1, 3), 1.0);
    }
    EXPECT_EQ(buoyancyProduction(1, 2), 0.0);

    // A one-cell column passes the cell for both neighbours, whatever the
    // cells around it hold.
    temperatures(5.0, 25.0, 0.0);
    EXPECT_EQ(buoyancyProduction(2, 2), 0.0);
    EXPECT_EQ(stratificationDamping(2, 2), 1.0);

    // No water-quality rows: no temperature, uniform water.
    double** rows = Cwq;
    Cwq = nullptr;
    EXPECT_EQ(buoyancyProduction(1, 3), 0.0);
    EXPECT_EQ(stratificationDamping(1, 3), 1.0);
    Cwq = rows;
}

TEST_F(Stratification, StableTemperatureProfileIsDamped) {
    // Warm water above cold (both above 4 degrees): stable.
    temperatures(10.0, 20.0, 20.0);
    Cxvel[1] = 0.5;
    Cxvel[2] = 1.0;
    const double drho = 0.9982007979437516 - 0.9996979619999746;
    EXPECT_NEAR(buoyancyProduction(1, 2), 9.81 * drho / 0.5, 1e-12);
    EXPECT_LT(buoyancyProduction(1, 2), 0.0);
    // Ri = -9.81 drho / dz tau^2 with tau = dz / (|du| + fifth F 82 value).
    EXPECT_NEAR(stratificationDamping(1, 2), 0.8791765424775431, 1e-12);
    // Stronger shear, less damping; a larger coefficient, more.
    Cxvel[2] = 2.0;
    const double sheared = stratificationDamping(1, 2);
    EXPECT_GT(sheared, 0.8791765424775431);
    EXPECT_LT(sheared, 1.0);
    DampingCoefficient = 100.0;
    EXPECT_LT(stratificationDamping(1, 2), sheared);

    // Unstable (cold above warm): buoyancy production, no damping.
    temperatures(20.0, 10.0, 10.0);
    EXPECT_GT(buoyancyProduction(1, 2), 0.0);
    EXPECT_EQ(stratificationDamping(1, 2), 1.0);
}

TEST_F(Stratification, DistanceSpansTheCellBetween) {
    Ckdist[1] = 0.1;
    Ckdist[2] = 0.2;
    Ckdist[3] = 0.3;
    temperatures(10.0, 15.0, 20.0);
    const double d12 = waterDensity(15.0) - waterDensity(10.0);
    const double d13 = waterDensity(20.0) - waterDensity(10.0);
    EXPECT_NEAR(buoyancyProduction(1, 2), 9.81 * d12 / 0.3, 1e-12);
    // The middle cell's full height lies between cells 1 and 3.
    EXPECT_NEAR(buoyancyProduction(1, 3), 9.81 * d13 / (0.1 + 0.3 + 0.4), 1e-12);
}

TEST_F(Stratification, SedimentConcentrationSetsTheDensity) {
    Fint(37) = 1;
    Freal(11) = 2.65;
    temperatures(20.0, 10.0, 10.0);  // ignored with sediment
    Cconc[0][1] = 0.002;
    Cconc[0][2] = 0.001;
    EXPECT_NEAR(buoyancyProduction(1, 2), 9.81 * (0.001 - 0.002) * 2.65 / 0.5, 1e-15);
    EXPECT_LT(stratificationDamping(1, 2), 1.0);
    Cconc[0][2] = 0.003;  // more sediment above: unstable
    EXPECT_GT(buoyancyProduction(1, 2), 0.0);
    EXPECT_EQ(stratificationDamping(1, 2), 1.0);
}

TEST_F(Stratification, TurbulenceTimeScaleReplacesTheShear) {
    temperatures(10.0, 20.0, 20.0);
    Cxvel[2] = 1.0;
    const double drho = waterDensity(20.0) - waterDensity(10.0);
    Fint(526) = 1;
    Bturbtime[Cbedcell[1]] = 2.0;
    const double ri = -9.81 * drho / 0.5 * 4.0;
    EXPECT_NEAR(stratificationDamping(1, 2), std::pow(1.0 + 10.0 * ri, -0.5), 1e-12);
    // Velocities no longer matter.
    Cxvel[2] = 5.0;
    EXPECT_NEAR(stratificationDamping(1, 2), std::pow(1.0 + 10.0 * ri, -0.5), 1e-12);
}
