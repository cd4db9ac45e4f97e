// Soil stresses: the coefficients of the displacement equations, their
// sources, the level-interpolated differences, the stress variants of F 259,
// the ratio classes, the log lines of cell 950, pause point 4 and the errors.
//
// Box grids (tests/support/box_grid.h): columns of 1 m x 1 m unless set, the
// cells of a column numbered from the bed up.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/stresses.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace stresses_test {

namespace {

using ::testing::ExitedWithCode;

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Stresses : public CaseFolderTest {
protected:
    void build(const BoxGridShape& s) {
        Fint(248) = 1;
        shape_ = s;
        buildBoxGrid(s);
    }
    int cell(int ix, int iy, int iz) const { return boxCell(shape_, ix, iy, iz); }
    BoxGridShape shape_;
};

BoxGridShape shape(int nx, int ny, int nz, double dz = 0.5) {
    BoxGridShape s;
    s.nx1 = nx;
    s.ny = ny;
    s.nz = nz;
    s.dz = dz;
    return s;
}

// --- Coefficients ------------------------------------------------------------------

// A 2 x 2 x 2 box of 2 m x 1 m x 0.5 m cells (E 1e6 Pa, nu 0.25): the east,
// north and top faces of cell 1 each join two cells and are seen from the six
// sides. East face: A 0.5, d 2; north: A 1, d 1; top: A 2, d 0.5.
TEST_F(Stresses, CoefficientsOfEachSideOnATwoCellFace) {
    BoxGridShape s = shape(2, 2, 2);
    s.dx = 2.0;
    build(s);
    Freal(247, 1) = 1e6;
    Freal(247, 2) = 0.25;
    const int c = cell(0, 0, 0);
    const int east = Csurfe[c], north = Csurfn[c], top = Csurft[c];
    ASSERT_EQ(Ftype1[east], 2);
    ASSERT_EQ(Ftype2[east], 4);
    ASSERT_EQ(Ftype1[north], 3);
    ASSERT_EQ(Ftype2[north], 1);
    ASSERT_EQ(Ftype1[top], 6);
    ASSERT_EQ(Ftype2[top], 5);
    constexpr double Unset = -7.0;
    constexpr double E = 1e6, Stiff = E / (1 - 0.0625), Soft = E / 2.25, TwoG = E / 1.25;
    constexpr double Normal4 = 2 * TwoG + E * 0.25 / (0.5 * 1.25);  // 2 x 2G + lambda
    struct Case {
        int f259, n;
        int face;             // 0 east, 1 north, 2 top
        double flux, faz, fay;  // Fflux, and Faz / Fay set on the face (NAN: as built)
        double a1, a2;        // the coefficient of the face's side of Fcell1, of Fcell2
    };
    const Case cases[] = {
        {9, 3, 0, 0, NAN, NAN, Soft * 0.5 / 2, Soft * 0.5 / 2},
        {9, 3, 1, 0, NAN, NAN, Soft * 1 / 1, Soft * 1 / 1},
        {9, 3, 2, 0, NAN, NAN, Stiff * 2 / 0.5, Stiff * 2 / 0.5},
        {9, 1, 0, 0, NAN, NAN, Stiff * 0.5 / 2, Stiff * 0.5 / 2},
        {9, 2, 1, 0, NAN, NAN, Stiff * 1 / 1, Stiff * 1 / 1},
        {9, 1, 2, 0, NAN, NAN, Soft * 2 / 0.5, Soft * 2 / 0.5},
        {4, 2, 2, 0, NAN, NAN, Soft * 2 / 0.5, Soft * 2 / 0.5},
        // 4: the stiff direction with the normal stiffness of its own stress law.
        {4, 3, 2, 0, NAN, NAN, Normal4 * 2 / 0.5, Normal4 * 2 / 0.5},
        {4, 1, 0, 0, NAN, NAN, Normal4 * 0.5 / 2, Normal4 * 0.5 / 2},
        // 5: 2G Faz over d on the top face (lateral faces below).
        {5, 1, 2, 0, NAN, NAN, TwoG * 2 / 0.5, TwoG * 2 / 0.5},
        // 2: E A / 2 over the far distance, upwind by the flux.
        {2, 1, 0, -1, NAN, NAN, E * 0.5 / 2 / 1, 0},
        {2, 1, 0, 1, NAN, NAN, 0, E * 0.5 / 2 / 1},
        {2, 2, 1, -1, NAN, NAN, E * 1 / 2 / 0.5, 0},
        {2, 3, 2, 1, NAN, NAN, E * 2 / (0.25 + 0.25), 0},
        {2, 2, 2, -1, NAN, 0.4, E * 0.5 * 0.4 / 0.25, 0},
        {2, 2, 2, 1, NAN, 0.4, Unset, 0},
        {2, 1, 2, -1, NAN, 0.4, Unset, 0},
        {3, 1, 0, 0, NAN, NAN, Unset, Unset},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 259 " << k.f259 << ", n " << k.n << ", face " << k.face);
        Fint(259) = k.f259;
        const int f = k.face == 0 ? east : k.face == 1 ? north : top;
        const double keepFaz = Faz[f], keepFay = Fay[f];
        if (!std::isnan(k.faz)) Faz[f] = k.faz;
        if (!std::isnan(k.fay)) Fay[f] = k.fay;
        Fflux[f] = k.flux;
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab})
            for (int c2 = 0; c2 <= NoCells; ++c2) a[c2] = Unset;
        stressCoefficients(k.n, f, f);
        double* side1 = k.face == 0 ? Cae : k.face == 1 ? Can : Cat;
        double* side2 = k.face == 0 ? Caw : k.face == 1 ? Cas : Cab;
        EXPECT_NEAR(side1[Fcell1[f]], k.a1, 1e-9 * std::fabs(k.a1));
        EXPECT_NEAR(side2[Fcell2[f]], k.a2, 1e-9 * std::fabs(k.a2));
        // Nothing else is written.
        int written = 0;
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab})
            for (int c2 = 0; c2 <= NoCells; ++c2) written += a[c2] != Unset;
        EXPECT_LE(written, 2);
        EXPECT_EQ(Cidist[0], 0.0);
        Faz[f] = keepFaz;
        Fay[f] = keepFay;
    }
    // F 259 5 on a lateral face: 2G Faz to the east side of Fcell2 when
    // Fcell1 sees the face east; nothing when it sees it north.
    Fint(259) = 5;
    for (const int f : {east, north}) {
        const double keepFaz = Faz[f];
        Faz[f] = 0.3;
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) a[Fcell1[f]] = a[Fcell2[f]] = Unset;
        stressCoefficients(1, f, f);
        EXPECT_NEAR(Cae[Fcell2[f]], f == east ? TwoG * 0.3 : Unset, 1e-6) << f;
        for (double* a : {Caw, Can, Cas, Cat, Cab}) EXPECT_EQ(a[Fcell2[f]], Unset);
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) EXPECT_EQ(a[Fcell1[f]], Unset);
        Faz[f] = keepFaz;
    }
}

