// The density-driven pressure force against the hydrostatic integral. On a
// box of equal layers with the temperature varying from column to column,
// the pressure at the centre of a cell at depth d is 9810 r d, so the force
// on a cell of face area A between columns of densities r_W and r_E is
// 9810 A d (r_E - r_W) / 2; the variants that keep only the vertical
// structure add that less its column mean, -9810 A dr (d - H / 2).
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/flow_sources.h"
#include "core/flow/stratification.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
namespace baroclinic_gradient_test {

namespace {

std::vector<double> copyOf(const double* a) { return std::vector<double>(a, a + NoCells + 1); }

class Baroclinic : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 3;
        shape.ny = 2;
        shape.nz = 4;
        shape.dx = 2.0;
        shape.dy = 1.5;
        shape.dz = 0.5;
    }
    void build() {
        Fint(67) = 1;
        Fint(50) = 1;
        buildBoxGrid(shape);
        ASSERT_NE(Cwq, nullptr);
        ASSERT_NE(Cdensity, nullptr);
        Freal(40) = 1.0;
        for (int c = 1; c <= NoCells; ++c) {
            Csource[c] = 0.25 * c;
            Cap[c] = 5.0 + c;
        }
    }
    int column(int c) const { return (c - 1) / shape.nz; }
    int ix(int c) const { return column(c) / shape.ny; }
    int iy(int c) const { return column(c) % shape.ny; }
    // Depth of the centre of cell c below the surface.
    double depth(int c) const { return shape.nz * shape.dz - (Czcenter[c] - shape.bed); }
    void setTemperature(double (*t)(int ix, int iy, double z)) {
        for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = t(ix(c), iy(c), Czcenter[c]);
    }
    // The horizontal density difference of the column of c in x (eq 1) or y (eq 2):
    // central inside, one-sided at the edges.
    double densityStep(int c, int eq) const {
        const int n = eq == 1 ? Ccelle[c] : Ccelln[c], s = eq == 1 ? Ccellw[c] : Ccells[c];
        const double rc = waterDensity(Cwq[0][c]);
        if (n > 0 && s > 0) return 0.5 * (waterDensity(Cwq[0][n]) - waterDensity(Cwq[0][s]));
        if (n > 0) return waterDensity(Cwq[0][n]) - rc;
        if (s > 0) return rc - waterDensity(Cwq[0][s]);
        return 0.0;
    }
    double faceArea(int eq) const { return eq == 1 ? shape.dy * shape.dz : shape.dx * shape.dz; }
    // The local hydrostatic force and its depth-mean in the column of c.
    double localForce(int c, int eq) const { return 9810.0 * faceArea(eq) * densityStep(c, eq) * depth(c); }
    double meanForce(int c, int eq) const {
        return 9810.0 * faceArea(eq) * densityStep(c, eq) * 0.5 * shape.nz * shape.dz;
    }
};

double warmingEastward(int ix, int, double) { return 8.0 + 3.5 * ix; }
double warmingNorthward(int, int iy, double) { return 6.0 + 5.0 * iy; }
double uniform(int, int, double) { return 12.0; }
double mixed(int ix, int iy, double z) { return 7.0 + 2.0 * ix * ix - 1.5 * iy + 3.0 * z + 0.3 * ix * z; }

// The column sums of the source change.
std::vector<double> columnSums(const std::vector<double>& before, int nz) {
    std::vector<double> sums(NoCells / nz, 0.0);
    for (int c = 1; c <= NoCells; ++c) sums[(c - 1) / nz] += Csource[c] - before[c];
    return sums;
}

}  // namespace

