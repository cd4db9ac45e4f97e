// Wall laws: the rough log law for a known velocity profile, the pinned-k
// law, the near-wall options, the all-cell branch, the shallow-column pass
// and the entry steps.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <omp.h>
#include <string>
#include <vector>

namespace {
namespace wall_laws_test {

namespace {

constexpr double Kappa = 0.4;
const double C75 = std::pow(0.09, 0.75);
const double D = 1000.0 * C75;

double shearVelocity(double k) { return std::sqrt(0.3 * k); }
double rFactor(double k) { return 31.62 * std::sqrt(300.0 * k); }
double yplusOf(double k, double y) { return shearVelocity(k) * y * 1e6; }
// Near-wall epsilon of the log law for k and wall distance y.
double logEpsilon(double k, double y, double kappa = Kappa) { return C75 * k * std::sqrt(k) / (kappa * y); }

class WallLaws : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        Karman = 0.4;
    }

    // dx 2, dy 1, dz 0.5 by default: Cidist 1, Cjdist 0.5, Ckdist 0.25,
    // volume 1; bed and lid faces 2 m2, east and west 0.5 m2, south and north 1 m2.
    void build(int nx, int ny, int nz, double dx = 2.0, double dy = 1.0, double dz = 0.5) {
        resetCaseState();
        spec_.nx1 = nx;
        spec_.ny = ny;
        spec_.nz = nz;
        spec_.dx = dx;
        spec_.dy = dy;
        spec_.dz = dz;
        buildBoxGrid(spec_);
        fill(0.0, 0.0, 0.0, 0.003, 0.05);
        Freal(16) = 0.01;
    }
    int cell(int ix, int iy, int iz) const { return boxCell(spec_, ix, iy, iz); }

    void fill(double u, double v, double w, double k, double ks) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
            Czvel[c] = w;
            Ckinen[c] = k;
            Cepsilon[c] = 1e-4;
            Croughness[c] = ks;
            Cgamma[c] = Cgammaz[c] = 1.0;
            Cpres[c] = 0.0;
        }
    }
    void preset(double cap, double source) {
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = cap;
            Csource[c] = source;
        }
    }
    // Runs the wall law of `equation` over the whole grid from a zero start.
    void run(int equation, double cap = 0.0, double source = 0.0) {
        Equation = equation;
        preset(cap, source);
        wallLaws(1, NoCells);
    }
    double pinned(int c) const { return Csource[c] / Cap[c]; }
    // The wall-law factor F and the production factor G of a k wall term.
    double kFactor(int c, double y) const { return Cap[c] * y / (D * std::sqrt(Ckinen[c]) * Cvol[c]); }
    double kProduction(int c, double y) const {
        const double u2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c];
        return Csource[c] * y / (u2 * Cvol[c]);
    }

    BoxGridShape spec_;
};

// ------------------------------------------------------------- physics

TEST_F(WallLaws, RoughLogLawProfileGivesItsShearKAndEpsilon) {
    build(3, 3, 3);
    const double ustar = 0.05, ks = 0.01, k = ustar * ustar / 0.3;
    Freal(16) = ks;
    struct Case {
        const char* name;
        int ix, iy, iz;
        int along;  // equation of the velocity along the wall
        int face;   // 0 east/west (Cidist), 1 south/north (Cjdist), 2 bed or lid (Ckdist)
        bool lid;
    };
    const Case cases[] = {
        {"bed", 1, 1, 0, 1, 2, false},   {"bed, flow along y", 1, 1, 0, 2, 2, false},
        {"west wall", 0, 1, 1, 2, 0, false}, {"east wall", 2, 1, 1, 2, 0, false},
        {"south wall", 1, 0, 1, 1, 1, false}, {"north wall", 1, 2, 1, 1, 1, false},
        {"lid", 1, 1, 2, 1, 2, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        build(3, 3, 3);
        Freal(16) = ks;
        const int c = cell(t.ix, t.iy, t.iz);
        const double y = t.face == 0 ? Cidist[c] : t.face == 1 ? Cjdist[c] : Ckdist[c];
        const int faces[6] = {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]};
        if (t.lid) Fflagflow[Csurft[c]] = -1;
        int wall = 0;
        for (int f : faces)
            if (Fflagflow[f] == -1) wall = f;
        for (int m = 1; m <= NoCells; ++m) {
            Croughness[m] = ks;
            Ckinen[m] = k;
        }
        const double speed = ustar / Kappa * std::log(30.0 * y / ks);
        (t.along == 1 ? Cxvel : Cyvel)[c] = speed;

        run(t.along);
        // Wall shear times the speed is 1000 u*^2 A (tau = rho u*^2).
        EXPECT_NEAR(Cap[c] * speed / (1000.0 * ustar * ustar * Fareas[wall]), 1.0, 1e-4);
        EXPECT_EQ(Csource[c], 0.0);  // along the wall: no normal correction

        run(5);  // production equals dissipation in the log layer
        EXPECT_NEAR(Csource[c] / (Cap[c] * k), 1.0, 2e-4);

        // Epsilon of the log law at the distance of the centre to the
        // nearest wall: for the west and east wall cells (wall 1 m away) the
        // bed, 0.75 m below.
        run(6);
        const double nearest = t.face == 2 ? y : std::min(y, Czcenter[c] - Czcenter[cell(t.ix, t.iy, 0)] + Ckdist[c]);
        EXPECT_NEAR(pinned(c) / (ustar * ustar * ustar / (Kappa * nearest)), 1.0, 1e-12);
    }
}

