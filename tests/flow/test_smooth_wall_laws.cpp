// Smooth and transitional wall laws (F 15 5, 8, 9, 19): each against its
// closed form on box-channel cells, their thresholds and options, the
// laminar limits without turbulence and the epsilon of each turbulence model.
#include "flow/wall_law_box.h"

#include "core/flow/smooth_wall_laws.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {
namespace smooth_wall_laws_test {

using namespace wallbox;

namespace {

class SmoothWallLaws : public WallLawBox {};

// The transitional blend between the smooth and the rough law.
double blend(double yp, double ksplus, double kappa = Kappa) {
    const double lk = std::log(ksplus);
    return std::log(yp) / kappa + 5.5 + std::sin((lk - 0.811) * 0.4258) * (3.0 - lk / kappa);
}

// Wall cells of the 3 x 3 x 3 box and the wall each has.
struct WallCase {
    const char* name;
    int ix, iy, iz;
    int along;  // the velocity equation along the wall
    int face;   // 0 east/west (Cidist), 1 south/north (Cjdist), 2 bed or lid (Ckdist)
    bool lid;
};

const WallCase WallCases[] = {
    {"bed", 1, 1, 0, 1, 2, false},      {"bed, flow along y", 1, 1, 0, 2, 2, false},
    {"west wall", 0, 1, 1, 2, 0, false}, {"north wall", 1, 2, 1, 1, 1, false},
    {"lid", 1, 1, 2, 1, 2, true},
};

}  // namespace

// A velocity profile of the law at the cell centre gives the shear
// tau = rho u*^2 on the wall and a k balance of production and dissipation,
// in the log layer (u / u* = ln(9 y+) / kappa) and in the viscous sublayer
// (u / u* = y+); epsilon is that of the log layer at the nearest wall.
TEST_F(SmoothWallLaws, SmoothProfileGivesTheWallShearAndBalancedK) {
    for (bool sublayer : {false, true}) {
        for (const WallCase& t : WallCases) {
            SCOPED_TRACE(t.name);
            SCOPED_TRACE(sublayer ? "sublayer" : "log layer");
            build(3, 3, 3);
            Fint(15) = 5;
            const int c = cell(t.ix, t.iy, t.iz);
            if (t.lid) Fflagflow[Csurft[c]] = -1;
            const double y = t.face == 0 ? Cidist[c] : t.face == 1 ? Cjdist[c] : Ckdist[c];
            const double ustar = sublayer ? 5.0 / (y * 1e6) : 0.05;  // y+ 5 or 12500 .. 50000
            const double yplus = ustar * y * 1e6;
            setK(kOf(ustar));
            const double speed = sublayer ? ustar * yplus : ustar / Kappa * std::log(9.0 * yplus);
            (t.along == 1 ? Cxvel : Cyvel)[c] = speed;
            int wall = 0;
            for (int f : {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]})
                if (Fflagflow[f] == -1) wall = f;

            run(t.along);
            EXPECT_NEAR(Cap[c] * speed / (1000.0 * ustar * ustar * Fareas[wall]), 1.0, 5e-4);
            EXPECT_EQ(Csource[c], 0.0);  // along the wall: no normal part

            run(5);
            EXPECT_NEAR(Csource[c] / (Cap[c] * Ckinen[c]), 1.0, 2e-4);

            if (sublayer) continue;
            run(6);
            const double nearest = t.face == 2 ? y : std::min(y, Czcenter[c]);
            EXPECT_NEAR(pinned(c) / (ustar * ustar * ustar / (Kappa * nearest)), 1.0, 1e-12);
        }
    }
}