// A face with one cell gives nothing to its cell (F 259 9): the outer lateral
// faces and the top stay free; the bed holds the bottom cells through Cap,
// with the bed face's vertical coefficient over the half cell height.
TEST_F(Stresses, FacesWithOneCellAreFreeAndTheBedHoldsTheBottomCells) {
    build(shape(2, 1, 2));
    Fint(259) = 9;
    const double E = Freal(247, 1), nu = Freal(247, 2);
    const int bottom = cell(0, 0, 0), top = cell(0, 0, 1);
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab})
        for (int c = 0; c <= NoCells; ++c) a[c] = -7.0;
    stressCoefficients(3, 1, NoSurfaces);
    EXPECT_EQ(Caw[bottom], 0.0);
    EXPECT_EQ(Cas[bottom], 0.0);
    EXPECT_EQ(Can[bottom], 0.0);
    EXPECT_EQ(Cab[bottom], 0.0);
    EXPECT_EQ(Cat[top], 0.0);
    struct Case {
        int n;
        double support;  // bed face 1 m2 at 0.25 m
    } cases[] = {{3, E / (1 - nu * nu) / 0.25}, {2, E / (nu + 2) / 0.25}, {1, E / (nu + 2) / 0.25}};
    for (const Case& k : cases) EXPECT_NEAR(bedSupportCoefficient(k.n, bottom), k.support, 1e-9 * k.support) << k.n;
}