// A side-wall cell takes the length scale of the nearest wall: low in a wide
// column the bed, higher up the side wall. A corner cell takes the nearer of
// its walls for both pairs.
TEST_F(WallLaws, SideWallEpsilonTakesTheNearestWall) {
    build(3, 3, 4, 2.0, 1.0, 0.5);  // side distances 1 (west) and 0.5 (south); layers 0.5 thick
    const double k = 0.003;
    struct Case {
        const char* name;
        int ix, iy, iz;
        double distance;
    };
    const Case cases[] = {
        {"west, above the bed", 0, 1, 1, 0.75}, {"west, higher than the wall distance", 0, 1, 3, 1.0},
        {"south, above the bed", 1, 0, 1, 0.5}, {"west corner on the bed", 0, 1, 0, 0.25},
        {"south corner on the bed", 1, 0, 0, 0.25},
    };
    run(6);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_NEAR(pinned(cell(t.ix, t.iy, t.iz)) / logEpsilon(k, t.distance), 1.0, 1e-12);
    }
    // The side-wall shear and the k terms keep the distance to their own wall.
    const int c = cell(0, 1, 1);
    Cyvel[c] = 0.5;
    run(2);
    EXPECT_NEAR(Cap[c], 31.62 * std::sqrt(300.0 * k) * Kappa * Fareas[Csurfw[c]] / std::log(30.0 * 1.0 / 0.01), 1e-9);
    run(5);
    EXPECT_NEAR(kFactor(c, 1.0), 2.5 * std::log(30.0 * 1.0 / 0.01), 1e-9);
}

TEST_F(WallLaws, VelocityIntoTheWallGetsItsShearBack) {
    build(3, 3, 3);
    const int bed = cell(1, 1, 0), west = cell(0, 1, 1);
    Czvel[bed] = -0.2;
    Cxvel[west] = -0.3;
    Czvel[west] = 0.4;  // vertical motion beside a side wall is tangential
    run(3);
    EXPECT_GT(Cap[bed], 0.0);
    EXPECT_DOUBLE_EQ(Csource[bed], Cap[bed] * -0.2);
    EXPECT_EQ(Csource[west], 0.0);
    run(1);
    EXPECT_DOUBLE_EQ(Csource[west], Cap[west] * -0.3);
    EXPECT_EQ(Csource[bed], 0.0);
}

TEST_F(WallLaws, PinnedKFollowsTheVelocityAndAveragesThePairs) {
    build(3, 3, 3);
    const double ustar = 0.04, ks = 0.02;
    Fint(15) = 11;
    Freal(16) = ks;
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = ks;
    // A side wall with its log-law speed: k = u*^2 / 0.3.
    const int side = cell(0, 1, 1);
    Cyvel[side] = ustar / Kappa * std::log(30.0 * Cidist[side] / ks);
    // Bed and west wall together: the mean of both pinned values; the bed
    // factor has no 2.5.
    const int corner = cell(0, 1, 0);
    const double speed = 0.7;
    Cxvel[corner] = speed;
    run(5, 3.0, 4.0);
    EXPECT_NEAR(pinned(side) / (ustar * ustar / 0.3), 1.0, 1e-5);
    const double fSide = 2.5 * std::log(30.0 * Cidist[corner] / ks);
    const double fBed = std::log(30.0 * Ckdist[corner] / ks);
    const double expected = 0.5 * (std::pow(speed / fSide, 2) + std::pow(speed / fBed, 2)) / 0.3;
    EXPECT_NEAR(pinned(corner) / expected, 1.0, 1e-5);
    EXPECT_EQ(Cap[corner], 2e20);
    // A cell without walls keeps what the caller assembled.
    EXPECT_EQ(Cap[cell(1, 1, 1)], 3.0);
    EXPECT_EQ(Csource[cell(1, 1, 1)], 4.0);

    // No turbulence in the sublayer form: k fixed at u*^2 / 0.3 with
    // u*^2 = nu |u| / y (instead of a division by y+ = 0).
    Fint(397, 2) = 3;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.0;
    run(5);
    EXPECT_NEAR(pinned(side) / (1e-6 * std::fabs(Cyvel[side]) / Cidist[side] / 0.3), 1.0, 1e-5);
    EXPECT_TRUE(std::isfinite(Csource[side]));
}