TEST_F(Baroclinic, UniformWaterGivesNoForce) {
    struct Case {
        const char* name;
        int first69, second69, f64;
    };
    const Case cases[] = {{"A", 0, 3, 11}, {"B", 2, 0, 11}, {"B scaled", 3, 0, 11}, {"C", 0, 0, 0}, {"D", 1, 0, 1200}};
    build();
    setTemperature(uniform);
    Fint(69, 1) = 1;  // the W term too
    Gint(40) = 1;
    Freal(17) = 10.0;
    for (const Case& k : cases)
        for (int eq = 1; eq <= 3; ++eq) {
            SCOPED_TRACE(testing::Message() << k.name << ", equation " << eq);
            Fint(69, 1) = eq == 3 ? 1 : k.first69;
            Fint(69, 2) = k.second69;
            Fint(64) = k.f64;
            Equation = eq;
            const auto source = copyOf(Csource), cap = copyOf(Cap);
            baroclinicGradient();
            for (int c = 1; c <= NoCells; ++c) {
                EXPECT_NEAR(Csource[c], source[c], 1e-12) << c;
                EXPECT_EQ(Cap[c], cap[c]) << c;
            }
        }
}

// On the box every variant gives the hydrostatic force less its column mean
// (B: the mean of the column densities is the depth mean of the local
// forces), each variant at most once; the scaled B (first F 69 integer 3)
// scales the local forces by dP = 1 / F 40 here, clipped to [0.1, 1].
TEST_F(Baroclinic, VariantChosenByF69AndF64) {
    enum Acting { None, A, B, Bscaled, C, D };
    struct Case {
        int first69, second69, f64;
        Acting acting;
    };
    const Case cases[] = {
        {0, 3, 0, A},    {1, 3, 1200, A}, {2, 3, 0, A},      {3, 3, 11, A},
        {2, 0, 0, B},    {2, 1, 1200, B}, {3, 0, 0, Bscaled}, {3, 2, 11, Bscaled},
        {0, 0, 0, C},    {1, 2, 0, C},    {-1, 0, 0, C},
        {0, 0, 1200, D}, {1, 5, 1200, D},
        {0, 0, 11, None}, {1, 0, 500, None}, {4, 0, 0, None}, {0, 0, 1, None},
    };
    build();
    setTemperature(warmingEastward);
    Freal(40) = 2.0;
    Equation = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 69 " << k.first69 << " " << k.second69 << ", F 64 " << k.f64);
        Fint(69, 1) = k.first69;
        Fint(69, 2) = k.second69;
        Fint(64) = k.f64;
        for (int c = 1; c <= NoCells; ++c) Cdensitygradx[c] = 7.0;
        const auto source = copyOf(Csource);
        baroclinicGradient();
        for (int c = 1; c <= NoCells; ++c) {
            const double local = localForce(c, 1), mean = meanForce(c, 1);
            double expected = 0.0;
            if (k.acting == Bscaled)
                expected = -2.0 * (0.5 * local - mean);
            else if (k.acting != None)
                expected = -2.0 * (local - mean);
            EXPECT_NEAR(Csource[c] - source[c], expected, 1e-9) << c;
            const bool levels = k.acting == C || k.acting == D;
            EXPECT_EQ(Cdensitygradx[c] != 7.0, levels) << c;
        }
    }
    // The clip: F 40 20 would give dP 0.05.
    Fint(69, 1) = 3;
    Fint(69, 2) = 0;
    Freal(40) = 20.0;
    const auto source = copyOf(Csource);
    baroclinicGradient();
    for (int c = 1; c <= NoCells; ++c)
        EXPECT_NEAR(Csource[c] - source[c], -20.0 * (0.1 * localForce(c, 1) - meanForce(c, 1)), 1e-8) << c;
}

