// Wind on a shallow rigid-lid flume (F 52), 10 m/s beside a bed shear of
// about 1 Pa: a steady run with the default solver settings converges
// whatever the wind's direction and the flume's length, and the converged
// flow carries the wind stress into the water; in a closed basin the setup
// holds the wind. In the middle of a wide flume, away from its ends,
// the total shear varies linearly over the depth (its gradient balances the
// pressure gradient), so the shear of the faces between the layers, fitted by
// a line and taken to the surface, is the surface shear; it must equal the
// wind stress 0.0012 D(W) of the drag law (F 73 0).
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include "core/flow/eddy_viscosity.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace wind_flume_test {

constexpr double WindSpeed = 10.0;
constexpr double Depth = 0.4;

// Wind stress of F 73 0 (Pa) for wind speed w (m/s).
double windStressOf(double w) {
    double drag = w * w;
    if (w > 5.6) drag *= 1.0 + 1.9 * (1.0 - 5.6 / w) * (1.0 - 5.6 / w);
    return 0.0012 * drag;
}

struct WindCase {
    const char* name;
    double width, length, discharge;
    int columnsX, columnsY;
    double cx, cy;
    double depth = Depth, speed = WindSpeed;
    int iterations = 8000;
};

std::string nameOf(const ::testing::TestParamInfo<WindCase>& info) { return info.param.name; }
void PrintTo(const WindCase& w, std::ostream* os) { *os << w.name; }

FlumeShape shapeOf(const WindCase& w) {
    FlumeShape s;
    s.length = w.length;
    s.width = w.width;
    s.columnsX = w.columnsX;
    s.columnsY = w.columnsY;
    s.discharge = w.discharge;
    s.roughness = 0.01;
    s.iterations = w.iterations;
    return s;
}

// Runs the flume with the default solver settings under the wind; returns the log.
std::string runWindFlume(const WindCase& w) {
    const FlumeShape s = shapeOf(w);
    char extra[128];
    std::snprintf(extra, sizeof extra, "F 52 %g %g %g\nF 65 20000 40000 20000 10 10\n", w.speed, w.cx, w.cy);
    resetCaseState();
    std::ofstream("control") << flumeControl(s, w.depth, extra);
    const double depth = w.depth;
    std::ofstream("koosurf") << flumeKoosurf(s, [depth](double) { return depth; });
    initial();
    return readFolderFile("ravavu");
}

// Shear (Pa) of velocity component u on the faces between the layers of
// column (i, j), with the eddy viscosity of the momentum equations (the two
// cells' Cgammaz weighted by distance, at least F 72), fitted by a line in z
// over the faces above the lowest quarter of the depth and taken to the surface.
double surfaceShear(int i, int j, const double* u) {
    const std::vector<int> cells = columnCells(i, j);
    const double bed = Czcenter[cells.front()] - Ckdist[cells.front()];
    const double top = Czcenter[cells.back()] + Ckdist[cells.back()];
    double n = 0, sz = 0, st = 0, szz = 0, szt = 0;
    for (size_t m = 0; m + 1 < cells.size(); ++m) {
        const int c = cells[m], t = cells[m + 1];
        const double z = Czcenter[c] + Ckdist[c];
        if (z < bed + 0.25 * (top - bed)) continue;
        const double d1 = Ckdist[c], d2 = Ckdist[t];
        const double viscosity = std::fmax((d2 * Cgammaz[c] + d1 * Cgammaz[t]) / (d1 + d2), Freal(72));
        const double shear = viscosity * (u[t] - u[c]) / (Czcenter[t] - Czcenter[c]);
        n += 1;
        sz += z;
        st += shear;
        szz += z * z;
        szt += z * shear;
    }
    const double slope = (n * szt - sz * st) / (n * szz - sz * sz);
    return (st - slope * sz) / n + slope * top;
}

std::string logTail(const std::string& log) { return log.substr(log.size() > 2000 ? log.size() - 2000 : 0); }

// The 30 m x 2 m flume (30 x 8 columns, 10 layers, 0.4 m3/s) in every direction
// of the wind.
class WindOnShallowFlume : public CaseFolderTest, public ::testing::WithParamInterface<WindCase> {};

TEST_P(WindOnShallowFlume, ConvergesWithTheDefaultSettings) {
    const std::string log = runWindFlume(GetParam());
    EXPECT_NE(log.find("Solution converged\n"), std::string::npos) << logTail(log);
}

INSTANTIATE_TEST_SUITE_P(Directions, WindOnShallowFlume,
                         ::testing::Values(WindCase{"Along", 2.0, 30.0, 0.4, 30, 8, 1.0, 0.0},
                                           WindCase{"Across", 2.0, 30.0, 0.4, 30, 8, 0.0, 1.0},
                                           WindCase{"Against", 2.0, 30.0, 0.4, 30, 8, -1.0, 0.0},
                                           WindCase{"Oblique", 2.0, 30.0, 0.4, 30, 8, -0.6, 0.8}),
                         nameOf);

// Long flumes with the wind against the flow, which diverged within 30 to 50
// iterations: the wind drives the top layer of the still water ahead of the
// flow while the flow comes in a cell or so per iteration, and cells that
// the unconverged continuity leaves as mass sources had almost nothing on the
// diagonal of their velocity equations. Converged, every section carries the
// discharge, and in the middle of the flume the wind holds the top cells back:
// the velocity is largest below the surface.
class WindAgainstLongFlume : public CaseFolderTest, public ::testing::WithParamInterface<WindCase> {};