// Cap: the sum of the coefficients, never below 1e-5, plus the support of a
// bottom cell for F 259 9, 4 and 5 only. Sides without a neighbour are 0.
TEST_F(Stresses, CentralCoefficientHasAFloorAndTheSupport) {
    build(shape(1, 1, 2));
    const int bottom = cell(0, 0, 0), top = cell(0, 0, 1);
    struct Case {
        int f259;
        bool supported;
    } cases[] = {{9, true}, {4, true}, {5, true}, {2, false}, {7, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 259 " << k.f259);
        Fint(259) = k.f259;
        Fflux[Csurft[bottom]] = 0;
        for (int n = 1; n <= 3; ++n) {
            assembleStressEquation(n);
            const double a = Cat[bottom];
            EXPECT_EQ(Cat[top], 0.0);
            EXPECT_EQ(Caw[top] + Cae[top] + Cas[top] + Can[top], 0.0);
            if (k.f259 == 7) {
                EXPECT_EQ(a, 0.0);
            }
            const double support = k.supported ? bedSupportCoefficient(n, bottom) : 0.0;
            EXPECT_DOUBLE_EQ(Cap[bottom], std::max(a, 1e-5) + support);
            EXPECT_DOUBLE_EQ(Cap[top], std::max(Cab[top], 1e-5));
            EXPECT_EQ(support > 0.0, k.supported);
        }
    }
}

// The sources: the weight for w; for u and v the lateral differences of the
// vertical stress. sz = 100 x (the x or y of the cell centre) on a 3 x 3 x 4
// block of 1 m x 1 m x 0.5 m cells (nu 0.4): at every cell the area
// difference is Vol x 100 = 50 and the normal difference 100, so the source
// is 0.4 x 50 x 0.25 / 0.5 + 100 x 2 x 1 x 1.4 / 0.84 = 343.33...
TEST_F(Stresses, SourcesAreTheWeightAndTheLateralChangeOfTheVerticalStress) {
    build(shape(3, 3, 4));
    const double expected = 0.4 * 50 * 0.25 / 0.5 + 100 * 2 * 1 * 1.4 / 0.84;
    struct Case {
        int n;
        int along;  // sz grows along x (1) or y (2)
        double source;
    } cases[] = {{1, 1, expected}, {2, 2, expected}, {1, 2, 0.0}, {2, 1, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "n " << k.n << ", sz along " << k.along);
        for (int c = 1; c <= NoCells; ++c) Cstress[2][c] = 100 * (k.along == 1 ? Cxcenter[c] : Cycenter[c]);
        assembleStressEquation(k.n);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], k.source, 1e-9) << "cell " << c;
    }
    assembleStressEquation(3);
    for (int c = 1; c <= NoCells; ++c) EXPECT_DOUBLE_EQ(Csource[c], -9810 * 0.5) << "cell " << c;
}

// --- The difference family ------------------------------------------------------

