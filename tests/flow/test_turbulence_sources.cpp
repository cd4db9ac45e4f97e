// Turbulence sources: production from the velocity gradient, the sinks of
// the k-epsilon, RNG and k-omega forms, the buoyancy options and the coupled
// form.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/eddy_viscosity.h"
#include "core/flow/stratification.h"
#include "core/flow/turbulence_sources.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace turbulence_sources_test {

namespace {

constexpr double Gamma = 2.5, K = 0.01, Eps = 0.002;
constexpr double R = Eps / K;  // epsilon / k

class TurbulenceSources : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
    }
    // 3 x 3 columns of 5 cells, dx 2, dy 1, dz 0.5: volume 1. The centre
    // column's cells 1 to 3 have six neighbours and no wall.
    void build() {
        spec_.nx1 = 3;
        spec_.ny = 3;
        spec_.nz = 5;
        spec_.dx = 2.0;
        spec_.dy = 1.0;
        spec_.dz = 0.5;
        buildBoxGrid(spec_);
        for (int c = 1; c <= NoCells; ++c) {
            Cgamma[c] = Gamma;
            Ckinen[c] = K;
            Cepsilon[c] = Eps;
        }
    }
    int cell(int ix, int iy, int iz) const { return boxCell(spec_, ix, iy, iz); }
    std::vector<int> interior() const { return {cell(1, 1, 1), cell(1, 1, 2), cell(1, 1, 3)}; }

    // U = a z: a simple shear with production Cgamma a^2 Cvol.
    void shear(double a) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = a * Czcenter[c];
            Cyvel[c] = Czvel[c] = 0.0;
        }
    }
    void preset(double cap, double source) {
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = cap;
            Csource[c] = source;
        }
    }
    void run(int equation, double cap = 7.0, double source = 7.0) {
        Equation = equation;
        preset(cap, source);
        turbulenceSources(1, NoCells);
    }

    BoxGridShape spec_;
};

TEST_F(TurbulenceSources, ProductionOfSimpleFlows) {
    build();
    const double a = 0.8;
    struct Flow {
        const char* name;
        std::function<void(int)> set;  // velocities of cell c
        double strain;                 // production / (Cgamma a^2 Cvol), F 272 0
        double katoLaunder;            // the same with F 272 1
    };
    const Flow flows[] = {
        {"shear U = a z", [&](int c) { Cxvel[c] = a * Czcenter[c]; }, 1.0, 1.0},
        {"shear V = a x", [&](int c) { Cyvel[c] = a * Cxcenter[c]; }, 1.0, 1.0},
        {"stagnation U = a x, V = -a y", [&](int c) { Cxvel[c] = a * Cxcenter[c]; Cyvel[c] = -a * Cycenter[c]; },
         4.0, 0.0},
        {"rotation U = -a y, V = a x", [&](int c) { Cxvel[c] = -a * Cycenter[c]; Cyvel[c] = a * Cxcenter[c]; },
         0.0, 0.0},
    };
    for (const Flow& f : flows) {
        SCOPED_TRACE(f.name);
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            f.set(c);
        }
        for (int f272 : {0, 1}) {
            Fint(272) = f272;
            run(5);
            const double factor = f272 == 0 ? f.strain : f.katoLaunder;
            for (int c : interior()) EXPECT_NEAR(Csource[c], factor * Gamma * a * a * Cvol[c], 1e-12);
            // Every cell with a wall face has no production.
            for (int c : {cell(1, 1, 0), cell(0, 1, 2), cell(2, 2, 4)}) EXPECT_EQ(Csource[c], 0.0);
        }
    }
}

