// Options of the k, epsilon and constituent phases of the main flow loop and
// of the k and epsilon equations of the other drivers, on the box grid:
// serial and parallel forms, relaxation, the K 5 corrections, the solver
// choice, the phases left out, the stamps, the closures of epsilon from k,
// and the constituent step.
#include "core/flow/flow_phases.h"
#include "core/flow/nested_blocks.h"
#include "core/flow/turbulence_equations.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <omp.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The assembled k or epsilon equation: Cap and Csource as the solve leaves
// them (no sweeps), taken by the nested-block average after each phase solve.
struct Assembled {
    std::vector<double> cap, source;
};
Assembled Taken[7];

Assembled assembledNow() { return Assembled{{Cap, Cap + NoCells + 1}, {Csource, Csource + NoCells + 1}}; }

void takeAssembled(const char* name) {
    const std::string n = name;
    if (n != "nestedBlockAverage") return;
    if (Equation != 5 && Equation != 6) return;
    Taken[Equation] = assembledNow();
}

bool near(double a, double b, double rel) { return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b)); }

class TurbulenceOptions : public CaseFolderTest {
protected:
    BoxGridShape spec;
    std::vector<double> k0, e0;
    int threadsBefore = 1;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        // Few threads for the four chunks: the forms, not the speed, are tested.
        threadsBefore = omp_get_max_threads();
        omp_set_num_threads(2);
        for (Assembled& a : Taken) a = Assembled();
        // Allocated with the grid: previous-step copies (transient), two
        // constituents with their previous-step copies, parent cells.
        Freal(17) = 1.0;
        Fint(50) = 2;
        Fint(65, 4) = 2;
        beforeGrid();
        spec.nx1 = 5;
        spec.ny = 4;
        spec.nz = 4;
        buildBoxGrid(spec);
        ASSERT_TRUE(Ckinen_old && Cepsilon_old && Cwq && Ccomp && Cparent);
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
        KinenRelaxation = EpsilonRelaxation = 0.7;
        for (int eq = 1; eq <= 6; ++eq) Kreal(3, eq) = 0.7;
        // A sheared, uneven field: production everywhere, no two cells alike.
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 1e-3 * (1.0 + 0.1 * (c % 3));
            Cepsilon[c] = 1e-4 * (1.0 + 0.1 * (c % 5));
            Cgamma[c] = 1e-3;
            Cxvel[c] = 0.4 * Czcenter[c] + 0.01 * (c % 4);
            Cyvel[c] = 0.005 * (c % 3);
            Croughness[c] = 0.05;  // the bed roughness the flow set-up gives
        }
        // Flow along x through the inner faces (the lateral faces take no
        // power-law weighting, so both coefficient forms apply to them alike).
        for (int f = 1; f <= NoSurfaces; ++f)
            if (Fcell1[f] > 0 && Fcell2[f] > 0 && Ftype1[f] == 2)
                Fflux[f] = 500.0 * (Cxvel[Fcell1[f]] + Cxvel[Fcell2[f]]) * Fareas[f];
        // The bed stays a wall; side walls become open faces.
        for (int f = 1; f <= NoSurfaces; ++f)
            if (Fflagflow[f] == -1 && !(Fcell1[f] == 0 && Ftype2[f] == 5)) Fflagflow[f] = 0;
        for (int c = 0; c <= NoCells; ++c) Ckinen_old[c] = Ckinen[c], Cepsilon_old[c] = Cepsilon[c];
        k0.assign(Ckinen, Ckinen + NoCells + 1);
        e0.assign(Cepsilon, Cepsilon + NoCells + 1);
    }
    // Settings that decide which arrays the grid allocation makes.
    virtual void beforeGrid() {}
    void TearDown() override {
        setNestedBlockObserver(nullptr);
        omp_set_num_threads(threadsBefore);
        Iter = 0;
        SlideMode = 0;
        CaseFolderTest::TearDown();
    }
    void restore() {
        for (int c = 0; c <= NoCells; ++c) Ckinen[c] = k0[c], Cepsilon[c] = e0[c];
    }
    static std::vector<double> field(const double* a) { return std::vector<double>(a, a + NoCells + 1); }
    void setForm(int f206, std::initializer_list<int> serialIntegers, int value = 1) {
        Fint(206) = f206;
        for (int g = 1; g <= 10; ++g) Gint(50, g) = 0;
        for (int g : serialIntegers) Gint(50, g) = value;
    }
    bool isBedCell(int c) const { return Ccellb[c] == 0; }
};