// ------------------------------------------------------------- structure

TEST_F(WallLaws, OppositeWallsGiveTwoShearsButOnePairTerm) {
    build(1, 3, 3, 0.5);  // one cell wide: east and west faces both walls, 0.25 m away
    const int c = cell(0, 1, 1);
    const double k = 0.003;
    Cyvel[c] = 0.5;
    run(2);
    const double y = Cidist[c];
    const double one = 31.62 * std::sqrt(300.0 * k) * Kappa * Fareas[Csurfe[c]] / std::log(30.0 * y / 0.01);
    EXPECT_NEAR(Cap[c], 2.0 * one, 1e-12 * one);
    run(5);
    EXPECT_NEAR(kFactor(c, y), 2.5 * std::log(30.0 * y / 0.01), 1e-9);
    run(6);
    EXPECT_EQ(Cap[c], 1e30);
    EXPECT_NEAR(pinned(c) / logEpsilon(k, y), 1.0, 1e-12);

    // Three wall pairs (west, south, bed), the side walls nearer than the
    // bed: the mean of the three values.
    build(3, 3, 3, 0.2, 0.4, 2.0);
    const int corner = cell(0, 0, 0);
    run(6);
    const double mean = (logEpsilon(0.003, Cidist[corner]) + logEpsilon(0.003, Cjdist[corner]) +
                         logEpsilon(0.003, Ckdist[corner])) / 3.0;
    EXPECT_NEAR(pinned(corner) / mean, 1.0, 1e-12);
}

// A corner bed cell whose side distances were never computed: the side walls
// add nothing (no infinite or undefined coefficient), the bed wall its own
// terms, in every equation and with the viscous-sublayer options too.
TEST_F(WallLaws, CornerCellWithoutSideDistancesKeepsTheBedTermsOnly) {
    struct Variant {
        const char* name;
        int nearWall;  // first and second F 397 value
        int law;       // F 15
    };
    const Variant variants[] = {{"rough law", 0, 0}, {"sublayer", 3, 0}, {"pinned k", 0, 11}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        build(3, 3, 3);
        Fint(15) = v.law;
        Fint(397, 1) = Fint(397, 2) = v.nearWall;
        const int corner = cell(0, 0, 0), inner = cell(1, 1, 0);  // inner: bed wall only
        Cxvel[corner] = Cxvel[inner] = 0.4;
        Cidist[corner] = Cjdist[corner] = 0.0;
        for (int equation : {1, 2, 3, 5, 6}) {
            SCOPED_TRACE(equation);
            run(equation);
            const double cap = Cap[corner], source = Csource[corner];
            EXPECT_TRUE(std::isfinite(cap) && std::isfinite(source)) << cap << " " << source;
            // The bed terms alone: those of a cell with the bed as its only wall
            // (same size, velocity and k); the bed face normal carries no
            // part of U or V into the source.
            if (equation == 2 || equation == 3) continue;  // only the bed normal's share differs
            if (equation == 6) {
                EXPECT_NEAR(pinned(corner) / pinned(inner), 1.0, 1e-12);
            } else {
                EXPECT_NEAR(cap / Cap[inner], 1.0, 1e-12);
                EXPECT_NEAR(source, Csource[inner], 1e-12 * std::fabs(Csource[inner]) + 1e-300);
            }
        }
    }
}

TEST_F(WallLaws, LawWithoutFormulaClearsWallCellsOnly) {
    build(3, 3, 3);
    Fint(15) = 3;
    for (int eq : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(eq);
        run(eq, 7.0, 8.0);
        for (int c = 1; c <= NoCells; ++c) {
            const bool wall = c != cell(1, 1, 1) && c != cell(1, 1, 2);
            EXPECT_EQ(Cap[c], wall ? 0.0 : 7.0);
            EXPECT_EQ(Csource[c], wall ? 0.0 : 8.0);
        }
    }
}