// Two columns on a bed sloping 0.1 along x under a level top: column 0 has
// cells 0.5125 m high from -0.05, column 1 cells 0.5375 m high from -0.15.
// Read at the level of a cell, z itself comes back; with no cell to walk to,
// the neighbour's own value.
TEST_F(Stresses, ValueAtLevelInterpolatesTheNeighbourColumn) {
    BoxGridShape s = shape(2, 1, 4);
    s.slope = 0.1;
    build(s);
    struct Case {
        int c, n;
        double value;
    } cases[] = {
        {cell(0, 0, 1), cell(1, 0, 1), -0.05 + 1.5 * 0.5125},  // neighbour lower: walk up
        {cell(1, 0, 2), cell(0, 0, 2), -0.15 + 2.5 * 0.5375},  // neighbour higher: walk down
        {cell(1, 0, 2), cell(0, 0, 3), -0.15 + 2.5 * 0.5375},  // two cells down
        {cell(0, 0, 3), cell(1, 0, 3), -0.15 + 3.5 * 0.5375},  // nothing above: f[n]
        {cell(1, 0, 0), cell(0, 0, 0), -0.05 + 0.5 * 0.5125},  // nothing below: f[n]
    };
    for (const Case& k : cases) EXPECT_NEAR(valueAtLevel(Czcenter, k.c, k.n), k.value, 1e-12) << k.c << " " << k.n;

    resetCaseState();
    build(shape(2, 1, 4));  // level columns: equal levels give f[n]
    std::vector<double> f(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) f[c] = c * c;
    EXPECT_EQ(valueAtLevel(f.data(), cell(0, 0, 2), cell(1, 0, 2)), f[cell(1, 0, 2)]);
}

// Gradients, differences and area differences of f = 3x + 5y + 7z on a
// 3 x 2 x 3 box of 1 m x 1 m x 0.5 m cells, at edge, corner and inner cells;
// vertically one-sided at the bed and the top, 0 for a cell alone in its column.
TEST_F(Stresses, DifferencesOfALinearField) {
    build(shape(3, 2, 3));
    std::vector<double> f(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) f[c] = 3 * Cxcenter[c] + 5 * Cycenter[c] + 7 * Czcenter[c];
    const double vol = 0.5;
    for (int c : {cell(0, 0, 0), cell(1, 1, 1), cell(2, 1, 2), cell(1, 0, 2)}) {
        SCOPED_TRACE(c);
        struct Case {
            int direction;
            double gradient, difference, area;
        } cases[] = {{1, 3, 3, 3 * vol}, {2, 5, 5, 5 * vol}, {3, 7, 7 * 0.5, 7 * 0.5 * 1}};
        for (const Case& k : cases) {
            EXPECT_NEAR(cellGradient(f.data(), k.direction, c), k.gradient, 1e-12) << k.direction;
            EXPECT_NEAR(cellDifference(f.data(), k.direction, c), k.difference, 1e-12) << k.direction;
            EXPECT_NEAR(cellDifferenceArea(f.data(), k.direction, c), k.area, 1e-12) << k.direction;
        }
    }
    resetCaseState();
    build(shape(2, 1, 1));
    for (int c = 1; c <= NoCells; ++c) f[c] = 7 * Czcenter[c] + c;
    EXPECT_EQ(cellGradient(f.data(), 3, 1), 0.0);
    EXPECT_EQ(cellDifference(f.data(), 3, 1), 0.0);
}

// A cell whose east neighbour is missing (its column stands higher than the
// next one) takes the east neighbour of its column's lowest cell, read at its
// own level: f = 10 x + z gives the x gradient 10.
TEST_F(Stresses, MissingNeighbourIsTakenFromTheLowestCellAtTheOwnLevel) {
    build(shape(2, 1, 4));
    const int c = cell(0, 0, 3);
    Ccelle[c] = 0;
    std::vector<double> f(NoCells + 1);
    for (int k = 1; k <= NoCells; ++k) f[k] = 10 * Cxcenter[k] + Czcenter[k];
    EXPECT_NEAR(cellGradient(f.data(), 1, c), 10.0, 1e-12);
    EXPECT_NEAR(cellDifferenceArea(f.data(), 1, c), 10.0 * 0.5, 1e-12);
    // Without a neighbour on either side at any level there is no difference.
    Ccelle[cell(0, 0, 0)] = 0;
    EXPECT_EQ(cellGradient(f.data(), 1, c), 0.0);
}

