// The further surface solvers: the pressure-head nudge of block 1 (F 323 2),
// the water-level equation (F 36 10) and the depth continuity (F 36 5, 6), on
// boxes of two-cell columns 1 m deep over a bed at 0 (cells 2 m along x, 1 m
// across). Block 1 has the columns i 2..4, j 2..4; a second block, when
// built, the columns i 6.. after a dry grid line at i 5.
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/grid_point_cells.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_solvers.h"
#include "core/surface/surface_update.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace surface_solvers_test {

namespace {

constexpr double Pin = 1e20;

class SurfaceSolverTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSurfaceLog();
        resetSurfaceNotes();
    }

    void build(int nx2 = 0) {
        spec.nx1 = 3;
        spec.nx2 = nx2;
        spec.ny = 3;
        spec.nz = 2;
        spec.dx = 2.0;
        spec.dy = 1.0;
        Freal(17) = 10;
        buildBoxGrid(spec);
        G26Flag[1] = G26Flag[2] = 1;
        Fint(37) = 1;  // no grid rebuild under the new levels
        iPres = 2;
        jPres = 3;
        GlobZRef = 1.0;
        allLevels(1.0);
    }

    int column(int i) const { return i <= 4 ? i - 2 : i - 3; }
    int bottom(int i, int j) const { return boxCell(spec, column(i), j - 2, 0); }
    int top(int i, int j) const { return boxCell(spec, column(i), j - 2, spec.nz - 1); }
    bool logHas(const std::string& t) const { return log().find(t) != std::string::npos; }

    void allLevels(double z) {
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = z;
    }
    // The wet columns of both blocks.
    template <typename F>
    void forColumns(F&& f) {
        for (int i = 2; i <= ni; ++i)
            for (int j = 2; j <= nj - 1; ++j)
                if (zval[i][j][0] > 0) f(i, j);
    }
    std::vector<double> levels() const {
        std::vector<double> z;
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) z.push_back(zval[i][j][nk]);
        return z;
    }
};

}  // namespace

// --- surface3 ---------------------------------------------------------------

TEST_F(SurfaceSolverTest, Surface3MovesBlockOneByATenthOfTheMeanHead) {
    build(2);
    forColumns([&](int i, int j) {
        Cpres[top(i, j)] = 981 * (i + 0.5 * j);  // 0.1 m of head per unit
        Cpres[bottom(i, j)] = 50000;
    });
    zval[3][4][0] = 0;  // a dry column inside block 1
    Fletter(1) = 'P';
    SurfaceWallStart = 0;
    surface3();

    auto head = [](int i, int j) {
        const bool wet = i >= 2 && i <= 4 && j >= 2 && j <= 4 && !(i == 3 && j == 4);
        return wet ? 0.1 * (i + 0.5 * j) : -1.0;
    };
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            double sum = 0;
            int n = 0;
            for (const auto& p : {std::pair<int, int>{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}}) {
                const double h = head(p.first, p.second);
                if (h < 0) continue;
                sum += h;
                ++n;
            }
            const double expected = n ? 1.0 + 0.1 * sum / n : 1.0;
            EXPECT_NEAR(zval[i][j][nk], expected, 1e-12) << i << " " << j;
            EXPECT_EQ(zval[i][j][nk + 1], 1.0) << i << " " << j;
        }
    // Block 2 and the line between the blocks stay.
    for (int i = 5; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) EXPECT_EQ(zval[i][j][nk], 1.0) << i << " " << j;
    EXPECT_TRUE(logHas("Surface genereation time: "));
    EXPECT_GT(SurfaceTime, 0.0);
    EXPECT_EQ(std::string(ActivityText.get()), "End Surface ");
    EXPECT_EQ(SurfaceUpdated.load(), 1);
}