TEST_F(WallLaws, EpsilonWithoutWallValueForKOmegaForms) {
    build(3, 3, 3);
    for (int model : {14, 15}) {
        Fint(24) = model;
        run(6, 5.0, 6.0);
        EXPECT_EQ(Cap[cell(0, 0, 0)], 0.0);
        EXPECT_EQ(Csource[cell(1, 1, 0)], 0.0);
        EXPECT_EQ(Cap[cell(1, 1, 1)], 5.0);
    }
}

TEST_F(WallLaws, WallDistanceAboveAThousandMetres) {
    build(3, 3, 1, 4000.0, 1.0, 0.5);  // Cidist 2000
    const int west = cell(0, 1, 0);
    Cyvel[west] = 1.0;
    Fint(15) = 3;  // the bed adds nothing: compare the west wall alone
    run(2);
    EXPECT_EQ(Cap[west], 0.0);
    Fint(15) = 0;
    run(2);
    const int bed = Csurfb[west], side = Csurfw[west];
    const double st = std::sqrt(300.0 * 0.003);
    const double bedT = 31.62 * st * Fareas[bed] / (std::log(30.0 * 0.25 / 0.05) / Kappa);
    const double sideT = 31.62 * st * Kappa * Fareas[side] / std::log(30.0 * 1000.0 / 0.01);
    EXPECT_NEAR(Cap[west], bedT + sideT, 1e-12 * (bedT + sideT));
}

// ------------------------------------------------------------- options

struct OptionCase {
    const char* name;
    std::function<void()> setup;
    int ix, iy, iz;
    int equation;
    double expected;  // T (velocities), F (k), the pinned epsilon (epsilon)
    double g = 0.0;   // k: the production factor G, 0 for R / F
    double tolerance = 1e-12;
};

class WallLawOptions : public WallLaws {
protected:
    void runTable(const std::vector<OptionCase>& cases) {
        for (const OptionCase& t : cases) {
            SCOPED_TRACE(t.name);
            build(3, 3, 3);
            Cxvel[cell(1, 1, 0)] = 1.0;
            if (t.setup) t.setup();
            const int c = cell(t.ix, t.iy, t.iz);
            run(t.equation);
            double got = Cap[c];
            if (t.equation == 6) got = pinned(c);
            if (t.equation == 5) {
                const double y = yOf_;
                got = kFactor(c, y);
                const double g = t.g != 0.0 ? t.g : rFactor(Ckinen[c]) / t.expected;
                EXPECT_NEAR(kProduction(c, y) / g, 1.0, t.tolerance);
            }
            EXPECT_NEAR(got / t.expected, 1.0, t.tolerance);
        }
    }
    double yOf_ = 0.25;
};

TEST_F(WallLawOptions, BedShearOfTheVelocityEquations) {
    const double k = 0.003, st = std::sqrt(300.0 * k), A = 2.0, y = 0.25;
    const double rough = 31.62 * st * A / (std::log(30.0 * y / 0.05) / Kappa);
    auto opt = [](int a, double c) {
        return [=] {
            Fint(397, 1) = a;
            Freal(397, 3) = c;
        };
    };
    auto roughness = [this](double ks) {
        for (int c = 1; c <= NoCells; ++c) Croughness[c] = ks;
    };
    auto kin = [](double v) {
        return [=] {
            for (int c = 1; c <= NoCells; ++c) Ckinen[c] = v;
        };
    };
    std::vector<OptionCase> cases = {
        {"log law", nullptr, 1, 1, 0, 1, rough},
        {"sublayer: laminar shear", [=] { opt(3, 0.1)(); kin(3e-9)(); }, 1, 1, 0, 1, 0.001 * A / y, 0, 1e-4},
        {"sublayer, k 0: laminar limit", [=] { opt(3, 0.1)(); kin(0.0)(); }, 1, 1, 0, 1, 0.001 * A / y},
        {"sublayer option above 11.63", opt(3, 0.1), 1, 1, 0, 1, rough},
        {"option 4 inside the roughness", [=] { opt(4, 0.5)(); roughness(1.0); }, 1, 1, 0, 1,
         31.62 * st * A / (0.5 * std::log(15.0))},
        {"option 4 above it", opt(4, 0.5), 1, 1, 0, 1, rough},
        {"option 6 deep in the roughness", [=] { opt(6, 0.1)(); roughness(12.5); }, 1, 1, 0, 1,
         31.62 * st * A / (11.5 * 0.02 + 1.0)},
        {"F 494 with sediment", [this] { Fint(494) = 1; Cconc[0][cell(1, 1, 0)] = 0.2; }, 1, 1, 0, 1, rough / 1.5},
        {"F 494 without sediment", [] { Fint(494) = 1; }, 1, 1, 0, 1, rough},
        {"sediment without F 494", [this] { Cconc[0][cell(1, 1, 0)] = 0.2; }, 1, 1, 0, 1, rough},
    };
    runTable(cases);

    // The extra drag of option 1 needs a bed cell that is also the top cell.
    build(3, 3, 1);
    Fint(397, 1) = 1;
    Freal(397, 3) = 10.0;  // y 0.25 < 10 ks
    run(1);
    const int c = cell(1, 1, 0);
    EXPECT_NEAR(Cap[c], rough + 1e7 * A * y * std::min(1.0, 0.05 / (100.0 * y)), 1e-9 * Cap[c]);
    Freal(397, 3) = 1.0;  // y 0.25 > 0.05: no drag
    run(1);
    EXPECT_NEAR(Cap[c], rough, 1e-12 * rough);
}

