// Suspended sand over a uniform flume in equilibrium with its bed: the vertical
// concentration profile against the balance of settling and turbulent
// diffusion that the model's own eddy viscosity and Schmidt number imply, and
// (printed, for the record) against the Rouse profile of the bed shear.
//
// The flume (240 m, 0.5 m deep, 0.5 m/s, coarse: 5 m columns, 10 layers)
// recirculates its outflow concentration into the inflow, so that it stands
// for a long uniform reach; the grid does not follow the bed, so that the flow
// stays uniform while the profile settles. About 20 s on one core.
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace sediment_profiles_test {

namespace {

constexpr double Depth = 0.5;
constexpr double Karman = 0.4;
constexpr double FallVelocity1 = 0.01;  // m/s: fine sand, a Rouse number near 0.8

FlumeShape profileFlume() {
    FlumeShape s;
    s.length = 240.0;
    s.width = 1.0;
    s.columnsX = 48;
    s.columnsY = 2;
    s.layers = 10;
    s.discharge = 0.25;  // 0.5 m/s over 0.5 m
    s.roughness = 0.01;
    return s;
}

std::string level(const FlumeShape& s) { return flumeKoosurf(s, [](double) { return Depth; }); }

bool convergeFlow(const FlumeShape& s) {
    FlumeShape flow = s;
    flow.iterations = 30000;
    std::string control = flumeControl(flow, Depth, "");
    control.replace(control.find("F 2 YW"), 6, "F 2 YWM");
    runCaseInFolder(control, level(flow));
    if (readFolderFile("ravavu").find("Solution converged\n") == std::string::npos) return false;
    std::filesystem::copy_file("result.end", "result", std::filesystem::copy_options::overwrite_existing);
    return true;
}

// Converged flow (unless `reuseFlow`: the one a previous call left in the
// folder), then `steps` sediment steps of `dt` seconds with `extra`.
bool runSediment(const FlumeShape& s, int steps, double dt, const std::string& extra, bool reuseFlow = false) {
    if (!reuseFlow && !convergeFlow(s)) return false;
    FlumeShape sediment = s;
    sediment.iterations = steps;
    char step[64];
    std::snprintf(step, sizeof step, "F 33 %g 3\n", dt);
    std::string control =
        flumeControl(sediment, Depth, std::string(step) + "F 454 1000\nN 0 1 1.0\nF 222 0\nF 26 0.5\n" + extra);
    control.replace(control.find("F 2 YW"), 6, "F 2 YRS");
    runCaseInFolder(control, level(sediment));
    return readFolderFile("ravavu").find("Total change in bed levels") != std::string::npos;
}

struct ColumnProfile {
    // Height above the bed, C, the cell's viscosity and the face viscosity
    // below the cell (1000 m2/s).
    std::vector<double> z, conc, centreGamma, gamma;
    double bedShear = 0;
};

ColumnProfile columnProfile(int i, int j) {
    ColumnProfile p;
    const std::vector<int> cells = columnCells(i, j);
    const double bed = 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i][j - 1][1] + zval[i - 1][j - 1][1]);
    p.bedShear = 300 * Ckinen[cells.front()];
    for (std::size_t n = 0; n < cells.size(); ++n) {
        const int c = cells[n];
        p.z.push_back(Czcenter[c] - bed);
        p.conc.push_back(Cconc[1][c]);
        p.centreGamma.push_back(Cgammaz[c]);
        if (n == 0) {
            p.gamma.push_back(0);
            continue;
        }
        const int l = cells[n - 1];
        // The face value of the diffusion coefficients: weighted by the
        // distances of the two centres from the face.
        p.gamma.push_back((Ckdist[c] * Cgammaz[l] + Ckdist[l] * Cgammaz[c]) / (Ckdist[l] + Ckdist[c]));
    }
    return p;
}