TEST_F(SurfaceSolverTest, Surface3WithADryEndColumnEndsTheRun) {
    struct Case {
        int ip, jp, ip2, jp2;
    };
    // Dry upstream (reference) column; dry default downstream column
    // (istart, jend / 2) = (2, 2); dry second reference column.
    for (const Case& k : {Case{2, 3, 0, 0}, Case{2, 3, 3, 3}}) {
        resetCaseState();
        build();
        iPres2 = k.ip2;
        jPres2 = k.jp2;
        EXPECT_EXIT(
            {
                zval[k.ip2 >= 1 ? k.ip2 : 2][k.ip2 >= 1 ? k.jp2 : 2][0] = 0;
                surface3();
            },
            ::testing::ExitedWithCode(exitStatus(-1)), "");
        EXPECT_TRUE(logHas("Error, dry upstream/downstream surface3\n"));
    }
    resetCaseState();
    build();
    EXPECT_EXIT(
        {
            zval[2][3][0] = 0;
            surface3();
        },
        ::testing::ExitedWithCode(exitStatus(-1)), "");
}

TEST_F(SurfaceSolverTest, Surface3WithoutALogEndsWithMinus3) {
    build();
    EXPECT_EXIT(
        {
            std::filesystem::remove("ravavu");
            std::filesystem::create_directory("ravavu");
            zval[2][3][0] = 0;
            surface3();
        },
        ::testing::ExitedWithCode(exitStatus(-3)), "");
    std::filesystem::remove_all("ravavu");
}

// --- waterLevelEquation -------------------------------------------------------

TEST_F(SurfaceSolverTest, WaterLevelEquationCoefficientsAndPins) {
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5;
        Cyvel[c] = 0;
    }
    for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = 0.5;
    const int centre = bottom(3, 3);
    // Supercritical columns: Fr 2 in a 1 m column gives the critical depth
    // (4)^(1/3) = 1.5874 above the bed; one is held down by its pressure
    // head below the reference level.
    Bfroude[pointbed[4][2]] = 2;
    Bfroude[pointbed[4][4]] = 2;
    Cpres[top(4, 4)] = 9810;
    const double zref = 1.2;
    waterLevelEquation(top(2, 3), zref);

    EXPECT_NEAR(Cae[centre], 1.0, 1e-12);   // 2 m downstream x 0.5 m/s
    EXPECT_EQ(Caw[centre], 1e-20);          // upstream: tiny, not 0
    EXPECT_EQ(Can[centre], 1e-20);
    EXPECT_EQ(Cas[centre], 1e-20);
    EXPECT_NEAR(Cap[centre], 1.0 + 3e-20, 1e-12);
    EXPECT_EQ(Cae[bottom(4, 3)], 0.0);      // no east neighbour
    EXPECT_EQ(Cap[bottom(2, 3)], Pin);      // the reference column
    EXPECT_NEAR(Cf[bottom(2, 3)], zref, 1e-12);
    EXPECT_EQ(Cap[bottom(4, 2)], Pin);
    EXPECT_NEAR(Cf[bottom(4, 2)], std::cbrt(4.0), 1e-6);
    EXPECT_NEAR(Cf[bottom(4, 4)], zref, 1e-12);  // 1.5874 - 0.9996 < 1.2
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] == 0) {
            EXPECT_GE(Cf[c], zref - 1e-12) << c;
        }
    }
}

TEST_F(SurfaceSolverTest, WaterLevelEquationMovesThePointsTowardsLevelPlusHead) {
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5;
        Cyvel[c] = 0;
        Cpres[c] = 0;
    }
    for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = 0.5;
    Greal(6, 4) = 0.5;
    // Pressures of the lowest and the top cells differ, so that the F 64
    // flag shows which are read.
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 4; ++j) {
            Cpres[bottom(i, j)] = 981 * i;
            Cpres[top(i, j)] = 981 * j;
        }
    const double zref = 1.2;
    for (const int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        F64Flag = flag;
        allLevels(1.0);
        const double last = waterLevelEquation(bottom(2, 3), zref);
        // Every solved level stays at zref (the starting guess and the pin).
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                double head = 0;
                int n = 0;
                for (const auto& p : {std::pair<int, int>{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}}) {
                    if (p.first < 2 || p.first > 4 || p.second < 2 || p.second > 4) continue;
                    head += 1.019e-4 * 981 * (flag ? p.second : p.first);
                    ++n;
                }
                const double expected = 1.0 + 0.5 * ((head + n * zref) / n - 1.0);
                EXPECT_NEAR(zval[i][j][nk], expected, 1e-9) << i << " " << j;
                EXPECT_EQ(zval[i][j][nk + 1], zval[i][j][nk]);
            }
        EXPECT_EQ(last, zval[4][4][nk]);
    }
    F64Flag = 0;
}