// The change of the vertical slope from west to east: f = x z has the slope x,
// so (x_e - x_w) x 0.25 x (A_e + A_w) = 2 x 0.25 x 1 = 0.5; 0 at an edge
// column and for direction 3.
TEST_F(Stresses, CrossDifferenceNeedsBothNeighbours) {
    build(shape(3, 1, 3));
    std::vector<double> f(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) f[c] = Cxcenter[c] * Czcenter[c];
    struct Case {
        int c, direction;
        double value;
    } cases[] = {
        {cell(1, 0, 1), 1, 0.5}, {cell(1, 0, 0), 1, 0.5}, {cell(1, 0, 2), 1, 0.5},
        {cell(0, 0, 1), 1, 0.0}, {cell(2, 0, 1), 1, 0.0}, {cell(1, 0, 1), 3, 0.0},
    };
    for (const Case& k : cases) EXPECT_NEAR(crossDifference(f.data(), k.direction, k.c), k.value, 1e-12) << k.c;
}

// --- The call ----------------------------------------------------------------------

// Which components a variant sets, on one column of four cells after one
// outer iteration (u stays 0 in a single column): 9 all of 0..6; 4 only 0
// and 2 with sx / sz = lambda / (2 x 2G + lambda) = 0.5 for nu 0.4; 5 sx =
// lambda x component 4 and sz = 2G x the area difference of w over the
// volume.
TEST_F(Stresses, NormalStressesByVariant) {
    constexpr double Kept = 7.0;
    struct Case {
        int f259;
        bool setsAll;
    } cases[] = {{9, true}, {4, false}, {5, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 259 " << k.f259);
        resetCaseState();
        build(shape(1, 1, 4));
        Fint(259) = k.f259;
        Kint(1, 1) = 1;
        for (int m = 0; m <= 6; ++m)
            for (int c = 1; c <= NoCells; ++c) Cstress[m][c] = Kept;
        computeStresses();
        const double E = Freal(247, 1), nu = 0.4, twoG = E / (1 + nu), lambda = E * nu / ((1 - 2 * nu) * (1 + nu));
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NE(Cstress[2][c], 0.0) << c;
            if (k.setsAll) {
                for (int m : {1, 3, 4, 5, 6}) EXPECT_EQ(Cstress[m][c], 0.0) << m;
                continue;
            }
            EXPECT_EQ(Cstress[1][c], 0.0);  // cleared at the start
            for (int m : {3, 4, 5, 6}) EXPECT_EQ(Cstress[m][c], Kept) << m;
            if (k.f259 == 4) {
                EXPECT_NEAR(Cstress[0][c] / Cstress[2][c], 0.5, 1e-12);
            } else {
                EXPECT_NEAR(Cstress[0][c], lambda * Kept, 1e-6 * lambda);
                EXPECT_NEAR(Cstress[2][c], twoG * cellDifferenceArea(Czvel, 3, c) / Cvol[c], 1e-9 * std::fabs(Cstress[2][c]));
            }
        }
    }
}