// Rms of the relative departure of `model` from `reference` over 0.1 < z/h < 0.9.
double rmsDeparture(const ColumnProfile& p, const std::vector<double>& reference) {
    double sum = 0;
    int n = 0;
    for (std::size_t m = 0; m < p.z.size(); ++m) {
        if (p.z[m] < 0.1 * Depth || p.z[m] > 0.9 * Depth) continue;
        const double d = p.conc[m] / reference[m] - 1;
        sum += d * d;
        ++n;
    }
    return n ? std::sqrt(sum / n) : 1e9;
}

class SuspendedProfile : public CaseFolderTest {};

// In equilibrium the settling flux ws C through every horizontal face equals
// the upward diffusion (nu_t / Sc) dC/dz, so between two centres
// C_upper / C_lower = exp(-ws Sc dz / nu_t). The model's profile must follow
// that within 6 % rms; its departure from the Rouse profile (parabolic eddy
// viscosity of the same u*) is the eddy viscosity's, and is printed with the
// cells' eddy viscosity against the parabola at their centres.
TEST_F(SuspendedProfile, FollowsOwnDiffusivityAndReportsRouse) {
    const FlumeShape s = profileFlume();
    ASSERT_TRUE(runSediment(s, 100, 20.0, "S 1 0.0002 0.01\nF 37 1\nF 255 2\nF 174 0 1\n"))
        << readFolderFile("ravavu").substr(0, 3000);
    const double schmidt = Freal(12);
    // Away from the inlet, where the recirculated load enters evenly mixed, and
    // from the outlet.
    for (int i : {s.columnsX / 2 + 1, 3 * s.columnsX / 4 + 1}) {
        const ColumnProfile p = columnProfile(i, 2);
        ASSERT_GE(p.z.size(), 8u);
        ASSERT_GT(p.conc.front(), 1e-8) << "no sand in suspension";
        std::vector<double> own(p.z.size()), rouse(p.z.size());
        own[0] = rouse[0] = p.conc[0];
        const double ustar = std::sqrt(p.bedShear / 1000);
        const double exponent = schmidt * FallVelocity1 / (Karman * ustar);
        const double za = p.z[0];
        for (std::size_t m = 1; m < p.z.size(); ++m) {
            const double nu = p.gamma[m] / 1000;
            own[m] = own[m - 1] * std::exp(-FallVelocity1 * schmidt * (p.z[m] - p.z[m - 1]) / nu);
            rouse[m] = p.conc[0] * std::pow((Depth - p.z[m]) / p.z[m] * za / (Depth - za), exponent);
        }
        std::printf("column %d: u* %.4f m/s, Rouse number %.3f\n  z/h     C         own       Rouse     "
                    "nu_t/parabolic\n",
                    i, ustar, exponent);
        for (std::size_t m = 0; m < p.z.size(); ++m) {
            const double parabolic = Karman * ustar * p.z[m] * (1 - p.z[m] / Depth);
            std::printf("  %.3f  %.3e  %.3e  %.3e  %.3f\n", p.z[m] / Depth, p.conc[m], own[m], rouse[m],
                        p.centreGamma[m] / 1000 / parabolic);
        }
        const double ownRms = rmsDeparture(p, own), rouseRms = rmsDeparture(p, rouse);
        std::printf("  rms departure over 0.1 < z/h < 0.9: from its own diffusivity %.1f %%, from Rouse %.1f %%\n",
                    100 * ownRms, 100 * rouseRms);
        EXPECT_LT(ownRms, 0.06) << "column " << i;
    }
}

}  // namespace