// The velocity equations switch to the log form at y+ 11.626, the k
// equation at 11.63; the two forms nearly meet there, so the test is tight.
TEST_F(SmoothWallLaws, SmoothLawThresholds) {
    struct Case {
        double yplus;
        bool velocityLog, kLog;
    };
    const Case cases[] = {{11.625, false, false}, {11.627, true, false}, {11.64, true, true}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.yplus);
        build(3, 3, 3);
        Fint(15) = 5;
        const int c = cell(1, 1, 0);
        const double y = Ckdist[c], area = Fareas[Csurfb[c]];
        const double ustar = t.yplus / (y * 1e6);
        setK(kOf(ustar));
        Cxvel[c] = 0.1;
        run(1);
        const double st = std::sqrt(300.0 * Ckinen[c]);
        const double expected = t.velocityLog ? 31.62 * st * Kappa * area / std::log(9.0 * t.yplus)
                                              : 31.62 * st * area / t.yplus;
        EXPECT_NEAR(Cap[c] / expected, 1.0, 1e-9);
        run(5);
        const double f = t.kLog ? 2.5 * std::log(9.0 * t.yplus) : t.yplus;
        EXPECT_NEAR(kFactor(c, y) / f, 1.0, 1e-9);
    }
}

// Without turbulence (k = 0) the viscous forms divide by y+ = 0; the walls
// take the laminar shear 0.001 A / y and the k equation the laminar
// production 0.001 |u|^2 / y^2 vol without dissipation.
TEST_F(SmoothWallLaws, ViscousFormsWithoutTurbulenceTakeTheLaminarLimits) {
    struct Case {
        const char* name;
        int law, f397;
    };
    const Case cases[] = {{"smooth", 5, 0}, {"smooth side walls, bed sublayer", 19, 3}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        build(3, 3, 3);
        Fint(15) = t.law;
        Fint(397, 1) = t.f397;
        setK(0.0);
        const int west = cell(0, 1, 1), bed = cell(1, 1, 0);
        Cyvel[west] = 0.5;
        Cxvel[bed] = 0.4;
        run(2);
        EXPECT_NEAR(Cap[west], 0.001 * 0.5 / 1.0, 1e-15);
        run(1);
        EXPECT_NEAR(Cap[bed], 0.001 * 2.0 / 0.25, 1e-15);
        run(5);
        EXPECT_EQ(Cap[west], 0.0);
        EXPECT_NEAR(Csource[west], 0.001 / 1.0 * 0.25 / 1.0 * Cvol[west], 1e-15);
        for (int eq : {1, 2, 3, 5, 6}) {
            run(eq);
            for (int c = 1; c <= NoCells; ++c)
                ASSERT_TRUE(std::isfinite(Cap[c]) && std::isfinite(Csource[c])) << "equation " << eq << " cell " << c;
        }
    }
}

TEST_F(SmoothWallLaws, TransitionalFactorBetweenTheSmoothAndTheRoughLaw) {
    struct Case {
        const char* name;
        double yplus, ksplus, kappa, expected;
    };
    const double at117 = blend(11.7, 10.0);
    const std::vector<Case> cases = {
        {"smooth", 100.0, 2.0, Kappa, std::log(900.0) / Kappa},
        {"ks+ exactly 2.25: blend", 100.0, 2.25, Kappa, blend(100.0, 2.25)},
        {"blend", 100.0, 10.0, Kappa, blend(100.0, 10.0)},
        {"ks+ exactly 90: blend", 100.0, 90.0, Kappa, blend(100.0, 90.0)},
        {"rough: ln(30 y / ks)", 100.0, 200.0, Kappa, std::log(30.0 * 100.0 / 200.0) / Kappa},
        {"kappa of a sediment-laden bed", 100.0, 200.0, Kappa / 1.5, 1.5 * std::log(15.0) / Kappa},
        {"y+ 5: the value at 11.7 scaled", 5.0, 10.0, Kappa, at117 * 5.0 / 11.7},
        {"y+ 11.7", 11.7, 10.0, Kappa, at117},
        {"y+ near 0: the floor", 1e-3, 10.0, Kappa, 0.025},
        {"deep in the roughness: the floor", 20.0, 5000.0, Kappa, 0.025},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_NEAR(transitionalFactor(t.yplus, t.ksplus, t.kappa), t.expected, 1e-12 * t.expected);
    }
    // The bed-slope correction F + 0.25 sigma F^2, sigma within [-0.1, 0.4].
    const double f = blend(100.0, 10.0);
    struct Slope {
        double sigma, expected;
    };
    const Slope slopes[] = {{0.0, f}, {0.2, f + 0.05 * f * f}, {-50.0, f - 0.025 * f * f}, {50.0, f + 0.1 * f * f}};
    for (const Slope& s : slopes) {
        SCOPED_TRACE(s.sigma);
        EXPECT_NEAR(slopedTransitionalFactor(100.0, 10.0, Kappa, s.sigma), s.expected, 1e-12 * s.expected);
    }
    // Below the floor after the correction (a small factor reduced): 0.025.
    EXPECT_EQ(slopedTransitionalFactor(1e-3, 10.0, Kappa, -0.1), 0.025);
}