// Runs one of the two ways k and epsilon are solved.
enum class Driver { Phases, Equations };
void solveTurbulence(Driver d, int m = 1) {
    if (d == Driver::Phases) {
        turbulenceStep(m);
    } else {
        turbulenceEquation(5);
        turbulenceEquation(6);
    }
}
const Driver Drivers[] = {Driver::Phases, Driver::Equations};

TEST_F(TurbulenceOptions, SerialAndParallelFormsGiveTheSameKAndEpsilon) {
    struct Form {
        int f206;
        std::initializer_list<int> serial;  // G 50 integers set to 1
    };
    // With the point solver serial (G 50 ninth) the assembly forms must agree
    // to the bit, whichever switch selects the serial form.
    const Form forms[] = {{0, {9}}, {4, {9}}, {4, {1, 9}}, {4, {6, 7, 9}}, {4, {10, 9}}, {4, {6, 7, 10, 9}}};
    for (Driver d : Drivers) {
        std::vector<double> kRef, eRef;
        for (const Form& form : forms) {
            restore();
            setForm(form.f206, form.serial);
            solveTurbulence(d);
            if (kRef.empty()) {
                kRef = field(Ckinen);
                eRef = field(Cepsilon);
                continue;
            }
            for (int c = 1; c <= NoCells; ++c) {
                ASSERT_EQ(Ckinen[c], kRef[c]) << "driver " << int(d) << " F 206 " << form.f206 << " cell " << c;
                ASSERT_EQ(Cepsilon[c], eRef[c]) << "driver " << int(d) << " F 206 " << form.f206 << " cell " << c;
            }
        }
    }
    // No form-specific option: the chunked point solver is a block iteration
    // (each chunk sees the others' values as they stand), so the two forms
    // meet once the inner iterations have converged.
    K4Sweeps[5] = K4Sweeps[6] = 5;
    KinenRelaxation = EpsilonRelaxation = Kreal(3, 5) = Kreal(3, 6) = 1.0;
    for (Driver d : Drivers) {
        std::vector<double> kSerial, eSerial;
        for (int form : {0, 4}) {
            restore();
            setForm(form, {});
            for (int m = 1; m <= 25; ++m) solveTurbulence(d, m);
            if (form == 0) {
                kSerial = field(Ckinen);
                eSerial = field(Cepsilon);
            }
        }
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_TRUE(near(Ckinen[c], kSerial[c], 1e-11)) << int(d) << " " << c << " " << Ckinen[c] << " " << kSerial[c];
            EXPECT_TRUE(near(Cepsilon[c], eSerial[c], 1e-11))
                << int(d) << " " << c << " " << Cepsilon[c] << " " << eSerial[c];
        }
    }
}

TEST_F(TurbulenceOptions, DecayOfUniformTurbulenceWithoutShearOrWalls) {
    // Homogeneous turbulence at rest decays as dk/dt = -epsilon,
    // d(epsilon)/dt = -C2 epsilon^2 / k; one implicit step of dt from k0, e0:
    // k1 = k0 / (1 + dt e0 / k0), e1 = e0 / (1 + dt C2 e0 / k1).
    const double k = 2e-3, e = 4e-4, dt = 2.0, c2 = Freal(275, 2);
    Freal(17) = dt;
    for (int f = 1; f <= NoSurfaces; ++f)
        if (Fflagflow[f] == -1) Fflagflow[f] = 0;
    Kreal(3, 5) = Kreal(3, 6) = 1.0;
    KinenRelaxation = EpsilonRelaxation = 1.0;
    K4Sweeps[5] = K4Sweeps[6] = 40;
    const double k1 = k / (1.0 + dt * e / k), e1 = e / (1.0 + dt * c2 * e / k1);
    for (Driver d : Drivers) {
        for (int c = 0; c <= NoCells; ++c) {
            Ckinen[c] = Ckinen_old[c] = k;
            Cepsilon[c] = Cepsilon_old[c] = e;
            Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
        }
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        solveTurbulence(d);
        for (int c = 1; c <= NoCells; ++c) {
            ASSERT_TRUE(near(Ckinen[c], k1, 1e-9)) << int(d) << " " << c << " " << Ckinen[c] << " " << k1;
            ASSERT_TRUE(near(Cepsilon[c], e1, 1e-9)) << int(d) << " " << c << " " << Cepsilon[c] << " " << e1;
        }
    }
}