namespace {

// Bed level of grid line i (mean over its points) less the starting bed 0.
double lineBed(int i) {
    double sum = 0;
    for (int j = 1; j <= nj - 2; ++j) sum += zval[i][j][1];
    return sum / (nj - 2);
}

class EquilibriumLoad : public CaseFolderTest {};

// The two bottom boundaries of a sediment run on the flume.
struct BottomBoundary {
    const char* name;
    const char* extra;
};
const BottomBoundary BottomBoundaries[] = {
    {"pick-up source", "F 37 2\n"},
    {"trench settings", "F 37 1\nF 84 5\nF 60 1 0\nF 90 4\nF 11 2.65 0.0573\nF 26 0.6\n"},
};

// A flat sand bed under the load it carries itself (the outflow concentration
// recirculated into the inflow) neither aggrades nor degrades: over an hour
// the bed of the uniform reach stays within 1 mm of where it started (the
// sand taken into suspension at the start is about 0.4 mm of it). Fine sand,
// 0.16 mm, ws 0.013 m/s; the grid follows the bed every step. The first
// quarter is left out: the recirculated load enters evenly mixed over the
// depth and settles out of the upper water over the first 60 m, scouring the
// inlet; so are the last columns, where the outflow draws the flow down. The
// whole profile is printed. Cases: the default bed boundary (a pick-up
// source), and the settings docs/sediment.md recommends for a trench (the
// bottom cell held at Meyer-Peter and Mueller's concentration).
TEST_F(EquilibriumLoad, FlatBedStaysWithinAMillimetreOverAnHour) {
    const FlumeShape s = profileFlume();
    bool flowReady = false;
    for (const BottomBoundary& setting : BottomBoundaries) {
        SCOPED_TRACE(setting.name);
        ASSERT_TRUE(runSediment(s, 180, 20.0, std::string("S 1 0.00016 0.013\nF 174 0 1\n") + setting.extra,
                                flowReady))
            << readFolderFile("ravavu").substr(0, 3000);
        flowReady = true;
        double worst = 0;
        int at = 0;
        std::printf("%s: bed after an hour (mm) by grid line:", setting.name);
        for (int i = 1; i <= s.columnsX + 1; ++i) {
            const double dz = 1000 * lineBed(i);
            std::printf("%s %.2f", (i - 1) % 12 ? "" : "\n ", dz);
            const bool uniformReach = i > s.columnsX / 4 && i < s.columnsX - 3;
            if (uniformReach && std::fabs(dz) > std::fabs(worst)) worst = dz, at = i;
        }
        std::printf("\n");
        EXPECT_LT(std::fabs(worst), 1.0) << "grid line " << at << " moved " << worst << " mm";
    }
}

// Sand (m3 of solids per second) carried through the column line between
// grid lines i - 1 and i: concentration times velocity times the section area.
double sectionLoad(int i) {
    double load = 0;
    for (int j = 2; j <= nj - 2; ++j)
        for (int c : columnCells(i, j)) load += Cconc[1][c] * Cxvel[c] * 4 * Ckdist[c] * Cjdist[c];
    return load;
}

// Van Rijn's (1984) method for a uniform flow over fine sand: the reference
// concentration at a = max(ks / 2, 0.01 h) from the grain shear (Chezy
// 18 log(12 h / 3 d90)) and his critical Shields number 0.14 D*^-0.64, the
// suspended load F u h ca with the Rouse number corrected for the fall
// velocity (beta) and the concentration (phi), and his bed load; kg/s per
// metre of width.
double vanRijnLoad(double h, double u, double ks, double d, double ws) {
    const double g = 9.81, s = 2.65, dstar = d * std::cbrt((s - 1) * g / 1e-12);
    const double critical = 0.14 * std::pow(dstar, -0.64) * (s - 1) * 1000 * g * d;
    const double grainChezy = 18 * std::log10(12 * h / (3 * d));
    const double stage = (1000 * g * u * u / (grainChezy * grainChezy) - critical) / critical;
    const double a = std::max(ks / 2, 0.01 * h);
    const double ca = 0.015 * d * std::pow(stage, 1.5) / (a * std::pow(dstar, 0.3));
    const double ustar = u * std::sqrt(g) / (18 * std::log10(12 * h / ks));
    const double beta = 1 + 2 * (ws / ustar) * (ws / ustar);
    const double z = ws / (beta * Karman * ustar) + 2.5 * std::pow(ws / ustar, 0.8) * std::pow(ca / 0.65, 0.4);
    const double r = a / h;
    const double f = (std::pow(r, z) - std::pow(r, 1.2)) / (std::pow(1 - r, z) * (1.2 - z));
    const double bed = 0.053 * std::pow(stage, 2.1) / std::pow(dstar, 0.3) * std::sqrt((s - 1) * g) * std::pow(d, 1.5);
    return (f * u * h * ca + bed) * 2650;
}

// The settings docs/sediment.md recommends for fine sand (a constant critical
// Shields number, the grain-roughness factor, the reference level from the
// bed, deposits of solid fraction 0.6) carry the load van Rijn's method gives for the same flume within
// 25 %; the Shields curve (the default) carries about twice as much, because
// at the particle Reynolds number of the total shear it reads 0.038 where
// van Rijn's formula was fitted with 0.057. An hour of 0.16 mm sand
// (ws 0.013 m/s), load recirculated, grid fixed; the load is read at three
// quarters of the flume.
TEST_F(EquilibriumLoad, RecommendedSettingsCarryVanRijnsLoad) {
    const FlumeShape s = profileFlume();
    const double expected = vanRijnLoad(Depth, s.discharge / (s.width * Depth), s.roughness, 1.6e-4, 0.013);
    struct Setting {
        const char* name;
        const char* extra;
    };
    double loads[2] = {};
    const Setting settings[2] = {{"Shields curve", ""}, {"recommended", "F 11 2.65 0.0573\nF 26 0.6\n"}};
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(runSediment(s, 180, 20.0,
                                std::string("S 1 0.00016 0.013\nF 37 2\nF 255 2\nF 174 0 1\nF 60 1 0\nF 90 4\n") +
                                    settings[n].extra,
                                n > 0))
            << readFolderFile("ravavu").substr(0, 3000);
        loads[n] = sectionLoad(3 * s.columnsX / 4 + 1) / s.width * 2650;
        std::printf("%s: load %.4f kg/s per metre of width; van Rijn's method %.4f\n", settings[n].name, loads[n],
                    expected);
    }
    EXPECT_NEAR(loads[1], expected, 0.25 * expected);
    EXPECT_GT(loads[0], 1.5 * loads[1]) << "the Shields curve should read a lower critical shear for fine sand";
}