// The classic baroclinic profile in the U and the V equation (variant C):
// linear in depth, zero depth sum, and the stored gradients of the cells and
// faces consistent with it.
TEST_F(Baroclinic, AlignedLevelsGiveTheClassicProfile) {
    const struct {
        int eq;
        double (*temperature)(int, int, double);
    } cases[] = {{1, warmingEastward}, {2, warmingNorthward}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.eq);
        resetCaseState();
        build();
        Fint(64) = 0;
        Freal(40) = 1.5;
        setTemperature(k.temperature);
        Equation = k.eq;
        const auto source = copyOf(Csource);
        baroclinicGradient();
        const double halfDepth = 0.5 * shape.nz * shape.dz;
        for (int c = 1; c <= NoCells; ++c) {
            const double dr = densityStep(c, k.eq);
            EXPECT_NE(dr, 0.0);
            const double expected = -1.5 * 9810.0 * faceArea(k.eq) * dr * (depth(c) - halfDepth);
            EXPECT_NEAR(Csource[c] - source[c], expected, 1e-9) << c;
            // The gradient of the density-weighted depth, less its column mean.
            const double* along = k.eq == 1 ? Cdensitygradx : Cdensitygrad;
            const double* across = k.eq == 1 ? Cdensitygrad : Cdensitygradx;
            EXPECT_NEAR(along[c], dr * (depth(c) - halfDepth), 1e-12) << c;
            EXPECT_NEAR(across[c], 0.0, 1e-12) << c;
            // The faces carry the one-sided differences; a cell's value is the
            // mean of its two faces where both are inner faces.
            const int next = k.eq == 1 ? Ccelle[c] : Ccelln[c], prev = k.eq == 1 ? Ccellw[c] : Ccells[c];
            const int face = k.eq == 1 ? Csurfe[c] : Csurfn[c], back = k.eq == 1 ? Csurfw[c] : Csurfs[c];
            if (next > 0) {
                const double step = waterDensity(Cwq[0][next]) - waterDensity(Cwq[0][c]);
                EXPECT_NEAR(Fdensitygrad[face], step * (depth(c) - halfDepth), 1e-12) << c;
            }
            if (next > 0 && prev > 0) {
                EXPECT_NEAR(along[c], 0.5 * (Fdensitygrad[face] + Fdensitygrad[back]), 1e-12) << c;
            }
        }
        for (double sum : columnSums(source, shape.nz)) EXPECT_NEAR(sum, 0.0, 1e-9);
    }
}

// A temperature varying in x, y and z, on level and on sloping beds: the
// forces of A, C and D sum to zero over every column. On the sloping bed no
// column is aligned with its neighbours at its first layer: C adds nothing.
TEST_F(Baroclinic, ForcesOfTheColumnVariantsSumToZero) {
    const struct {
        const char* name;
        int second69, f64;
        double slope;
        bool acts;
    } cases[] = {
        {"A level", 3, 11, 0.0, true},   {"A sloping", 3, 11, 0.05, true}, {"C level", 0, 0, 0.0, true},
        {"C sloping", 0, 0, 0.05, false}, {"D level", 0, 1200, 0.0, true}, {"D sloping", 0, 1200, 0.05, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        shape.slope = k.slope;
        build();
        setTemperature(mixed);
        Fint(69, 2) = k.second69;
        Fint(64) = k.f64;
        for (int eq : {1, 2}) {
            Equation = eq;
            for (int c = 1; c <= NoCells; ++c) Cdensitygradx[c] = Cdensitygrad[c] = 3.0;
            const auto source = copyOf(Csource);
            baroclinicGradient();
            double moved = 0.0;
            for (int c = 1; c <= NoCells; ++c) moved = std::max(moved, std::fabs(Csource[c] - source[c]));
            if (k.acts)
                EXPECT_GT(moved, 1.0) << eq;
            else
                EXPECT_EQ(moved, 0.0) << eq;
            for (double sum : columnSums(source, shape.nz)) EXPECT_NEAR(sum, 0.0, 1e-9) << eq;
            if (!k.acts) {
                for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cdensitygradx[c], 0.0) << c;
            }
        }
    }
}