TEST_P(WindAgainstLongFlume, ConvergesAndCarriesTheDischarge) {
    const WindCase& w = GetParam();
    const std::string log = runWindFlume(w);
    ASSERT_NE(log.find("Solution converged\n"), std::string::npos) << logTail(log);
    const double q = 1000.0 * w.discharge;
    double worst = 0.0;
    for (int i = 3; i <= w.columnsX; i += (w.columnsX - 3) / 4) {
        EXPECT_NEAR(sectionFlux(i), q, 0.01 * q) << "section after column " << i;
        worst = std::fmax(worst, std::fabs(sectionFlux(i) - q) / q);
    }
    std::printf("%s: converged at iteration %d; sections within %.1e of Q\n", w.name, Iter.load(), worst);
    const int i = 1 + w.columnsX / 2;
    for (int j = 3; j <= w.columnsY; ++j) {
        const std::vector<int> cells = columnCells(i, j);
        ASSERT_GE(cells.size(), 2u);
        const int top = cells.back(), below = cells[cells.size() - 2];
        EXPECT_GT(Cxvel[top], 0.0) << "column " << i << " " << j;
        EXPECT_LT(Cxvel[top], Cxvel[below]) << "column " << i << " " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flumes, WindAgainstLongFlume,
    ::testing::Values(WindCase{"Deep90m", 2.0, 90.0, 0.4, 45, 8, -1.0, 0.0},
                      WindCase{"Shallow60mAt15", 2.0, 60.0, 0.2, 30, 8, -1.0, 0.0, 0.2, 15.0, 15000}),
    nameOf);

// A closed basin, 90 m x 2 m x 0.4 m, without in- or outflow (it diverged
// within 64 iterations): the wind drives a circulation, surface water with
// the wind and a return flow below, and the pressure rises along the wind.
// Over the depth the setup gradient holds the wind's stress and the bed's,
// which acts with the wind on the return flow: h dp/dx = tau (1 + tau_b /
// tau), a little more than the wind stress alone. No water passes a section.
class WindOnClosedBasin : public CaseFolderTest {};

TEST_F(WindOnClosedBasin, TheSetupHoldsTheWind) {
    FlumeShape s;
    s.length = 90.0;
    s.width = 2.0;
    s.columnsX = 45;
    s.columnsY = 8;
    char control[320];
    std::snprintf(control, sizeof control,
                  "T   Closed basin\nF 2 YW\nG 1 %d %d %d 1\nW 1 50 1 %g\nF 16 0.01\nF 64 11\nK 1 8000 100\n"
                  "F 52 %g 1 0\n",
                  s.columnsX + 3, s.columnsY + 3, s.layers + 2, Depth, WindSpeed);
    resetCaseState();
    std::ofstream("control") << control;
    std::ofstream("koosurf") << flumeKoosurf(s, [](double) { return Depth; });
    initial();
    const std::string log = readFolderFile("ravavu");
    ASSERT_NE(log.find("Solution converged\n"), std::string::npos) << logTail(log);

    // The circulation: the flux of each layer through the middle section.
    const int middle = 1 + s.columnsX / 2;
    double circulation = 0.0;
    for (int j = 2; j <= s.columnsY + 1; ++j)
        for (int c : columnCells(middle, j)) circulation += std::fabs(Fflux[Csurfe[c]]);
    ASSERT_GT(circulation, 0.0);
    const double stress = windStressOf(WindSpeed);
    const int a = 1 + s.columnsX / 4, b = 1 + 3 * s.columnsX / 4;
    const double gradient = (sectionPressure(b) - sectionPressure(a)) / ((b - a) * s.dx());
    std::printf("Closed basin: setup gradient %.4f Pa/m, wind stress over the depth %.4f Pa/m (ratio %.3f); "
                "net flux through the middle %.2e of %.3f kg/s circulating\n",
                gradient, stress / Depth, gradient * Depth / stress, sectionFlux(middle), 0.5 * circulation);
    EXPECT_GT(gradient * Depth, stress);
    EXPECT_LT(gradient * Depth, 1.3 * stress);
    for (int i = 3; i <= s.columnsX; i += 7) EXPECT_LT(std::fabs(sectionFlux(i)), 0.001 * circulation) << i;
}

// A flume 8 m wide (B/h 20): the columns of its middle run as a
// two-dimensional channel.
class WindStressOfWideFlume : public CaseFolderTest, public ::testing::WithParamInterface<WindCase> {};

TEST_P(WindStressOfWideFlume, SurfaceShearEqualsTheWindStress) {
    const WindCase& w = GetParam();
    const std::string log = runWindFlume(w);
    ASSERT_NE(log.find("Solution converged\n"), std::string::npos) << logTail(log);

    // The viscosity the momentum equations see (the run ends on epsilon's).
    Equation = 1;
    eddyViscosity(1, NoCells);
    const double stress = windStressOf(WindSpeed);
    const int i = 1 + w.columnsX * 4 / 5;
    for (int j = w.columnsY / 2; j <= w.columnsY / 2 + 3; ++j) {
        const double along = surfaceShear(i, j, Cxvel), across = surfaceShear(i, j, Cyvel);
        std::printf("%s, column %d %d: surface shear %.4f %.4f Pa, wind stress %.4f %.4f Pa\n", w.name, i, j, along,
                    across, w.cx * stress, w.cy * stress);
        EXPECT_NEAR(along, w.cx * stress, 0.05 * stress);
        EXPECT_NEAR(across, w.cy * stress, 0.05 * stress);
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, WindStressOfWideFlume,
                         ::testing::Values(WindCase{"Along", 8.0, 60.0, 1.6, 30, 16, 1.0, 0.0},
                                           WindCase{"Across", 8.0, 60.0, 1.6, 30, 16, 0.0, 1.0}),
                         nameOf);

}  // namespace wind_flume_test