// F 15 8 on smooth walls (ks+ < 2.25) follows the smooth log law, on rough
// walls (ks+ > 90) the rough law ln(30 y / ks) / kappa: the profile of the
// law gives tau = rho u*^2 and a balanced k on bed, side walls and lid.
TEST_F(SmoothWallLaws, TransitionalLawReachesTheSmoothAndTheRoughLaw) {
    const double ustar = 0.05;
    struct Regime {
        const char* name;
        double ks;  // on every face
        std::function<double(double y)> profile;
    };
    const Regime regimes[] = {
        {"smooth, ks+ 0.05", 1e-6, [=](double y) { return ustar / Kappa * std::log(9.0 * ustar * y * 1e6); }},
        {"rough, ks+ 500", 0.01, [=](double y) { return ustar / Kappa * std::log(30.0 * y / 0.01); }},
    };
    for (const Regime& r : regimes) {
        for (const WallCase& t : WallCases) {
            SCOPED_TRACE(r.name);
            SCOPED_TRACE(t.name);
            build(3, 3, 3);
            Fint(15) = 8;
            setRoughness(r.ks);
            setK(kOf(ustar));
            const int c = cell(t.ix, t.iy, t.iz);
            if (t.lid) Fflagflow[Csurft[c]] = -1;
            const double y = t.face == 0 ? Cidist[c] : t.face == 1 ? Cjdist[c] : Ckdist[c];
            const double speed = r.profile(y);
            (t.along == 1 ? Cxvel : Cyvel)[c] = speed;
            int wall = 0;
            for (int f : {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]})
                if (Fflagflow[f] == -1) wall = f;
            run(t.along);
            EXPECT_NEAR(Cap[c] * speed / (1000.0 * ustar * ustar * Fareas[wall]), 1.0, 1e-4);
            run(5);
            EXPECT_NEAR(Csource[c] / (Cap[c] * Ckinen[c]), 1.0, 2e-4);
        }
    }
}

// The k and velocity equations of F 15 8 take a wall 2000 m away at that
// distance; epsilon at 1000 m.
TEST_F(SmoothWallLaws, TransitionalLawTakesFarWallsUnlimited) {
    build(3, 3, 1, 4000.0, 1.0, 3000.0);  // Cidist 2000, Ckdist 1500
    Fint(15) = 8;
    setRoughness(0.01);
    const double k = 0.003, ustar = ustarOf(k), ksplus = 0.01 * ustar * 1e6;
    const int west = cell(0, 1, 0);
    Cyvel[west] = 1.0;
    auto factor = [&](double y) { return transitionalFactor(ustar * y * 1e6, ksplus, Kappa); };
    run(2);  // west wall and bed; the bed normal has no part of V
    const double r = rOf(k);
    const double expected = r * Fareas[Csurfw[west]] / factor(2000.0) + r * Fareas[Csurfb[west]] / factor(1500.0);
    EXPECT_NEAR(Cap[west] / expected, 1.0, 1e-12);
    run(5);
    const double cap = 1000.0 * C75 * std::sqrt(k) * (factor(2000.0) / 2000.0 + factor(1500.0) / 1500.0) * Cvol[west];
    EXPECT_NEAR(Cap[west] / cap, 1.0, 1e-12);
    run(6);  // both pairs at 1000 m: the side wall's nearest wall is no nearer
    EXPECT_NEAR(pinned(west) / logEpsilon(k, 1000.0), 1.0, 1e-12);
}