TEST_F(Baroclinic, NothingWithoutTemperatureOrFactor) {
    const struct {
        const char* name;
        int f67;
        double f40;
    } cases[] = {{"F 40 0", 1, 0.0}, {"F 67 0", 0, 1.0}};
    build();
    setTemperature(mixed);
    Fint(64) = 0;
    Fint(69, 1) = 1;
    Gint(40) = 1;
    Freal(17) = 5.0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(67) = k.f67;
        Freal(40) = k.f40;
        for (int eq = 1; eq <= 3; ++eq) {
            Equation = eq;
            const auto source = copyOf(Csource), cap = copyOf(Cap);
            baroclinicGradient();
            for (int c = 1; c <= NoCells; ++c) {
                EXPECT_EQ(Csource[c], source[c]);
                EXPECT_EQ(Cap[c], cap[c]);
            }
        }
    }
}

// Variant A matches the neighbour column's layers by depth below its own
// surface. Here the east column is squeezed into the upper half (cells
// 0.25 m high, surfaces level): the upper cells of the own column find
// temperatures interpolated between two of its cells, the lower ones find
// no cell below their level and take its lowest cell's. With a thick top
// cell instead, the own top cell's level lies above the neighbour's top
// centre, whose own temperature counts.
TEST_F(Baroclinic, DepthMatchedSearchInTheNeighbourColumn) {
    shape.nx1 = 2;
    shape.ny = 1;
    build();
    Fint(69, 2) = 3;
    Equation = 1;
    const int own[4] = {1, 2, 3, 4}, east[4] = {5, 6, 7, 8};  // bed up
    for (int c : own) Cwq[0][c] = 10.0;
    const double eastT[4] = {20.0, 22.0, 24.0, 26.0};
    for (int k = 0; k < 4; ++k) Cwq[0][east[k]] = eastT[k];
    const double area = shape.dy * shape.dz;
    auto expectOwnColumn = [&](const double* eastTemperature, const char* what) {
        SCOPED_TRACE(what);
        const auto source = copyOf(Csource);
        baroclinicGradient();
        // Walk down: own and east density-weighted depths at each centre.
        double ownAbove = 0.0, eastAbove = 0.0, local[4], sum = 0.0;
        for (int k = 3; k >= 0; --k) {
            const double q = waterDensity(10.0) * 0.25;
            const double qe = waterDensity(eastTemperature[k]) * 0.25;
            local[k] = 9810.0 * area * ((eastAbove + qe) - (ownAbove + q));
            ownAbove += 2 * q;
            eastAbove += 2 * qe;
            sum += local[k];
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(Csource[own[k]] - source[own[k]], -(local[k] - sum / 4), 1e-9) << k;
    };

    for (int k = 0; k < 4; ++k) {
        Czcenter[east[k]] = 1.125 + 0.25 * k;
        Ckdist[east[k]] = 0.125;
    }
    // Own centres 1.75 and 1.25 lie between east centres; 0.75 and 0.25 below them all.
    const double matched[4] = {20.0, 20.0, 21.0, 25.0};
    expectOwnColumn(matched, "squeezed neighbour");

    for (int k = 0; k < 4; ++k) {
        Czcenter[east[k]] = 0.25 + 0.5 * k;
        Ckdist[east[k]] = 0.25;
    }
    Czcenter[east[3]] = 1.7;  // a thick top cell, its top face still at 2.0
    Ckdist[east[3]] = 0.3;
    const double thickTop[4] = {20.0, 22.0, 24.0, 26.0};
    expectOwnColumn(thickTop, "neighbour's top centre below the own");
}

// Variant B for V: the scale factor of the first F 69 integer 3 built with
// the y face areas, as for U with the x ones.
TEST_F(Baroclinic, ScaledColumnMeansInTheVEquation) {
    build();
    setTemperature(warmingNorthward);
    Fint(69, 1) = 3;
    Freal(40) = 4.0;  // dP = 1 / 4
    Equation = 2;
    const auto source = copyOf(Csource);
    baroclinicGradient();
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NE(densityStep(c, 2), 0.0);
        EXPECT_NEAR(Csource[c] - source[c], -4.0 * (0.25 * localForce(c, 2) - meanForce(c, 2)), 1e-9) << c;
    }
}