// The ratio r = |(sx - sz) / (sx + sz)| and its class, with sx = a sz set
// through component 4 (F 259 5: sx = lambda x component 4 while u is 0).
TEST_F(Stresses, RatioAndItsClassForEveryCell) {
    build(shape(1, 1, 8));
    Fint(259) = 5;
    Kint(1, 1) = 1;
    computeStresses();
    const std::vector<double> sz(Cstress[2], Cstress[2] + NoCells + 1);
    struct Case {
        double a;
        double r;
        int wet;
    } cases[] = {
        {0.5, 1.0 / 3, 0}, {0.06, 0.94 / 1.06, 0}, {0.05, 0.95 / 1.05, 1}, {0.0, 1.0, 1},
        {-0.04, 1.04 / 0.96, 1}, {-0.05, 1.05 / 0.95, 2}, {-2.0, 3.0, 2}, {-0.5, 3.0, 2},
    };
    ASSERT_EQ(NoCells, 8);
    const double E = Freal(247, 1), nu = 0.4, lambda = E * nu / ((1 - 2 * nu) * (1 + nu));
    for (int c = 1; c <= NoCells; ++c) Cstress[4][c] = cases[c - 1].a * sz[c] / lambda;
    computeStresses();
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_EQ(Cstress[2][c], sz[c]);
        EXPECT_NEAR(Cwaterfrac[c], cases[c - 1].r, 1e-9) << c;
        EXPECT_EQ(Cwet[c], cases[c - 1].wet) << c;
    }
}

// With at least 950 cells the forces and stresses of cell 950 follow every
// u solve; a smaller grid writes none.
TEST_F(Stresses, CellNineHundredFiftyIsReportedEveryIteration) {
    struct Case {
        int n;
        int lines;
    } cases[] = {{10, 3}, {9, 0}};
    for (const Case& k : cases) {
        resetCaseState();
        build(shape(k.n, 10, 10, 0.1));
        Kint(1, 1) = 3;
        std::remove("ravavu");
        computeStresses();
        const std::string text = log();
        EXPECT_EQ(count(text, "Forces cell 950 (Newton): "), k.lines) << NoCells;
        EXPECT_EQ(count(text, "Stresses cell 950 (Pa): "), k.lines) << NoCells;
        if (k.lines == 0) continue;
        double s5, s6, s3, sz;
        const std::size_t at = text.rfind("Stresses cell 950 (Pa): ");
        ASSERT_EQ(std::sscanf(text.c_str() + at, "Stresses cell 950 (Pa): %lf %lf %lf %lf", &s5, &s6, &s3, &sz), 4);
        EXPECT_NEAR(s5, Cstress[5][950], 1e-6);
        EXPECT_LT(sz, 0.0);  // the previous iteration's vertical stress under the weight
    }
}

TEST_F(Stresses, LogThatCannotBeOpenedEndsTheRun) {
    build(shape(10, 10, 10, 0.1));
    Kint(1, 1) = 1;
    std::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    EXPECT_EXIT(computeStresses(), ExitedWithCode(exitStatus(-3)), "");
    std::filesystem::remove("ravavu");
}

// F 259 other than 9 needs lambda, which is infinite for nu 0.5.
TEST_F(Stresses, PoissonRatioOfOneHalfIsRefusedWhereLambdaIsUsed) {
    build(shape(1, 1, 2));
    Freal(247, 2) = 0.5;
    Kint(1, 1) = 2;
    for (int f259 : {4, 2, 5}) {
        Fint(259) = f259;
        EXPECT_EXIT(computeStresses(), ExitedWithCode(exitStatus(-1)), "");
        const std::string line = "Error in computeStresses: F 259 " + std::to_string(f259) +
                                 " needs a Poisson's ratio below 0.5\n";
        EXPECT_NE(log().find(line), std::string::npos) << log();
    }
    Fint(259) = 9;
    computeStresses();
    EXPECT_LT(Cstress[2][1], 0.0);
    EXPECT_TRUE(std::isfinite(Cstress[0][1]));
}

// Each call starts from zero displacements; the velocity arrays keep them.
// Without bed cells BedMake numbers them first.
TEST_F(Stresses, EachCallStartsFromZero) {
    build(shape(2, 2, 3));
    Kint(1, 1) = 2;
    NoBedCells = 0;
    computeStresses();
    EXPECT_EQ(NoBedCells, 4);
    const std::vector<double> w(Czvel, Czvel + NoCells + 1);
    EXPECT_LT(w[cell(0, 0, 2)], 0.0);
    computeStresses();
    EXPECT_EQ(std::vector<double>(Czvel, Czvel + NoCells + 1), w);
}