TEST_F(WallLawOptions, LidAndSideWallShear) {
    const double k = 0.003, st = std::sqrt(300.0 * k);
    const double lidRough = 31.62 * st * Kappa * 2.0 / std::log(30.0 * 0.25 / 0.01);
    const double westRough = 31.62 * st * Kappa * 0.5 / std::log(30.0 * 1.0 / 0.01);
    auto lid = [this] { Fflagflow[Csurft[cell(1, 1, 2)]] = -1; };
    auto pressure = [this] {
        Cpres[cell(0, 2, 1)] = 30000.0;
        Cpres[cell(0, 0, 1)] = -10000.0;  // dp / (4 s) = 20000 along the west wall
    };
    const double pplus = 3.16228e-5 / (st * st * st) * 20000.0;
    const double kappa4 = (0.6 * pplus + 0.4) / (pplus + 1.0);
    std::vector<OptionCase> cases = {
        {"lid, option 5, molecular viscosity", [=] { lid(); Fint(397, 1) = 5; Cgamma[cell(1, 1, 2)] = 0.001; },
         1, 1, 2, 1, 0.001 * 2.0 / 0.25},
        {"lid, option 5, Cgamma 0.0011: rough", [=] { lid(); Fint(397, 1) = 5; Cgamma[cell(1, 1, 2)] = 0.0011; },
         1, 1, 2, 1, lidRough},
        {"lid, log law", lid, 1, 1, 2, 1, lidRough},
        {"west, log law", nullptr, 0, 1, 1, 2, westRough},
        {"west, F 273 1", [=] { pressure(); Fint(273, 1) = 1; }, 0, 1, 1, 2,
         31.62 * std::sqrt(300.0 * k + 20000.0) * Kappa * 0.5 / std::log(3000.0)},
        {"west, F 273 4", [=] { pressure(); Fint(273, 1) = 4; }, 0, 1, 1, 2,
         31.62 * st * kappa4 * 0.5 / std::log(3000.0)},
        {"west, sublayer", [] {
             Fint(397, 1) = 3;
             for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 1e-10;
         }, 0, 1, 1, 2, 0.001 * 0.5 / 1.0, 0, 1e-4},
    };
    runTable(cases);
}