// W: against stable stratification the vertical motion is damped by
// B = dt V g 9810 with g the density gradient, explicitly while the source
// allows, the rest implicitly.
TEST_F(Baroclinic, StratificationTermOfW) {
    shape.nx1 = 1;
    shape.ny = 1;
    shape.nz = 3;
    build();
    Fint(69, 1) = 1;
    Gint(40) = 1;
    Freal(17) = 2.0;
    Equation = 3;
    const double temps[3] = {5.0, 15.0, 25.0};  // warm over cold: stable
    for (int c = 1; c <= 3; ++c) Cwq[0][c] = temps[c - 1];
    const double r[3] = {waterDensity(5.0), waterDensity(15.0), waterDensity(25.0)};
    const double vol = Cvol[1];
    const double g[3] = {-(r[1] - r[0]) / 0.5, -(r[2] - r[0]) / 1.0, -(r[2] - r[1]) / 0.5};
    auto weight = [&](int k, double dt) { return std::max(0.0, dt * vol * g[k] * 1000.0 * 9.81); };
    for (double b : {weight(0, 2.0), weight(1, 2.0), weight(2, 2.0)}) EXPECT_GT(b, 0.0);

    const struct {
        const char* name;
        double dt, source, w;
        double share;  // of the damping taken from the source
    } cases[] = {
        {"no source: all implicit", 2.0, 0.0, 0.1, 0.0},
        {"large source: all explicit", 2.0, 1e6, 0.1, 1.0},
        {"negative source", 2.0, -5.0, 0.1, 0.0},
        {"no time step", 0.0, 3.0, 0.1, 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Freal(17) = k.dt;
        for (int c = 1; c <= 3; ++c) Csource[c] = k.source, Cap[c] = 1.0, Czvel[c] = k.w;
        baroclinicGradient();
        for (int c = 1; c <= 3; ++c) {
            const double b = weight(c - 1, k.dt);
            EXPECT_NEAR(Csource[c], k.source - b * k.share * k.w, 1e-9 * (1 + std::fabs(k.source))) << c;
            EXPECT_NEAR(Cap[c], 1.0 + (1.0 - k.share) * b, 1e-9) << c;
        }
    }
    // A partial share: the source pays for part of B W.
    Freal(17) = 2.0;
    const double b0 = weight(0, 2.0), w = 0.1, s = 0.4 * b0 * w;
    for (int c = 1; c <= 3; ++c) Csource[c] = s, Cap[c] = 1.0, Czvel[c] = w;
    baroclinicGradient();
    EXPECT_NEAR(Csource[1], 0.0, 1e-9);
    EXPECT_NEAR(Cap[1], 1.0 + 0.6 * b0, 1e-6 * b0);

    // Unstable water (cold over warm) and the switches: nothing.
    const struct {
        const char* name;
        void (*set)();
    } off[] = {
        {"unstable", [] { Cwq[0][1] = 25.0, Cwq[0][3] = 5.0; }},
        {"first F 69 integer 0", [] { Fint(69, 1) = 0; }},
        {"no G 40 profile", [] { Gint(40) = 0; }},
    };
    for (const auto& k : off) {
        SCOPED_TRACE(k.name);
        for (int c = 1; c <= 3; ++c) Cwq[0][c] = temps[c - 1];
        Fint(69, 1) = 1;
        Gint(40) = 1;
        k.set();
        for (int c = 1; c <= 3; ++c) Csource[c] = 0.0, Cap[c] = 1.0, Czvel[c] = 0.1;
        baroclinicGradient();
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(Cap[c], 1.0) << c;
            EXPECT_EQ(Csource[c], 0.0) << c;
        }
    }
}

}  // namespace baroclinic_gradient_test
}  // namespace