// The second-order scheme for the sediment (F 63 1) on the same flume as the
// first-order one, an hour, load recirculated, the grid following the bed. It
// settles the sand through a face at the concentration extrapolated from the
// two cells above instead of the one above: in the upper water its profile
// thins by exp(-ws dz / nu) per layer where upwinding gives 1 / (1 + ws dz /
// nu), so it carries somewhat less (about a tenth here), not a different
// load; and the flat bed under that load stays where it is. Cases: the two
// bottom boundaries.
TEST_F(EquilibriumLoad, SecondOrderSchemeCarriesAboutTheFirstOrderLoad) {
    const FlumeShape s = profileFlume();
    bool flowReady = false;
    for (const BottomBoundary& setting : BottomBoundaries) {
        SCOPED_TRACE(setting.name);
        double loads[2] = {};
        for (int scheme = 0; scheme < 2; ++scheme) {
            // F 63 copies into the equation's scheme only after F 37.
            const std::string extra =
                std::string("S 1 0.00016 0.013\nF 174 0 1\n") + setting.extra + (scheme ? "F 63 1\n" : "");
            ASSERT_TRUE(runSediment(s, 180, 20.0, extra, flowReady)) << readFolderFile("ravavu").substr(0, 3000);
            flowReady = true;
            loads[scheme] = sectionLoad(3 * s.columnsX / 4 + 1) / s.width * 2650;
            double worst = 0;
            for (int i = s.columnsX / 4 + 1; i < s.columnsX - 3; ++i)
                worst = std::max(worst, std::fabs(1000 * lineBed(i)));
            std::printf("%s, %s scheme: load %.4f kg/s per metre of width, uniform reach within %.2f mm\n",
                        setting.name, scheme ? "second-order" : "first-order", loads[scheme], worst);
            EXPECT_LT(worst, 1.0) << (scheme ? "second-order" : "first-order");
        }
        EXPECT_NEAR(loads[1] / loads[0], 1.0, 0.2);
    }
}

}  // namespace

}  // namespace sediment_profiles_test
}  // namespace