TEST_F(WallLawOptions, KWallTerms) {
    const double dp = 20000.0;  // dp / (4 s) along the west wall
    auto pressure = [this] {
        Cpres[cell(0, 2, 1)] = 30000.0;
        Cpres[cell(0, 0, 1)] = -10000.0;
    };
    auto second = [](int v, double d) {
        return [=] {
            Fint(397, 2) = v;
            Freal(397, 4) = d;
        };
    };
    auto roughness = [this](double ks) {
        for (int c = 1; c <= NoCells; ++c) Croughness[c] = ks;
    };
    auto kin = [](double v) {
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = v;
    };
    const double st = std::sqrt(300.0 * 0.003), pplus = 3.16228e-5 / (st * st * st) * dp;
    const double bedLog = 2.5 * std::log(150.0);
    std::vector<OptionCase> bed = {
        {"log law", nullptr, 1, 1, 0, 5, bedLog},
        {"sublayer 3", [=] { second(3, 0.1)(); kin(3e-9); }, 1, 1, 0, 5, 7.5, 0, 1e-9},
        {"sublayer 5", [=] { second(5, 0.1)(); kin(3e-9); }, 1, 1, 0, 5, 7.5, 0, 1e-9},
        {"option 6", [=] { second(6, 0.1)(); roughness(12.5); }, 1, 1, 0, 5, 1.23},
        {"option 2: Strickler from the depth",
         [=] { second(2, 1.0)(); roughness(0.5); Bdepth[Cbedcell[cell(1, 1, 0)]] = 2.0; }, 1, 1, 0, 5,
         50.0 * std::pow(2.0, 0.16666667) * 0.31927},
        {"option 2 above the height ratio", [=] { second(2, 1.0)(); roughness(0.1); }, 1, 1, 0, 5,
         2.5 * std::log(75.0)},
        {"F 494 with sediment", [this] { Fint(494) = 1; Cconc[0][cell(1, 1, 0)] = 0.2; }, 1, 1, 0, 5, 1.5 * bedLog},
    };
    runTable(bed);

    // Sublayer with k = 0: no dissipation term, laminar production.
    build(3, 3, 3);
    Fint(397, 2) = 3;
    kin(0.0);
    const int c = cell(1, 1, 0);
    Cxvel[c] = 1.0;
    run(5);
    EXPECT_EQ(Cap[c], 0.0);
    EXPECT_NEAR(Csource[c], 0.001 / 0.25 * 1.0 / 0.25 * Cvol[c], 1e-15);

    // Option 1 at a lid (no cell above): Strickler from the cell height.
    std::vector<OptionCase> lid = {
        {"option 1 at a lid", [=] {
             second(1, 1.0)();
             roughness(0.5);
             Fflagflow[Csurft[cell(1, 1, 2)]] = -1;
             Cxvel[cell(1, 1, 2)] = 1.0;
         }, 1, 1, 2, 5, 50.0 * std::pow(0.5, 0.16666667) * 0.31927},
    };
    runTable(lid);

    yOf_ = 1.0;  // the west wall
    auto westFlow = [this] { Cyvel[cell(0, 1, 1)] = 0.8; };
    std::vector<OptionCase> west = {
        {"west, log law", westFlow, 0, 1, 1, 5, 2.5 * std::log(3000.0)},
        {"west, F 273 4", [=] { westFlow(); pressure(); Fint(273, 1) = 4; }, 0, 1, 1, 5,
         (pplus + 1.0) / (0.6 * pplus + 0.4) * std::log(3000.0)},
        {"west, F 273 1", [=] { westFlow(); pressure(); Fint(273, 1) = 1; }, 0, 1, 1, 5, 2.5 * std::log(3000.0),
         rFactor(0.003) / (2.5 * std::log(3000.0)) + dp * 1.0},
        {"west, sublayer", [=] { westFlow(); second(3, 0.1)(); kin(1e-10); }, 0, 1, 1, 5,
         yplusOf(1e-10, 1.0), 0, 1e-9},
    };
    runTable(west);
}