// The epsilon pass of a turbulence step takes the strain terms the k pass
// kept: the same sources to the last bit as computing them afresh, for each
// production form; without a cache that reaches the range both compute.
TEST_F(TurbulenceSources, EpsilonPassReusesTheStrainOfTheKPass) {
    Fint(71) = 5;  // Cstratfactor is allocated for F 71 5
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.8 * Czcenter[c] + 0.1 * Cxcenter[c] * Cycenter[c];
        Cyvel[c] = -0.3 * Cxcenter[c] + 0.05 * Czcenter[c] * Czcenter[c];
        Czvel[c] = 0.02 * Cycenter[c];
        if (Cconc && Cconc[0]) Cconc[0][c] = 0.5 - 0.01 * Czcenter[c];
    }
    struct Form {
        const char* name;
        int f272, f71;
    };
    const Form forms[] = {{"strain", 0, 0}, {"Kato-Launder", 1, 0}, {"buoyancy F 71 4", 0, 4}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Fint(272) = form.f272;
        Fint(71) = form.f71;
        for (bool cached : {true, false}) {
            reserveProductionCache(NoCells);
            const int reach = cached ? NoCells : NoCells + 1000000;  // past the cache: computed afresh
            setProductionReuse(ProductionReuse::None, NoCells);
            run(6);
            const std::vector<double> fresh(Csource, Csource + NoCells + 1);
            setProductionReuse(ProductionReuse::Keep, reach);
            run(5);
            setProductionReuse(ProductionReuse::Reuse, reach);
            run(6);
            setProductionReuse(ProductionReuse::None, NoCells);
            for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Csource[c], fresh[c]) << "cell " << c << " cached " << cached;
        }
    }
}

TEST_F(TurbulenceSources, SinksAndScalingByModel) {
    build();
    const double a = 4.38 * Eps / K;  // RNG eta = a k / epsilon = 4.38: C2s = 1.68 exactly
    shear(a);
    const double p = Gamma * a * a;  // production of a volume-1 cell
    struct Case {
        const char* name;
        int f24, equation;
        double cap, source;
    };
    const Case cases[] = {
        {"k-epsilon, k", 0, 5, 1000.0 * Eps / (K + 1e-20), p},
        {"k-epsilon, epsilon", 0, 6, R * 1.92 * 1000.0, 1.44 * R * 1.3 * p},
        {"other model, epsilon", 9, 6, R * 1.92 * 1000.0, 1.44 * R * 1.3 * p},
        {"realizable, epsilon (viscosity not divided)", 17, 6, R * 1.92 * 1000.0, 1.44 * R * p},
        {"F 24 18, epsilon (viscosity not divided)", 18, 6, R * 1.92 * 1000.0, 1.44 * R * p},
        {"RNG, k", 1, 5, 1000.0 * Eps / K, p},
        {"RNG, epsilon", 1, 6, 1.68 * 1000.0 * Eps / K, 1.42 * R * p},
        {"k-epsilon sink, omega equation", 15, 5, 1000.0 * Eps / K, p},
        {"k-omega, k", 16, 5, 1000.0 * 0.09 * Eps, p},
        {"k-omega, omega", 16, 6, 1000.0 * 0.072 * Eps, 0.52 * R * p},
        {"F 24 15, omega", 15, 6, 1000.0 * 0.072 * Eps, 0.52 * R * p},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fint(24) = t.f24;
        run(t.equation);
        for (int c : interior()) {
            EXPECT_NEAR(Cap[c] / t.cap, 1.0, 1e-12);
            EXPECT_NEAR(Csource[c] / t.source, 1.0, 1e-12);
        }
        // Wall cells: no production, the sink all the same.
        EXPECT_EQ(Csource[cell(1, 1, 0)], 0.0);
        EXPECT_NEAR(Cap[cell(1, 1, 0)] / t.cap, 1.0, 1e-12);
    }

    // RNG away from eta = 4.38.
    Fint(24) = 1;
    shear(0.5 * a);
    run(6);
    const double eta = 0.5 * 4.38, eta3 = eta * eta * eta;
    const double c2s = 0.0845 * eta3 * (1.0 - eta / 4.38) / (1.0 + 0.012 * eta3) + 1.68;
    EXPECT_NEAR(Cap[cell(1, 1, 2)] / (c2s * 1000.0 * Eps / K), 1.0, 1e-12);

    // F 275 sets the constants of the default form.
    Fint(24) = 0;
    shear(a);
    Freal(275, 1) = 1.5;
    Freal(275, 2) = 2.0;
    run(6);
    EXPECT_NEAR(Cap[cell(1, 1, 2)], R * 2000.0, 1e-9);
    EXPECT_NEAR(Csource[cell(1, 1, 2)] / (1.5 * R * 1.3 * p), 1.0, 1e-12);
}