// --- depthContinuity -----------------------------------------------------------

TEST_F(SurfaceSolverTest, DepthContinuityAssemblyPerColumn) {
    build();
    const int c0 = bottom(3, 3), t = top(3, 3);
    struct Case {
        const char* name;
        double west, east, topEast;  // kg/s through each cell's face
        double cap, caw, cae, source;
        double change;  // solved change of the column, when it stands alone
    };
    // Bottom area 2 m2 x F 17 10 s = 20; each side's edges sum to 2 m.
    const Case cases[] = {
        {"inflow west, outflow east", 100, 100, 60, 20 + 80, 100, 0, 0.04, NAN},
        // Strong outflow through the west side lowers the column; its
        // diagonal grows instead of turning negative.
        {"outflow west", -300, 0, 0, 20 + 300, 0, 0, -0.3, -0.3 / 320},
        {"inflow east", 0, -200, -200, 20, 0, 200, 0.2, NAN},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0;
        Fflux[Csurfw[c0]] = Fflux[Csurfw[t]] = k.west;
        Fflux[Csurfe[c0]] = k.east;
        Fflux[Csurfe[t]] = k.topEast;
        depthContinuity();
        EXPECT_NEAR(Cap[c0], k.cap, 1e-9);
        EXPECT_NEAR(Caw[c0], k.caw, 1e-9);
        EXPECT_NEAR(Cae[c0], k.cae, 1e-9);
        EXPECT_NEAR(Csource[c0], k.source, 1e-12);
        EXPECT_EQ(Cap[t], Pin);
        EXPECT_EQ(Cf[t], 0.0);
        if (!std::isnan(k.change)) {
            EXPECT_NEAR(Cf[c0], k.change, 1e-12);
        }
    }
}

TEST_F(SurfaceSolverTest, DepthContinuityMovesEveryGridPoint) {
    build(2);
    G26Flag[2] = 0;  // block 2 takes no part, but moves as well
    K4Sweeps[4] = 50;
    // Water piles up in one column of each block.
    for (const int i : {3, 7}) {
        const int t = top(i, 3);
        Fflux[Csurfw[t]] = 400;
    }
    const int caller = Equation = 1;
    K4Sweeps[1] = 0;  // the caller's own equation would not be solved
    const std::vector<double> before = levels();
    depthContinuity();
    EXPECT_EQ(Equation, caller);
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) {
            EXPECT_NEAR(Cf[c], 0.0, 1e-12) << c;
        }
    }
    EXPECT_GT(Cf[bottom(3, 3)], 0.0);
    EXPECT_GT(Cf[bottom(7, 3)], 0.0);
    // Each point by the mean change of its four columns, completed across
    // the block sides.
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            int cells[4];
            gridPointLowestCells(i, j, cells);
            const int n = completeGridPointCells(cells);
            double sum = 0;
            for (const int c : cells)
                if (c > 0) sum += Cf[c];
            const double change = n ? sum / n : 0.0;
            const double old = before[static_cast<std::size_t>(i * (nj + 2) + j)];
            EXPECT_NEAR(zval[i][j][nk], old + change, 1e-12) << i << " " << j;
            EXPECT_EQ(zval[i][j][nk + 1], zval[i][j][nk]);
        }
    EXPECT_GT(zval[7][3][nk], 1.0);  // a point of block 2, downstream of the inflow
}

TEST_F(SurfaceSolverTest, DepthContinuityLeavesABalancedFlowAlone) {
    build();
    // The same flux through every east-west face: each top cell passes on
    // what it receives.
    for (int c = 1; c <= NoCells; ++c) {
        Fflux[Csurfw[c]] = 300;
        Fflux[Csurfe[c]] = 300;
    }
    const std::vector<double> before = levels();
    depthContinuity();
    EXPECT_EQ(levels(), before);
}

}  // namespace surface_solvers_test
}  // namespace