TEST_F(WallLawOptions, EpsilonWallValues) {
    const double k = 0.003;
    // West cases in the top layer, where the wall (1 m) is nearer than the bed.
    auto pressure = [this] {
        Cpres[cell(0, 2, 2)] = 30000.0;
        Cpres[cell(0, 0, 2)] = -10000.0;
    };
    const double pplus = 20000.0 * 3.16228e-5 / (5196.1 * k * std::sqrt(k));
    const double kappa4 = (0.6 * pplus + 0.4) / (pplus + 1.0);
    const double k15 = k * std::sqrt(k);
    auto sediment = [this] { Cconc[0][cell(1, 1, 0)] = 0.2; };
    std::vector<OptionCase> cases = {
        {"bed", nullptr, 1, 1, 0, 6, logEpsilon(k, 0.25)},
        {"bed, F 494 with sediment", [=] { sediment(); Fint(494) = 1; }, 1, 1, 0, 6, 1.5 * logEpsilon(k, 0.25)},
        {"bed, sediment without F 494", sediment, 1, 1, 0, 6, logEpsilon(k, 0.25)},
        {"bed, k-omega", [=] { sediment(); Fint(24) = 16; }, 1, 1, 0, 6, 1.5 * k15 / (0.21908 * 0.25)},
        {"west, k-omega", [] { Fint(24) = 16; }, 0, 1, 2, 6, k15 / 0.21908},
        {"west, F 273 2 against the pressure", [=] {
             pressure();
             Fint(273, 1) = 2;
             Freal(273, 2) = 1e-4;
             Cyvel[cell(0, 1, 2)] = 0.5;
         }, 0, 1, 2, 6, logEpsilon(k, 1.0, Kappa / (1.0 + 40000.0 * 300.0 * k * 1e-4))},
        {"west, F 273 2 with the pressure", [=] {
             pressure();
             Fint(273, 1) = 2;
             Freal(273, 2) = 1e-4;
             Cyvel[cell(0, 1, 2)] = -0.5;
         }, 0, 1, 2, 6, logEpsilon(k, 1.0)},
        {"west, F 273 4", [=] { pressure(); Fint(273, 1) = 4; }, 0, 1, 2, 6, logEpsilon(k, 1.0, kappa4)},
        {"west, F 273 5", [=] { pressure(); Fint(273, 1) = 5; }, 0, 1, 2, 6, logEpsilon(k, 1.0, kappa4)},
        {"south, F 409 raises y", [] { Fint(409, 1) = 1; Freal(409, 2) = 0.8; }, 1, 0, 1, 6, logEpsilon(k, 0.8)},
        {"south, F 409 below y", [] { Fint(409, 1) = 1; Freal(409, 2) = 0.3; }, 1, 0, 1, 6, logEpsilon(k, 0.5)},
        // The bed is nearer than the south wall: both pairs at its distance.
        {"south and bed", nullptr, 1, 0, 0, 6, logEpsilon(k, 0.25)},
        {"south and bed, F 546", [] { Fint(546) = 1; }, 1, 0, 0, 6, 2.0 * logEpsilon(k, 0.25)},
        {"surface, F 185 1", [] { Fint(185, 1) = 1; }, 1, 1, 2, 6, k15 / (2.0 * 0.75 * 0.43)},
        {"surface, F 185 1, k-omega", [] { Fint(185, 1) = 1; Fint(24) = 16; }, 1, 1, 2, 6,
         k15 / (2.0 * 0.75 * 0.43)},
        {"surface, F 185 3", [this] {
             Fint(185, 1) = 3;
             const double kk[3] = {0.0015, 0.002, 0.003}, g[3] = {3.0, 2.0, 1.0};
             for (int z = 0; z < 3; ++z) {
                 Ckinen[cell(1, 1, z)] = kk[z];
                 Cgammaz[cell(1, 1, z)] = g[z];
             }
         }, 1, 1, 2, 6, 0.5 * (0.001 * 3.0 - 0.0005 * 5.0)},
    };
    runTable(cases);

    // F 185 3 with a falling gradient: fixed at 0.
    build(3, 3, 3);
    Fint(185, 1) = 3;
    Ckinen[cell(1, 1, 2)] = 0.001;
    run(6, 1.0, 2.0);
    EXPECT_EQ(Cap[cell(1, 1, 2)], 1.0 + 1e30);
    EXPECT_EQ(Csource[cell(1, 1, 2)], 2.0);
}

// ------------------------------------------------------- whole-range forms

TEST_F(WallLaws, AllCellBranchOfTurbulenceModelThree) {
    build(3, 3, 3);
    Fint(24) = 3;
    const double k = 0.003, y = 0.5 * std::sqrt(2.0);  // half the horizontal cell size
    const double f = 2.5 * std::log(30.0 * y / 0.01);
    for (double speed : {1.0, 2.0}) {
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = speed;
        run(5, 9.0, 9.0);
        for (int c : {cell(1, 1, 1), cell(0, 0, 0)}) {
            EXPECT_NEAR(Cap[c] / (D * std::sqrt(k) * f / y), 1.0, 1e-12);
            // The fourth power of the speed.
            EXPECT_NEAR(Csource[c] / (rFactor(k) / f * std::pow(speed, 4) / y), 1.0, 1e-12);
        }
    }
    run(6, 9.0, 9.0);
    EXPECT_EQ(Cap[cell(1, 1, 1)], 1e30);
    EXPECT_NEAR(pinned(cell(1, 1, 1)) / logEpsilon(k, y), 1.0, 1e-12);

    // The velocity equations take the normal path.
    run(1, 9.0, 9.0);
    EXPECT_EQ(Cap[cell(1, 1, 1)], 9.0);
    EXPECT_GT(Cap[cell(1, 1, 0)], 0.0);
    EXPECT_LT(Cap[cell(1, 1, 0)], 9.0);
}