// What the epsilon equation receives is C1 (eps / k) nu_t S^2 with the eddy
// viscosity nu_t of the momentum equations, whichever model sets it and
// whether or not the epsilon equation's own viscosity is divided by
// sigma_epsilon: the 1.3 is counted once or not at all. (The coupled loop
// forms both rows from the viscosity of U: CoupledForm.)
TEST_F(TurbulenceSources, EpsilonProductionIsTheStandardForm) {
    build();
    const double a = 0.7;
    shear(a);
    for (int c = 1; c <= NoCells; ++c) Cepsilon[c] = Eps * (1.0 + 0.1 * Czcenter[c]);
    const int c = cell(1, 1, 2);
    auto viscosityOf = [](int equation) {
        Equation = equation;
        eddyViscosity(1, NoCells);
        return std::vector<double>(Cgamma, Cgamma + NoCells + 1);
    };
    struct Case {
        const char* name;
        int f24;
        bool divided;  // the epsilon equation's viscosity is the momentum one / 1.3
    };
    const Case cases[] = {{"k-epsilon", 0, true},        {"damped vertical viscosity", 9, true},
                          {"no wall epsilon", 14, false}, {"realizable", 17, false},
                          {"epsilon from k", 18, false},  {"F 24 21", 21, false}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fint(24) = t.f24;
        const std::vector<double> momentum = viscosityOf(1);
        const std::vector<double> epsilonEquation = viscosityOf(6);
        EXPECT_NEAR(epsilonEquation[c] / momentum[c], t.divided ? 0.7692 : 1.0, 1e-12);
        preset(7.0, 7.0);
        turbulenceSources(1, NoCells);
        const double r = Cepsilon[c] / Ckinen[c];
        EXPECT_NEAR(Csource[c] / (1.44 * r * momentum[c] * a * a * Cvol[c]), 1.0, 1e-4);
    }

}

TEST_F(TurbulenceSources, OptionsThatWriteLess) {
    build();
    shear(0.5);
    const double p = Gamma * 0.25;
    for (int model = 2; model <= 7; ++model) {
        Fint(24) = model;
        run(5, 3.0, 4.0);
        EXPECT_EQ(Cap[cell(1, 1, 2)], 3.0);
        EXPECT_EQ(Csource[cell(1, 1, 0)], 4.0);
    }
    Fint(24) = 0;

    Fint(121) = 1;  // production only
    for (int eq : {5, 6}) {
        run(eq, 3.0, 4.0);
        EXPECT_EQ(Cap[cell(1, 1, 2)], 3.0);
        EXPECT_NEAR(Csource[cell(1, 1, 2)], p, 1e-12);
    }
    Fint(121) = 0;

    Fint(272) = 2;  // the caller's production stays; wall cells still get none
    run(5, 3.0, 4.0);
    EXPECT_EQ(Csource[cell(1, 1, 2)], 4.0);
    EXPECT_EQ(Csource[cell(1, 1, 0)], 0.0);
    EXPECT_NEAR(Cap[cell(1, 1, 2)], 1000.0 * Eps / K, 1e-9);
    run(6, 3.0, 4.0);
    EXPECT_NEAR(Csource[cell(1, 1, 2)], 1.44 * R * 1.3 * 4.0, 1e-12);
}