TEST_F(TurbulenceOptions, PhaseLeftOutForModelsWithoutKAndEpsilonAndForSlides) {
    struct Case {
        int model, slide;
        bool solved;
    };
    const Case cases[] = {{4, 0, false}, {5, 0, false}, {6, 0, false}, {7, 0, false},
                          {0, 1, false}, {0, 0, true},  {8, 0, true}};
    for (const Case& t : cases) {
        restore();
        TurbulenceModel = t.model;
        SlideMode = t.slide;
        MaxResidual[5] = 0.25;
        MaxResidual[6] = 0.5;
        turbulenceStep(1);
        SlideMode = 0;
        bool same = true;
        for (int c = 1; c <= NoCells; ++c) same = same && Ckinen[c] == k0[c] && Cepsilon[c] == e0[c];
        EXPECT_EQ(same, !t.solved) << "F 24 " << t.model << " slide " << t.slide;
        EXPECT_EQ(MaxResidual[5] == 0.25 && MaxResidual[6] == 0.5, !t.solved) << "F 24 " << t.model;
    }
}

// F 186 1: the line solver's arrays exist from the start.
class TurbulenceLineSolver : public TurbulenceOptions {
protected:
    void beforeGrid() override { Fint(186) = 1; }
    // Sum over the cells of |residual / Cap| of the equation left in the arrays.
    static double scaledResidual(const std::vector<double>& phi) {
        double sum = 0;
        for (int c = 1; c <= NoCells; ++c) {
            const double r = Csource[c] - Cap[c] * phi[c] + Cae[c] * phi[Ccelle[c]] + Caw[c] * phi[Ccellw[c]] +
                             Can[c] * phi[Ccelln[c]] + Cas[c] * phi[Ccells[c]] + Cat[c] * phi[Ccellt[c]] +
                             Cab[c] * phi[Ccellb[c]];
            sum += std::fabs(r / Cap[c]);
        }
        return sum;
    }
};

TEST_F(TurbulenceLineSolver, LineSolverTakesEpsilonOnlyWithF186) {
    ASSERT_NE(CoupleA, nullptr);
    Fint(186) = 0;
    turbulenceStep(1);
    const std::vector<double> kPoint = field(Ckinen), ePoint = field(Cepsilon);
    restore();
    Fint(186) = 1;
    turbulenceStep(1);
    // k is solved as before; epsilon by one line sweep, which leaves the
    // epsilon equation (still in the arrays) with a smaller residual than
    // the starting field, every value positive and the pinned bed cells at
    // their wall values.
    bool epsilonDiffers = false;
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_EQ(Ckinen[c], kPoint[c]) << c;
        ASSERT_TRUE(std::isfinite(Cepsilon[c])) << c;
        ASSERT_GT(Cepsilon[c], 0.0) << c;
        epsilonDiffers = epsilonDiffers || Cepsilon[c] != ePoint[c];
        if (Cap[c] >= 1e20) {
            EXPECT_NEAR(Cepsilon[c], Csource[c] / Cap[c], 1e-12 * Cepsilon[c]) << c;
        }
    }
    EXPECT_TRUE(epsilonDiffers);
    const std::vector<double> solved = field(Cepsilon);
    EXPECT_LT(scaledResidual(solved), 0.5 * scaledResidual(e0));
    // Within a factor of a few of the point solver's epsilon.
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_LT(solved[c], 5.0 * ePoint[c]) << c;
        EXPECT_GT(solved[c], 0.2 * ePoint[c]) << c;
    }
}