// The per-cell passes on the threads of F 206 give the serial results to the
// last bit (the solver kept serial by the ninth G 50 integer).
TEST_F(Stresses, ThreadedCellPassesEqualTheSerialOnes) {
    auto run = [&](int f206) {
        resetCaseState();
        BoxGridShape s = shape(3, 3, 4);
        s.slope = 0.2;  // columns of unequal height: u and the shear rows move
        build(s);
        Kint(1, 1) = 3;
        Fint(206) = f206;
        Gint(50, 9) = 1;
        computeStresses();
        std::vector<double> all;
        for (int m = 0; m <= 6; ++m) all.insert(all.end(), Cstress[m] + 1, Cstress[m] + NoCells + 1);
        all.insert(all.end(), Cwaterfrac + 1, Cwaterfrac + NoCells + 1);
        all.insert(all.end(), Cxvel + 1, Cxvel + NoCells + 1);
        return all;
    };
    const std::vector<double> serial = run(0);
    EXPECT_NE(Cxvel[cell(1, 1, 2)], 0.0);
    EXPECT_NE(Cstress[6][cell(1, 1, 2)], 0.0);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(2);  // more chunks than threads, and fewer
    EXPECT_EQ(run(3), serial);
    EXPECT_EQ(run(1), serial);
    omp_set_num_threads(threads);
}

// With F 17 above 1e-8 the old displacements follow each solve.
TEST_F(Stresses, OldDisplacementsFollowInTransientCases) {
    Freal(17) = 1.0;  // the old arrays exist
    build(shape(1, 1, 3));
    Kint(1, 1) = 2;
    struct Case {
        double f17;
        bool follows;
    } cases[] = {{1.0, true}, {0.0, false}};
    for (const Case& k : cases) {
        Freal(17) = k.f17;
        for (double* a : {Cxvel_old, Cyvel_old, Czvel_old})
            for (int c = 1; c <= NoCells; ++c) a[c] = 3.0;
        computeStresses();
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_EQ(Czvel_old[c], k.follows ? Czvel[c] : 3.0) << c;
            EXPECT_EQ(Cxvel_old[c], k.follows ? Cxvel[c] : 3.0) << c;
        }
    }
}

// Pause point 4 after every outer iteration, then "Iter %d"; with F 37 0 a
// single step (101) pauses again after the next iteration.
TEST_F(Stresses, PausePointFourEachIteration) {
    build(shape(1, 1, 2));
    Kint(1, 1) = 5;
    struct Case {
        int f37;
        bool pausesAgain;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 37 " << k.f37);
        Fint(37) = k.f37;
        PauseFlag = 4;
        ActivityText.set("");
        std::thread run([] {
            ComputationThreadMark mark;
            computeStresses();
        });
        EXPECT_TRUE(eventually([] { return computationHeld(); }));
        EXPECT_EQ(StatusText.get(), "PauseFlag = 4");
        EXPECT_EQ(ActivityText.get(), "");
        PauseFlag = 101;
        if (k.pausesAgain) {
            EXPECT_TRUE(eventually([] { return computationHeld() && PauseFlag.load() == 4; }));
            EXPECT_EQ(ActivityText.get(), "Iter 0");
            PauseFlag = 0;
        }
        run.join();
        EXPECT_EQ(ActivityText.get(), "Iter 4");
        EXPECT_EQ(PauseFlag.load(), k.pausesAgain ? 0 : 101);
    }
    PauseFlag = 0;
}

}  // namespace


namespace {

// A flat layer 5 m deep of ten cells per column under its own weight.
BoxGridShape flatLayer(int columns, double width) {
    BoxGridShape s = shape(columns, columns, 10, 0.5);
    s.dx = s.dy = width;
    return s;
}

}  // namespace

