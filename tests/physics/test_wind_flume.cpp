// Wind on a shallow rigid-lid flume (F 52), 10 m/s beside a bed shear of
// about 1 Pa: a steady run with the default solver settings converges
// whatever the wind's direction, and the converged flow carries the wind
// stress into the water. In the middle of a wide flume, away from its ends,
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
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <cmath>
#include <cstdio>
#include <fstream>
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
};

std::string nameOf(const ::testing::TestParamInfo<WindCase>& info) { return info.param.name; }

FlumeShape shapeOf(const WindCase& w) {
    FlumeShape s;
    s.length = w.length;
    s.width = w.width;
    s.columnsX = w.columnsX;
    s.columnsY = w.columnsY;
    s.discharge = w.discharge;
    s.roughness = 0.01;
    s.iterations = 8000;
    return s;
}

// Runs the flume with the default solver settings under the wind; returns the log.
std::string runWindFlume(const WindCase& w) {
    const FlumeShape s = shapeOf(w);
    char extra[128];
    std::snprintf(extra, sizeof extra, "F 52 %g %g %g\nF 65 20000 40000 20000 10 10\n", WindSpeed, w.cx, w.cy);
    resetCaseState();
    std::ofstream("control") << flumeControl(s, Depth, extra);
    std::ofstream("koosurf") << flumeKoosurf(s, [](double) { return Depth; });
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