TEST_F(TurbulenceOptions, TurbulenceEquationRelaxesWithK3AsRead) {
    // The working factors must not be used; 3 would be clipped by the flow
    // set-up, 0 becomes 0.01 with one warning.
    Fint(168) = 1;
    K4Sweeps[5] = K4Sweeps[6] = 0;
    struct Case {
        double k3, used;
    };
    const Case cases[] = {{3.0, 3.0}, {0.25, 0.25}, {0.0, 0.01}, {0.0, 0.01}};
    for (int eq = 5; eq <= 6; ++eq) {
        Kint(5, eq) = 10;
        const std::vector<double>& phi = eq == 5 ? k0 : e0;
        restore();
        Kreal(3, eq) = 1.0;
        turbulenceEquation(eq);
        const Assembled plain = assembledNow();
        ASSERT_EQ(plain.cap.size(), size_t(NoCells + 1));
        for (const Case& t : cases) {
            restore();
            Kreal(3, eq) = t.k3;
            turbulenceEquation(eq);
            const Assembled a = assembledNow();
            // Every cell is relaxed, wall cells included.
            for (int c = 1; c <= NoCells; ++c) {
                ASSERT_TRUE(near(a.cap[c] * t.used, plain.cap[c], 1e-13)) << eq << " " << t.k3 << " " << c;
                ASSERT_TRUE(near(a.source[c], plain.source[c] + (1.0 - t.used) * phi[c] * a.cap[c], 1e-12))
                    << eq << " " << t.k3 << " " << c;
            }
        }
        const std::string warning = "Warning: K 3 value no. " + std::to_string(eq) + " is 0, using 0.010000\n";
        const std::string text = log();
        const size_t at = text.find(warning);
        EXPECT_NE(at, std::string::npos) << eq;
        EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << eq;
    }
}

TEST_F(TurbulenceOptions, PhasesRelaxWithWorkingFactorsAndKeepPinnedEpsilon) {
    setNestedBlockObserver(takeAssembled);
    // The nested-block average after each solve (no nested blocks: it changes nothing).
    Fint(261) = 3;
    Iter = 1;
    Kint(5, 5) = Kint(5, 6) = 1;
    K4Sweeps[5] = K4Sweeps[6] = 0;
    Kreal(3, 5) = Kreal(3, 6) = 3.0;  // not used by the phases
    for (int form : {0, 4}) {
        setForm(form, {});
        restore();
        KinenRelaxation = EpsilonRelaxation = 1.0;
        turbulenceStep(1);
        const Assembled k1 = Taken[5], e1 = Taken[6];
        restore();
        KinenRelaxation = EpsilonRelaxation = 0.5;
        turbulenceStep(1);
        const Assembled &k2 = Taken[5], &e2 = Taken[6];
        int pinned = 0, free = 0;
        for (int c = 1; c <= NoCells; ++c) {
            // k: every cell, wall cells included.
            ASSERT_TRUE(near(k2.cap[c], 2.0 * k1.cap[c], 1e-13)) << form << " " << c;
            ASSERT_TRUE(near(k2.source[c], k1.source[c] + 0.5 * k0[c] * k2.cap[c], 1e-12)) << form << " " << c;
            if (e1.cap[c] >= 1e20) {
                ++pinned;
                ASSERT_EQ(e2.cap[c], e1.cap[c]) << form << " " << c;
                ASSERT_EQ(e2.source[c], e1.source[c]) << form << " " << c;
            } else {
                ++free;
                ASSERT_TRUE(near(e2.cap[c], 2.0 * e1.cap[c], 1e-13)) << form << " " << c;
                ASSERT_TRUE(near(e2.source[c], e1.source[c] + 0.5 * e0[c] * e2.cap[c], 1e-12)) << form << " " << c;
            }
            EXPECT_EQ(e1.cap[c] >= 1e20, isBedCell(c)) << c;
        }
        EXPECT_GT(pinned, 0);
        EXPECT_GT(free, 0);
    }
}