// Every variant on a flat layer gives a finite answer held at the base, or
// stops with its reason, never a run that ends well with numbers that are
// not numbers or an undetermined settlement. The vertical stress of every
// supported variant carries the weight (9810 x depth at the inner cells); F
// 259 5 settles by the modulus 2G where F 259 9 takes E / (1 - nu^2); F 259
// 4 keeps sx / sz = lambda / (2 x 2G + lambda) = 0.5 (nu 0.4).
TEST_F(Stresses, FlatLayerUnderItsWeightByVariant) {
    const double E = 6.5e7, nu = 0.4, twoG = E / (1 + nu), plate = E / (1 - nu * nu);
    double topOf9 = 0.0;
    for (int f259 : {9, 5, 4}) {
        SCOPED_TRACE(testing::Message() << "F 259 " << f259);
        resetCaseState();
        build(flatLayer(3, 1.0));
        Fint(259) = f259;
        Kint(1, 1) = 3000;
        computeStresses();
        for (int iz = 1; iz < 9; ++iz) {
            const int c = cell(1, 1, iz);
            EXPECT_NEAR(Cstress[2][c], -9810 * (5.0 - Czcenter[c]), 1e-6 * 9810) << "level " << iz;
            if (f259 == 4) {
                EXPECT_NEAR(Cstress[0][c] / Cstress[2][c], 0.5, 1e-6) << "level " << iz;
            }
        }
        for (int c = 1; c <= NoCells; ++c) ASSERT_TRUE(std::isfinite(Czvel[c]) && std::isfinite(Cxvel[c])) << c;
        const double top = Czvel[cell(1, 1, 9)];
        EXPECT_LT(top, 0.0);
        if (f259 == 9) topOf9 = top;
        if (f259 == 5) {
            EXPECT_NEAR(top / topOf9, plate / twoG, 1e-6);
        }
    }
}

// The variants without support at the bed stop before computing (-1); a
// layer too wide for the F 259 4 iteration, and an iteration that makes
// numbers that are not numbers, stop with the option, the iteration and the
// largest displacement in the log (-4).
struct StressStop {
    const char* label;
    int f259;
    int columns;
    double width;
    double e;
    int code;
    const char* line;
};
const StressStop StressStops[] = {
    {"F 259 2", 2, 3, 1.0, 6.5e7, -1,
     "Error in computeStresses: F 259 2 gives the displacement equations no support, so the displacements are "
     "undetermined; use F 259 9, 4 or 5\n"},
    {"F 259 7", 7, 3, 1.0, 6.5e7, -1,
     "Error in computeStresses: F 259 7 gives the displacement equations no support, so the displacements are "
     "undetermined; use F 259 9, 4 or 5\n"},
    {"F 259 4 on a wide layer", 4, 10, 3.0, 6.5e7, -4,
     "Error in computeStresses: F 259 4: the displacements grow without bound: largest "},
    {"E not a number", 9, 3, 1.0, NAN, -4, "Error in computeStresses: F 259 9: a displacement or stress of cell "},
};

class StressesStop : public Stresses, public ::testing::WithParamInterface<int> {};

TEST_P(StressesStop, EndsWithItsLine) {
    const StressStop& k = StressStops[GetParam()];
    SCOPED_TRACE(k.label);
    build(flatLayer(k.columns, k.width));
    Fint(259) = k.f259;
    Freal(247, 1) = k.e;
    Kint(1, 1) = 3000;
    std::remove("ravavu");
    EXPECT_EXIT(computeStresses(), ExitedWithCode(exitStatus(k.code)), "");
    EXPECT_NE(log().find(k.line), std::string::npos) << log();
    if (k.code == -4) {
        EXPECT_NE(log().find(" at iteration "), std::string::npos) << log();
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, StressesStop, ::testing::Range(0, static_cast<int>(std::size(StressStops))));

}  // namespace stresses_test
}  // namespace