TEST_F(WallLaws, ShallowColumnPass) {
    build(3, 3, 2);  // depth 1, half depth 0.5
    Fint(92) = 1;
    const int bed = cell(1, 1, 0), top = cell(1, 1, 1);
    const double k = 0.003, st = std::sqrt(300.0 * k), ks = 0.05;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    auto shear = [&](double y) { return 31.62 * st * Kappa * 2.0 / std::log(30.0 * y / ks); };

    Freal(86) = 0.5;  // half depth not below F 86: no pass, cells not reset
    Equation = 1;
    preset(5.0, 0.0);
    wallLaws(bed, bed);
    EXPECT_NEAR(Cap[bed], shear(0.25), 1e-12);
    EXPECT_EQ(Cap[top], 5.0);

    Freal(86) = 0.6;  // range = the bed cell; the pass reaches the whole column
    preset(5.0, 0.0);
    wallLaws(bed, bed);
    EXPECT_NEAR(Cap[bed], 2.0 * shear(0.25), 1e-12);
    EXPECT_NEAR(Cap[top], 5.0 + shear(0.75), 1e-12);
    Equation = 6;
    preset(0.0, 0.0);
    wallLaws(bed, top);
    EXPECT_EQ(Cap[top], 1e30);
    EXPECT_NEAR(pinned(top) / logEpsilon(k, 0.75), 1.0, 1e-12);
    EXPECT_NEAR(pinned(bed) / logEpsilon(k, 0.25), 1.0, 1e-12);

    // The column pass does not limit the height to 1000 m.
    build(3, 3, 1, 2.0, 1.0, 3000.0);  // Ckdist 1500
    Fint(92) = 1;
    Freal(86) = 2000.0;
    const int deep = cell(1, 1, 0);
    Equation = 1;
    preset(0.0, 0.0);
    wallLaws(deep, deep);
    EXPECT_NEAR(Cap[deep], shear(1000.0) + shear(1500.0), 1e-12);
}

// ------------------------------------------------------------- entry

TEST_F(WallLaws, EntryRaisesRoughnessAndSetsKarman) {
    build(3, 3, 2);
    struct Case {
        double f16;
        int f305;
        double f16After;
        double karmanAfter;
    };
    const Case cases[] = {
        {-2.0, 0, 1e-6, 0.4}, {5e-7, 0, 1e-6, 0.4}, {0.03, 0, 0.03, 0.4}, {-2.0, 1, -2.0, 0.3}, {-2.0, 2, -2.0, 0.3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.f16);
        SCOPED_TRACE(t.f305);
        Freal(16) = t.f16;
        Fint(305) = t.f305;
        Karman = 0.3;
        run(1, 4.0, 4.0);
        EXPECT_EQ(Freal(16), t.f16After);
        EXPECT_EQ(Karman, t.karmanAfter);
    }
    Fint(305) = 1;
    Freal(16) = -2.0;
    prepareWallLaws();
    EXPECT_EQ(Freal(16), -2.0);
}

TEST_F(WallLaws, ChunksOnThreadsMatchTheSerialCall) {
    build(3, 4, 3);
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.3 + 0.01 * c;
        Cyvel[c] = -0.2 + 0.005 * c;
        Czvel[c] = 0.01 * (c % 3) - 0.01;
        Ckinen[c] = 0.001 + 1e-4 * c;
    }
    Fint(397, 1) = 6;
    Fint(185, 1) = 1;
    for (int eq : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(eq);
        Freal(16) = -2.0;
        run(eq, 1.0, 2.0);
        const std::vector<double> cap(Cap, Cap + NoCells + 1), src(Csource, Csource + NoCells + 1);
        // Launchers prepare once; the threads only read.
        Freal(16) = -2.0;
        prepareWallLaws();
        Freal(16) = -2.0;  // a launcher that forgot: threads still use the raised value
        preset(1.0, 2.0);
        const int columns = 3 * 4;
        int team = 1;
#pragma omp parallel num_threads(3)
        {
#pragma omp single
            team = omp_get_num_threads();
#pragma omp for schedule(static)
            for (int col = 0; col < columns; ++col) wallLaws(col * 3 + 1, col * 3 + 3);
        }
        if (team > 1) {
            EXPECT_EQ(Freal(16), -2.0);
        }
        EXPECT_EQ(std::memcmp(cap.data(), Cap, cap.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(src.data(), Csource, src.size() * sizeof(double)), 0);
    }
}

}  // namespace

}  // namespace wall_laws_test
}  // namespace