TEST_F(TurbulenceOptions, G50SwitchesSelectTheCoefficientAndAssemblyForms) {
    // A lateral face with the wrong side code for its first cell: only the
    // checked coefficients report it. F 261 13: only the serial k assembly of
    // the phases adds the nested-block sources.
    int face = 0;
    for (int f = 1; f <= NoSurfaces && !face; ++f)
        if (Fcell1[f] > 0 && Fcell2[f] > 0 && Ftype1[f] == 2) face = f;
    ASSERT_GT(face, 0);
    Ftype1[face] = 1;
    Fint(261) = 13;
    const std::string message = "Error in coefficient1 computation, surface " + std::to_string(face);
    struct Case {
        Driver driver;
        int f206;
        std::initializer_list<int> serial;
        int value;
        bool checked, nestedSources;
    };
    const Case cases[] = {
        {Driver::Phases, 0, {}, 1, false, true},       {Driver::Phases, 4, {}, 1, true, false},
        {Driver::Phases, 4, {1}, 1, true, false},      {Driver::Phases, 4, {6}, 1, false, false},
        {Driver::Phases, 4, {6}, 2, true, false},      {Driver::Phases, 4, {10}, 1, true, true},
        {Driver::Phases, 4, {10}, 2, true, true},      {Driver::Phases, 4, {7}, 1, true, false},
        {Driver::Equations, 0, {}, 1, false, false},   {Driver::Equations, 4, {}, 1, false, false},
        {Driver::Equations, 4, {1}, 1, true, false},   {Driver::Equations, 4, {1}, 2, true, false},
        {Driver::Equations, 4, {1, 6}, 1, false, false},
    };
    for (const Case& t : cases) {
        restore();
        setForm(t.f206, t.serial, t.value);
        const size_t before = log().size();
        const int sourcesBefore = nestedBlockSourcesCalls();
        solveTurbulence(t.driver);
        const bool reported = log().find(message, before) != std::string::npos;
        EXPECT_EQ(reported, t.checked) << "driver " << int(t.driver) << " F 206 " << t.f206 << " value " << t.value;
        EXPECT_EQ(nestedBlockSourcesCalls() > sourcesBefore, t.nestedSources)
            << "driver " << int(t.driver) << " F 206 " << t.f206 << " value " << t.value;
    }
}

TEST_F(TurbulenceOptions, MissingNeighbourContributesNothing) {
    // Element 0 stands for a missing neighbour; whatever it holds before the
    // step must not reach the coefficients. (The point solver is serial: the
    // chunked one varies in the last digits from run to run.)
    for (int form : {0, 4}) {
        for (Driver d : Drivers) {
            setForm(form, {9});
            restore();
            solveTurbulence(d);
            const std::vector<double> kClean = field(Ckinen), eClean = field(Cepsilon);
            restore();
            Cxvel[0] = Cyvel[0] = Czvel[0] = 3.0;
            Cidist[0] = Cjdist[0] = 7.0;
            Fflux[0] = 1e4;
            solveTurbulence(d);
            for (int c = 1; c <= NoCells; ++c) {
                ASSERT_EQ(Ckinen[c], kClean[c]) << form << " " << int(d) << " " << c;
                ASSERT_EQ(Cepsilon[c], eClean[c]) << form << " " << int(d) << " " << c;
            }
        }
    }
}

TEST_F(TurbulenceOptions, NestedBlockStepsAndCellReport) {
    // F 261 3: nested-block averaging after each of the two solves; F 218:
    // the cell report of each phase in inner iterations 1 and 2 of the outer
    // iteration after F 218 (first value), when its second value is set.
    struct Case {
        Driver driver;
        int f261, iter, f218, f218b, m;
        int averages, reports;
    };
    const Case cases[] = {
        {Driver::Phases, 3, 1, 0, 0, 1, 2, 0},    {Driver::Equations, 3, 1, 0, 0, 1, 2, 0},
        {Driver::Phases, 2, 1, 0, 0, 1, 0, 0},    {Driver::Phases, 0, 5, 4, 1, 2, 0, 2},
        {Driver::Phases, 0, 5, 4, 1, 3, 0, 0},    {Driver::Phases, 0, 5, 4, 0, 1, 0, 0},
        {Driver::Phases, 0, 4, 4, 1, 1, 0, 0},    {Driver::Equations, 0, 5, 4, 1, 1, 0, 0},
    };
    const std::string head = "Bugtrap, values for Iter = ";
    for (const Case& t : cases) {
        restore();
        Fint(261) = t.f261;
        Iter = t.iter;
        Fint(218, 1) = t.f218;
        Fint(218, 2) = t.f218b;
        const size_t logBefore = log().size();
        const int averagesBefore = nestedBlockAverageCalls();
        solveTurbulence(t.driver, t.m);
        EXPECT_EQ(nestedBlockAverageCalls() - averagesBefore, t.averages) << int(t.driver) << " F 261 " << t.f261;
        const std::string text = log().substr(logBefore);
        int reports = 0;
        for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) ++reports;
        EXPECT_EQ(reports, t.reports) << int(t.driver) << " Iter " << t.iter << " m " << t.m;
        if (t.reports == 2) {
            EXPECT_NE(text.find("Equation = 5, InnerIter = " + std::to_string(t.m)), std::string::npos) << text;
            EXPECT_NE(text.find("Equation = 6, InnerIter = " + std::to_string(t.m)), std::string::npos) << text;
        }
    }
}