TEST_F(TurbulenceSources, BuoyancyOptions) {
    Fint(71) = 5;  // Cstratfactor is allocated for F 71 5
    build();
    Fint(37) = 1;  // density from the first concentration row
    const double a = 0.8, p0 = a * a;  // production per unit Cgamma of a volume-1 cell
    shear(a);
    const int c = cell(1, 1, 2);
    // Concentration falling by g per metre upward; the cells below and above
    // c are 1 m apart.
    auto stratify = [&](double g) {
        for (int m = 1; m <= NoCells; ++m) Cconc[0][m] = 0.5 - g * Czcenter[m];
    };
    auto buoyancy = [&] { return buoyancyProduction(c - 1, c + 1) * Cvol[c]; };
    auto gradientFor = [&](double bv) { return -bv / (9.81 * Freal(11)); };

    struct Case {
        const char* name;
        int f71, equation;
        double f525;
        double bv;       // buoyancy term B Cvol
        double expected; // production / Cgamma before the epsilon scaling
    };
    const double weak = -1e-4 * p0;
    const Case cases[] = {
        {"F 71 4, strong: capped at 0.001", 4, 5, 1.0, -5.0 * p0, 0.999 * p0},
        {"F 71 4, strong, F 525 2e-4", 4, 5, 2e-4, -5.0 * p0, (1.0 - 2e-4) * p0},
        {"F 71 4, weak", 4, 5, 1.0, weak, p0 + weak},
        {"F 71 4, unstable", 4, 5, 1.0, 0.5 * p0, p0},
        {"F 71 6, k", 6, 5, 1.0, -5.0 * p0, 0.999 * p0},
        {"F 71 6, epsilon", 6, 6, 1.0, -0.5 * p0, p0 + -0.5 * p0 * -0.33},
        {"F 71 4, epsilon unchanged", 4, 6, 1.0, -0.5 * p0, p0},
        {"F 71 5: production unchanged", 5, 5, 1.0, -0.5 * p0, p0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fint(71) = t.f71;
        Freal(525) = t.f525;
        stratify(gradientFor(t.bv));
        ASSERT_NEAR(buoyancy() / t.bv, 1.0, 1e-9);
        run(t.equation);
        const double scale = t.equation == 6 ? 1.44 * R * 1.3 : 1.0;
        EXPECT_NEAR(Csource[c] / (scale * Gamma * t.expected), 1.0, 1e-9);
    }

    // F 71 5 writes the damping factor of the eddy viscosity.
    Fint(71) = 5;
    Freal(525) = 1.0;
    struct Factor {
        double bv, expected;
    };
    const Factor factors[] = {
        {0.0, 1.0},                                     // neutral
        {0.5 * p0, 1.0},                                // unstable: no damping
        {-0.5 * p0, 0.25 / ((1.0 + 0.33 * 0.5) * 1.0)}, // (P + E)^2 / ((P + F534 E) P)
        {-2.0 * p0, 0.001},                             // production used up: the floor
    };
    for (const Factor& f : factors) {
        SCOPED_TRACE(f.bv);
        stratify(gradientFor(f.bv));
        Cstratfactor[c] = -1.0;
        run(5);
        EXPECT_NEAR(Cstratfactor[c], f.expected, 1e-9);
    }
}

TEST_F(TurbulenceSources, CoupledForm) {
    Fint(170) = 1;  // the coupled arrays
    build();
    const double a = 0.6, p = Gamma * a * a;
    shear(a);
    auto clear = [] {
        for (int row = 0; row < 5; ++row)
            for (int c = 1; c <= NoCells; ++c) FastCoeff[row][c] = Csourcem[row][c] = 0.0;
    };
    const int c = cell(1, 1, 2), wall = cell(1, 1, 0);
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        Fint(24) = model;
        Freal(275, 1) = 9.0;  // not read here
        clear();
        turbulenceSourcesFast();
        EXPECT_NEAR(Csourcem[3][c], (model == 1 ? 0.719 : 1.0) * p, 1e-12);
        EXPECT_NEAR(Csourcem[4][c], p * R * 1.44, 1e-12);
        EXPECT_NEAR(FastCoeff[3][c], 1000.0 * R, 1e-9);
        EXPECT_NEAR(FastCoeff[4][c], R * 1920.0, 1e-9);
        EXPECT_EQ(Csourcem[3][wall], 0.0);
        EXPECT_EQ(Csourcem[4][wall], 0.0);
        EXPECT_NEAR(FastCoeff[3][wall], 1000.0 * R, 1e-9);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(FastCoeff[row][c], 0.0);
    }
    Fint(24) = 6;
    clear();
    turbulenceSourcesFast();
    EXPECT_EQ(Csourcem[3][c], 0.0);
    EXPECT_EQ(FastCoeff[4][c], 0.0);
}

}  // namespace

}  // namespace turbulence_sources_test
}  // namespace