// F 15 9: flow into or out of the bed changes the bed factor by at most
// -0.025 F^2 or +0.1 F^2; top and bottom walls are two k contributions.
TEST_F(SmoothWallLaws, BedSlopeCorrection) {
    build(3, 3, 3);
    setRoughness(0.01);
    const double k = 0.003, ustar = ustarOf(k);
    const int c = cell(1, 1, 0);
    const int bottom = Csurfb[c];
    const double y = Ckdist[c], area = Fareas[bottom];
    const double f0 = transitionalFactor(ustar * y * 1e6, 0.01 * ustar * 1e6, Kappa);
    struct Case {
        const char* name;
        int law;
        double un;  // u.n at the bed, m/s
        double factor;
    };
    const Case cases[] = {
        {"F 15 8 ignores the flow into the bed", 8, -1.0, f0},
        {"no flow through the bed", 9, 0.0, f0},
        {"into the bed: sigma -0.1", 9, -1.0, f0 - 0.025 * f0 * f0},
        {"out of the bed: sigma 0.4", 9, 1.0, f0 + 0.1 * f0 * f0},
        {"slightly out: sigma 0.2", 9, 0.2 * ustar, f0 + 0.05 * f0 * f0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fint(15) = t.law;
        Czvel[c] = t.un / Fvecz[bottom];
        run(1);
        EXPECT_NEAR(Cap[c] / (rOf(k) * area / t.factor), 1.0, 1e-12);
        run(5);
        EXPECT_NEAR(kFactor(c, y) / t.factor, 1.0, 1e-12);
    }

    // One layer with a lid: F 15 9 adds top and bottom apart.
    build(3, 3, 1);
    setRoughness(0.01);
    const int both = cell(1, 1, 0);
    Fflagflow[Csurft[both]] = -1;
    Cxvel[both] = 0.5;
    Fint(15) = 8;
    run(5);
    const double one = Cap[both];
    EXPECT_NEAR(kFactor(both, Ckdist[both]) / f0, 1.0, 1e-12);
    Fint(15) = 9;
    run(5);
    EXPECT_NEAR(Cap[both] / (2.0 * one), 1.0, 1e-12);
}

namespace {

struct OptionCase {
    const char* name;
    std::function<void()> setup;
    int ix, iy, iz;
    int equation;
    double expected;  // T (velocities), F (k), the pinned epsilon
    double g = 0.0;   // k: the production factor, 0 for R / F
};

class SmoothSideWallLaw : public WallLawBox {
protected:
    // Runs each case on a fresh 3 x 3 x 3 box with F 15 19; k equation at
    // wall distance yK.
    void runTable(const std::vector<OptionCase>& cases, double yK) {
        for (const OptionCase& t : cases) {
            SCOPED_TRACE(t.name);
            build(3, 3, 3);
            Fint(15) = 19;
            Cxvel[cell(1, 1, 0)] = 1.0;
            Cyvel[cell(0, 1, 1)] = Cyvel[cell(0, 1, 2)] = 0.8;
            if (t.setup) t.setup();
            const int c = cell(t.ix, t.iy, t.iz);
            run(t.equation);
            double got = Cap[c];
            if (t.equation == 6) got = pinned(c);
            if (t.equation == 5) {
                got = kFactor(c, yK);
                const double g = t.g != 0.0 ? t.g : rOf(Ckinen[c]) / t.expected;
                EXPECT_NEAR(kProduction(c, yK) / g, 1.0, 1e-12);
            }
            EXPECT_NEAR(got / t.expected, 1.0, 1e-12);
        }
    }
};

}  // namespace

TEST_F(SmoothSideWallLaw, SmoothSideWallsRoughBedAndTheirOptions) {
    const double k = 0.003, st = std::sqrt(300.0 * k), yplusWest = ustarOf(k) * 1.0 * 1e6;
    // dp / (4 s) = 20000 along the west wall of the middle layer.
    auto pressure = [this] {
        Cpres[cell(0, 2, 1)] = 30000.0;
        Cpres[cell(0, 0, 1)] = -10000.0;
    };
    const double pplus = 3.16228e-5 / (st * st * st) * 20000.0;
    auto sediment = [this](double cs) {
        return [this, cs] {
            Fint(494) = 1;
            Cconc[0][cell(1, 1, 0)] = cs;
        };
    };
    const double bedLog = std::log(30.0 * 0.25 / 0.05);
    std::vector<OptionCase> shear = {
        {"west: smooth log law", nullptr, 0, 1, 1, 2, 31.62 * st * Kappa * 0.5 / std::log(9.0 * yplusWest)},
        {"west, F 273 1", [=] { pressure(); Fint(273, 1) = 1; }, 0, 1, 1, 2,
         31.62 * std::sqrt(300.0 * k + 20000.0) * Kappa * 0.5 / std::log(9.0 * yplusWest)},
        {"west, F 273 4", [=] { pressure(); Fint(273, 1) = 4; }, 0, 1, 1, 2,
         31.62 * st * (0.6 * pplus + 0.4) / (pplus + 1.0) * 0.5 / std::log(9.0 * yplusWest)},
        {"bed: rough with Croughness", nullptr, 1, 1, 0, 1, 31.62 * st * Kappa * 2.0 / bedLog},
        {"lid: rough with F 16", [this] { Fflagflow[Csurft[cell(1, 1, 2)]] = -1; Cxvel[cell(1, 1, 2)] = 1.0; }, 1, 1,
         2, 1, 31.62 * st * Kappa * 2.0 / std::log(30.0 * 0.25 / 0.01)},
        {"lid, F 397 5 with molecular viscosity: the sublayer form", [this] {
             Fflagflow[Csurft[cell(1, 1, 2)]] = -1;
             Fint(397, 1) = 5;
             Cgamma[cell(1, 1, 2)] = 0.001;
         }, 1, 1, 2, 1, 31.62 * st * 2.0 / (ustarOf(k) * 0.25 * 1e6)},
    };
    runTable(shear, 0.0);

    std::vector<OptionCase> bedK = {
        {"bed k: rough", nullptr, 1, 1, 0, 5, 2.5 * bedLog},
        {"bed k, F 494 with sediment", sediment(0.2), 1, 1, 0, 5, 1.5 * 2.5 * bedLog},
        {"bed k, F 494 with a negative concentration", sediment(-0.2), 1, 1, 0, 5, 0.5 * 2.5 * bedLog},
    };
    runTable(bedK, 0.25);

    const double smoothK = 2.5 * std::log(9.0 * yplusWest);
    std::vector<OptionCase> westK = {
        {"west k: smooth", nullptr, 0, 1, 1, 5, smoothK},
        {"west k, F 273 4", [=] { pressure(); Fint(273, 1) = 4; }, 0, 1, 1, 5,
         (pplus + 1.0) / (0.6 * pplus + 0.4) * std::log(9.0 * yplusWest)},
        {"west k, F 273 1", [=] { pressure(); Fint(273, 1) = 1; }, 0, 1, 1, 5, smoothK,
         rOf(k) / smoothK + 20000.0 * 1.0},
    };
    runTable(westK, 1.0);

    // Epsilon in the top layer, where the west wall (1 m) is nearer than the bed.
    auto topPressure = [this] {
        Cpres[cell(0, 2, 2)] = 30000.0;
        Cpres[cell(0, 0, 2)] = -10000.0;
    };
    const double pplusEps = 20000.0 * 3.16228e-5 / (5196.1 * k * std::sqrt(k));
    const double kappaEps = (0.6 * pplusEps + 0.4) / (pplusEps + 1.0);
    auto reversed = [this] {
        Fint(312) = 1;
        Cxvel[cell(0, 1, 2)] = 0.5;
        Cyvel[cell(0, 1, 2)] = 0.0;
        Cxvel[cell(1, 1, 2)] = -0.5;  // the neighbour beyond the cell flows back
    };
    std::vector<OptionCase> epsilon = {
        {"west", nullptr, 0, 1, 2, 6, logEpsilon(k, 1.0)},
        {"west, F 273 4", [=] { topPressure(); Fint(273, 1) = 4; }, 0, 1, 2, 6, logEpsilon(k, 1.0, kappaEps)},
        {"west, F 273 5", [=] { topPressure(); Fint(273, 1) = 5; }, 0, 1, 2, 6, logEpsilon(k, 1.0, kappaEps)},
        {"west, F 312 1, neighbour at 180 degrees", reversed, 0, 1, 2, 6, logEpsilon(k, 2.1)},
        {"west, reversed neighbour without F 312", [=] { reversed(); Fint(312) = 0; }, 0, 1, 2, 6,
         logEpsilon(k, 1.0)},
        {"west, F 312 1, neighbour at 90 degrees", [=] {
             reversed();
             Cxvel[cell(1, 1, 2)] = 0.0;
             Cyvel[cell(1, 1, 2)] = 0.5;
         }, 0, 1, 2, 6, logEpsilon(k, 1.0)},
        {"west near the bed: the bed's distance", nullptr, 0, 1, 1, 6, logEpsilon(k, 0.75)},
        {"bed", nullptr, 1, 1, 0, 6, logEpsilon(k, 0.25)},
        {"bed with sediment, F 494", sediment(0.2), 1, 1, 0, 6, 1.5 * logEpsilon(k, 0.25)},
        {"bed with sediment, no F 494", [this] { Cconc[0][cell(1, 1, 0)] = 0.2; }, 1, 1, 0, 6,
         logEpsilon(k, 0.25)},
    };
    runTable(epsilon, 0.0);
}

// Epsilon of the three laws by turbulence model: no wall value for the
// k-omega forms 14 and 15, the F 24 16 values (with the surface value of
// F 185 1 for F 15 5 and 19, not for 8), the log-law value otherwise, the bed
// times 2.5 c_s + 1 whatever F 494 for F 15 5 and 8.
TEST_F(SmoothWallLaws, EpsilonByTurbulenceModel) {
    const double k = 0.003, k15 = k * std::sqrt(k);
    const double surface = k15 / (2.0 * 0.75 * 0.43);
    struct Case {
        int law, model;
        int ix, iy, iz;
        double expected;  // the pinned value; 0: Cap and Csource left 0
    };
    std::vector<Case> cases;
    for (int law : {5, 8, 9, 19}) {
        for (int model : {14, 15}) {
            cases.push_back({law, model, 1, 1, 0, 0.0});
            cases.push_back({law, model, 0, 1, 1, 0.0});
        }
        cases.push_back({law, 16, 1, 1, 0, 1.5 * k15 / (0.21908 * 0.25)});
        cases.push_back({law, 16, 0, 1, 1, k15 / (0.21908 * 0.75)});  // nearest wall: the bed
        cases.push_back({law, 16, 1, 1, 2, law == 5 || law == 19 ? surface : 0.0});
        cases.push_back({law, 0, 1, 1, 0, (law == 19 ? 1.0 : 1.5) * logEpsilon(k, 0.25)});
        cases.push_back({law, 0, 0, 1, 2, logEpsilon(k, 1.0)});
        cases.push_back({law, 0, 1, 0, 1, logEpsilon(k, 0.5)});
    }
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "F 15 " << t.law << ", F 24 " << t.model << ", cell " << t.ix << t.iy
                                        << t.iz);
        build(3, 3, 3);
        Fint(15) = t.law;
        Fint(24) = t.model;
        Fint(185, 1) = 1;
        Cconc[0][cell(1, 1, 0)] = 0.2;
        const int c = cell(t.ix, t.iy, t.iz);
        run(6);
        if (t.expected == 0.0) {
            EXPECT_EQ(Cap[c], 0.0);
            EXPECT_EQ(Csource[c], 0.0);
        } else {
            EXPECT_NEAR(pinned(c) / t.expected, 1.0, 1e-12);
        }
    }
}

}  // namespace smooth_wall_laws_test
}  // namespace