TEST_F(TurbulenceOptions, WallClockStampsStayInsideTheTable) {
    struct Case {
        int which;  // 5, 6: turbulenceEquation; 0: the phases
        int first, last;
    };
    const Case cases[] = {{5, 18, 24}, {6, 27, 33}, {0, 18, 25}};
    for (int slide : {0, 1}) {
        for (const Case& t : cases) {
            for (double& w : WallStart) w = 0.0;
            SlideMode = slide;
            if (t.which)
                turbulenceEquation(t.which);
            else
                turbulenceStep(1);
            SlideMode = 0;
            for (int s = t.first; s <= t.last; ++s) EXPECT_EQ(WallStart[s] > 0.0, slide == 0) << t.which << " " << s;
        }
    }
}

TEST_F(TurbulenceOptions, EpsilonFromTheDepthOfTheColumn) {
    Freal(527) = 0.8;
    std::vector<double> turbDepth(NoBedCells + 1);
    for (int b = 1; b <= NoBedCells; ++b) {
        turbDepth[b] = 0.3 + 0.1 * b;
        Bdepth[b] = 1.5 + 0.05 * b;
    }
    double* const saved = Bturbdepth;
    Bturbdepth = turbDepth.data();
    for (int model : {19, 20}) {
        TurbulenceModel = model;
        restore();
        epsilonFromK();
        for (int c = 1; c <= NoCells; ++c) {
            const int b = Cbedcell[c];
            const double depth = model == 19 ? turbDepth[b] : Bdepth[b];
            EXPECT_DOUBLE_EQ(Cepsilon[c], std::pow(k0[c], 1.5) * 0.8 / (depth + 1e-20)) << model << " " << c;
        }
    }
    Bturbdepth = saved;
}

TEST_F(TurbulenceOptions, EpsilonFromKWithoutItsDepthEndsTheRun) {
    double* const savedDepth = Bdepth;
    struct Case {
        int model;
        bool turbDepth, depth;
    };
    const Case cases[] = {{19, false, true}, {20, true, false}, {17, true, true}, {0, true, true}};
    std::vector<double> turbDepth(NoBedCells + 1, 1.0);
    for (const Case& t : cases) {
        TurbulenceModel = t.model;
        Bturbdepth = t.turbDepth ? turbDepth.data() : nullptr;
        Bdepth = t.depth ? savedDepth : nullptr;
        EXPECT_EXIT(epsilonFromK(), ::testing::ExitedWithCode(exitStatus(-8)), "") << t.model;
        const std::string text = log();
        EXPECT_NE(text.find("Error in combination of F 24 and F 328 in control file\n"), std::string::npos);
        std::remove("ravavu");
    }
    Bturbdepth = nullptr;
    Bdepth = savedDepth;
    // A log that cannot be opened.
    TurbulenceModel = 0;
    std::remove("ravavu");
    ASSERT_EQ(mkdir("ravavu", 0755), 0);
    EXPECT_EXIT(epsilonFromK(), ::testing::ExitedWithCode(exitStatus(-3)), "");
    rmdir("ravavu");
}

// ------------------------------------------------------------ constituents

class ConstituentOptions : public TurbulenceOptions {
protected:
    void setConstituents() {
        for (int k = 0; k < 2; ++k)
            for (int c = 1; c <= NoCells; ++c) {
                Cwq[k][c] = (k + 1) * (1.0 + 0.3 * std::sin(0.7 * c));
                Ccomp[k][c] = (k + 1) * (1.0 + 0.2 * std::cos(0.3 * c));
            }
        Fint(206) = 0;
    }
};

TEST_F(ConstituentOptions, SteadyRunSolvesEachConstituentTwiceWithoutResidual) {
    Freal(17) = 0.0;
    setConstituents();
    const std::vector<double> before = field(Cwq[1]);
    MaxResidual[8] = MaxResidual[9] = 0.125;
    constituentStep(1);
    EXPECT_EQ(MaxResidual[8], 0.125);
    EXPECT_EQ(MaxResidual[9], 0.125);
    // The last constituent's equation is still in place: two solves of it
    // from the value before the step give what the step left.
    std::vector<double> replay = before;
    Equation = 9;
    Cf = replay.data();
    symmetricGaussSeidel(1, NoCells, K4Sweeps[9]);
    const std::vector<double> once = replay;
    symmetricGaussSeidel(1, NoCells, K4Sweeps[9]);
    bool differsFromOne = false;
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_EQ(Cwq[1][c], replay[c]) << c;
        differsFromOne = differsFromOne || once[c] != replay[c];
    }
    EXPECT_TRUE(differsFromOne);
}

TEST_F(ConstituentOptions, TransientTermTakesThePreviousStep) {
    // The same step steady and with F 17 = 2: the difference of the last
    // constituent's equation is the storage term 1000 Cvol / dt on both sides.
    setConstituents();
    const std::vector<double> wq0 = field(Cwq[0]), wq1 = field(Cwq[1]);
    Freal(17) = 0.0;
    constituentStep(1);
    const std::vector<double> capSteady = field(Cap), sourceSteady = field(Csource);
    for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = wq0[c], Cwq[1][c] = wq1[c];
    Freal(17) = 2.0;
    constituentStep(1);
    EXPECT_EQ(Cf_old, Ccomp[1]);
    for (int c = 1; c <= NoCells; ++c) {
        const double a = 1000.0 * Cvol[c] / 2.0;
        ASSERT_TRUE(near(Cap[c] - capSteady[c], a, 1e-12)) << c;
        ASSERT_TRUE(near(Csource[c] - sourceSteady[c], a * Ccomp[1][c], 1e-12)) << c;
    }
}

class SecondOrderConstituent : public ConstituentOptions {
protected:
    void beforeGrid() override { K6Scheme[1] = 1; }  // the second-neighbour arrays exist
};

TEST_F(SecondOrderConstituent, GetsNoStaleCoefficients) {
    // K 6 1 for the second constituent only: the second-neighbour
    // coefficients the face coefficients of equation 8 do not write must be
    // zero, not what the last equation left there.
    ASSERT_TRUE(Caee && Caww && Cann && Cass && Catt && Cabb);
    K6Scheme[1] = 0;
    setConstituents();
    Freal(17) = 0.0;
    K6Scheme[9] = 1;
    for (int c = 1; c <= NoCells; ++c) Caee[c] = Caww[c] = Cann[c] = Cass[c] = Catt[c] = Cabb[c] = 5.0;
    constituentStep(1);
    for (int c = 1; c <= NoCells; ++c) {
        const double sum = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
        ASSERT_TRUE(near(Cap[c], sum, 1e-14)) << c;
    }
}

TEST_F(ConstituentOptions, NestedCellsTakeTheParentFieldsWhenInterfacesExist) {
    setConstituents();
    Freal(17) = 0.0;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 10.0 * c, Czvel[c] = 0.001 * c;
    const int child = boxCell(spec, 4, 2, 1), parent = boxCell(spec, 1, 1, 2);
    Cparent[child] = parent;
    double* const fields[] = {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Cpres};
    for (int interfaces : {0, 1}) {
        restore();
        std::vector<std::vector<double>> start;
        for (double* f : fields) start.push_back(field(f));
        NoInterfaceFaces = interfaces;
        constituentStep(1);
        NoInterfaceFaces = 0;
        for (size_t i = 0; i < start.size(); ++i) {
            EXPECT_EQ(fields[i][child], interfaces ? start[i][parent] : start[i][child]) << i << " " << interfaces;
            EXPECT_EQ(fields[i][parent], start[i][parent]) << i;
        }
        // The eddy viscosity follows from the parent's k and epsilon.
        if (interfaces) {
            EXPECT_DOUBLE_EQ(Cgamma[child], Cgamma[parent]);
        }
        for (int i = 0; i < 6; ++i) fields[i][child] = start[i][child];
    }
}

}  // namespace
