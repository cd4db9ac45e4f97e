// Velocity step of the main flow loop on the box channel: uniform flow kept,
// serial and parallel forms alike, the optional steps in their order, the
// solution relaxations, the predictor pass and the fatal central coefficient.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/coefficient_treatments.h"
#include "core/flow/flow_phases.h"
#include "core/flow/pressure_gradient.h"
#include "core/flow/section_discharge.h"
#include "core/flow/velocity_step.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
namespace velocity_step_test {

namespace {

// The equations of the F 218 cell dumps in the log text, in their order.
std::vector<int> dumpedEquations(const std::string& text) {
    std::vector<int> eqs;
    const std::string head = "Bugtrap, values for Iter = ";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t e = text.find("Equation = ", at);
        eqs.push_back(std::stoi(text.substr(e + 11)));
    }
    return eqs;
}

class VelocityStep : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetCoefficientTreatments();
        stimet = 0.0;
        threadsBefore_ = omp_get_max_threads();
    }
    void TearDown() override {
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }

    // A closed straight channel without walls (no wall shear), steady, k and
    // epsilon small and positive; every cell flows at u0.
    void build(BoxGridShape s = BoxGridShape{6, 0, 3, 3, 1.0, 1.0, 0.5}, int f171 = 0) {
        spec_ = s;
        Freal(17) = 1.0;  // the old copies exist
        Fint(171) = f171;
        buildBoxGrid(s);
        Freal(17) = 1e-20;
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (Fflagflow[f] == -1) Fflagflow[f] = 0;  // no wall shear
            Fflux[f] = 0.0;
        }
        MomentumAssembled = 0;
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 1e-4;
            Cepsilon[c] = 1e-5;
            Cxvel[c] = Cxvel_old[c] = 1.0;
            Cyvel[c] = Cyvel_old[c] = 0.0;
            Czvel[c] = Czvel_old[c] = 0.0;
            Cpres[c] = 0.0;
        }
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
        VelocityRelaxation = 0.7;
        InvRelaxU = 1.0 / 0.7;
        Iter = 1;
    }
    // A smooth non-uniform field.
    void wavyField() {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0 + 0.2 * std::sin(0.7 * Cxcenter[c]) + 0.1 * Czcenter[c];
            Cyvel[c] = 0.05 * std::cos(1.3 * Cycenter[c] + Cxcenter[c]);
            Czvel[c] = 0.01 * std::sin(2.0 * Cxcenter[c]);
        }
    }
    void setForm(int f206, int threads) {
        Fint(206) = f206;
        omp_set_num_threads(threads);
    }
    BoxGridShape spec_;
    int threadsBefore_ = 1;
};

std::vector<double> copyOf(const double* a) { return std::vector<double>(a, a + NoCells + 1); }

TEST_F(VelocityStep, UniformFlowInAFrictionlessChannelStaysUniform) {
    struct Form {
        int f206, threads, g50third;
    };
    const Form forms[] = {{0, 1, 0}, {2, 2, 0}, {4, 3, 0}, {4, 2, 1}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.f206 * 10 + form.g50third);
        build();
        setForm(form.f206, form.threads);
        Gint(50, 3) = form.g50third;
        for (int e = 1; e <= 3; ++e) MaxResidual[e] = -1.0;
        velocityStep(1);
        for (int c = CellFirst; c <= CellLast; ++c) {
            EXPECT_NEAR(Cxvel[c], 1.0, 1e-10) << c;
            EXPECT_NEAR(Cyvel[c], 0.0, 1e-10) << c;
            EXPECT_NEAR(Czvel[c], 0.0, 1e-10) << c;
            EXPECT_GT(CinvAp[c], 0.0);
        }
        for (int e = 1; e <= 3; ++e) {
            EXPECT_GE(MaxResidual[e], 0.0) << e;
            EXPECT_LT(MaxResidual[e], 1e-8) << e;
        }
        EXPECT_EQ(Equation, 3);
        EXPECT_EQ(MomentumAssembled, 1);
    }
}

// The same equations in both forms, also with the body forces and the
// damping, which the parallel form adds between its chunk passes.
TEST_F(VelocityStep, SerialAndParallelFormsAgree) {
    const struct {
        const char* name;
        void (*set)();
    } cases[] = {
        {"no force", [] {}},
        {"wind", [] {
             Freal(52, 1) = 10.0;
             Freal(52, 2) = 0.6;
             Freal(52, 3) = 0.8;
         }},
        {"Coriolis", [] {
             Freal(51) = 0.01;
             CoriolisOn = 1;
         }},
        {"damping", [] {
             Fint(96) = 1;
             for (int c = 1; c <= NoCells; ++c) Cdamp[c] = c % 3 == 1;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        build();
        k.set();
        wavyField();
        const auto u0 = copyOf(Cxvel), v0 = copyOf(Cyvel), w0 = copyOf(Czvel);
        setForm(0, 1);
        velocityStep(1);
        velocityStep(2);
        const auto u = copyOf(Cxvel), v = copyOf(Cyvel), w = copyOf(Czvel);
        double res[4];
        for (int e = 1; e <= 3; ++e) res[e] = MaxResidual[e];
        EXPECT_GT(res[1], 0.0);

        build();
        k.set();
        std::copy(u0.begin(), u0.end(), Cxvel);
        std::copy(v0.begin(), v0.end(), Cyvel);
        std::copy(w0.begin(), w0.end(), Czvel);
        setForm(2, 2);
        Gint(50, 9) = 1;  // the same point solver, so that only the assembly forms differ
        velocityStep(1);
        velocityStep(2);
        for (int c = CellFirst; c <= CellLast; ++c) {
            EXPECT_NEAR(Cxvel[c], u[c], 1e-12) << c;
            EXPECT_NEAR(Cyvel[c], v[c], 1e-12) << c;
            EXPECT_NEAR(Czvel[c], w[c], 1e-12) << c;
        }
        for (int e = 1; e <= 3; ++e) EXPECT_NEAR(MaxResidual[e], res[e], 1e-10 * (1.0 + res[e])) << e;
        Freal(52, 1) = 0.0;
        Freal(51) = 0.0;
        CoriolisOn = 0;
        Fint(96) = 0;
        Gint(50, 9) = 0;
    }
}

// The section discharge of the U equation (once per step in every form) and
// the F 218 cell dump of every equation solved.
TEST_F(VelocityStep, OptionalStepsRunInOrderPerForm) {
    struct Case {
        const char* name;
        int f206, g50third, f69fourth;
        int sectionCalls;  // the U equation's section discharge
        std::vector<int> dumps;
    };
    const Case cases[] = {
        {"serial", 0, 0, 0, 1, {1, 2, 3}},
        {"parallel", 4, 0, 0, 1, {1, 2, 3}},
        {"parallel forced serial by G 50", 4, 1, 0, 1, {1, 2, 3}},
        {"W not solved", 0, 0, 1, 1, {1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build();
        setForm(k.f206, 2);
        Gint(50, 3) = k.g50third;
        Fint(69, 4) = k.f69fourth;
        Fint(413) = 2;         // section discharges
        Fint(218) = 0;         // bug trap at the first iteration
        Fint(218, 2) = 1;
        for (int c = 1; c <= NoCells; ++c) Czvel[c] = 0.25;
        const int sectionsBefore = enforceSectionDischargeCalls();
        const size_t logBefore = log().size();
        velocityStep(1);
        EXPECT_EQ(enforceSectionDischargeCalls() - sectionsBefore, k.sectionCalls);
        EXPECT_EQ(dumpedEquations(log().substr(logBefore)), k.dumps);
        if (k.f69fourth) {
            for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Czvel[c], 0.25);
            EXPECT_EQ(Equation, 2);
        }
        Fint(413) = 0;
        Fint(218, 2) = 0;
    }
}

// The wind drives the surface in every form of the assembly.
TEST_F(VelocityStep, WindDrivesTheSurfaceInEveryForm) {
    const struct {
        const char* name;
        int f206, g50third;
    } cases[] = {{"serial", 0, 0}, {"parallel", 4, 0}, {"parallel forced serial by G 50", 4, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> u[2];
        for (int withWind = 0; withWind < 2; ++withWind) {
            build();
            setForm(k.f206, 2);
            Gint(50, 3) = k.g50third;
            Freal(52, 1) = withWind ? 10.0 : 0.0;
            Freal(52, 2) = 1.0;
            velocityStep(1);
            u[withWind] = copyOf(Cxvel);
        }
        double gain = 0.0;  // of the top cells' speed
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellt[c] == 0) gain = std::max(gain, u[1][c] - u[0][c]);
        EXPECT_GT(gain, 1e-6);
        Freal(52, 1) = 0.0;
    }
}

TEST_F(VelocityStep, BugTrapOnlyAtItsIterationAndFirstInnerSteps) {
    build();
    Fint(218) = 4;
    Fint(218, 2) = 1;
    const struct {
        int iter, m, dumps;
    } cases[] = {{5, 1, 3}, {5, 2, 3}, {5, 3, 0}, {4, 1, 0}};
    for (const auto& k : cases) {
        const size_t logBefore = log().size();
        Iter = k.iter;
        velocityStep(k.m);
        EXPECT_EQ(dumpedEquations(log().substr(logBefore)).size(), size_t(k.dumps)) << k.iter << " " << k.m;
    }
}

// F 291 (1st) 2: one-cell columns whose bed area exceeds 1.1 times the
// bottom face keep 0.8 of the old velocity.
TEST_F(VelocityStep, WideSingleCellColumnsBlendWithTheOldValue) {
    const BoxGridShape s{5, 0, 3, 1, 1.0, 1.0, 0.5};
    const double ratios[] = {1.2, 1.1};
    for (double ratio : ratios) {
        SCOPED_TRACE(ratio);
        build(s);
        wavyField();
        for (int c = 1; c <= NoCells; ++c) Cxvel_old[c] = -0.5;
        const auto start = copyOf(Cxvel);
        for (int b = 1; b <= NoBedCells; ++b) Barea[b] = ratio * std::fabs(Faz[Csurfb[Bcellb[b]]]);
        velocityStep(1);
        const auto solved = copyOf(Cxvel);

        build(s);
        wavyField();
        for (int c = 1; c <= NoCells; ++c) Cxvel_old[c] = -0.5;
        std::copy(start.begin(), start.end(), Cxvel);
        for (int b = 1; b <= NoBedCells; ++b) Barea[b] = ratio * std::fabs(Faz[Csurfb[Bcellb[b]]]);
        Fint(291) = 2;
        velocityStep(1);
        for (int c = CellFirst; c <= CellLast; ++c) {
            const double want = ratio > 1.15 ? 0.2 * solved[c] + 0.8 * -0.5 : solved[c];
            EXPECT_NEAR(Cxvel[c], want, 1e-12) << c;
        }
    }
}

TEST_F(VelocityStep, SlideModeZeroesTheLowestCells) {
    build();
    wavyField();
    SlideMode = 1;
    velocityStep(1);
    SlideMode = 0;
    for (int b = 1; b <= NoBedCells; ++b) {
        const int c = Bcellb[b];
        EXPECT_EQ(Cxvel[c], 0.0);
        EXPECT_EQ(Cyvel[c], 0.0);
        EXPECT_EQ(Czvel[c], 0.0);
        EXPECT_NE(Cxvel[c + 1], 0.0);
    }
}

// F 171 1: CinvAp2 is alpha over the U central coefficient before the
// neighbour sum, here the transient diagonal alone; both assembly forms.
TEST_F(VelocityStep, CinvAp2IsTakenBeforeTheNeighbourSum) {
    for (int f206 : {0, 3}) {
        SCOPED_TRACE(f206);
        build(BoxGridShape{6, 0, 3, 3, 1.0, 1.0, 0.5}, 1);
        Fint(171) = 1;
        setForm(f206, 2);
        wavyField();
        Freal(17) = 2.0;  // transient, time step 2 s
        for (int c = 1; c <= NoCells; ++c) CinvAp2[c] = -1.0;
        velocityStep(1);
        const auto u = copyOf(Cxvel);
        // The transient diagonal of U on its own.
        Equation = 1;
        Cf = Cxvel;
        Cf_old = Cxvel_old;
        for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
        transientTerm(CellFirst, CellLast);
        for (int c = CellFirst; c <= CellLast; ++c) {
            ASSERT_GT(Cap[c], 0.0);
            EXPECT_NEAR(CinvAp2[c], VelocityRelaxation / Cap[c], 1e-15) << c;
            EXPECT_GT(CinvAp2[c], CinvAp[c] * 1.0005) << c;  // CinvAp has the neighbour sum in
        }
        Freal(17) = 1e-20;
    }
}

// F 171 5: no ordinary solve; the velocities are the pseudo-velocities (no
// pressure here) and MaxResidual[4] comes from the new fluxes.
TEST_F(VelocityStep, PredictorOnlyPathTakesThePseudoVelocities) {
    build(BoxGridShape{6, 0, 3, 3, 1.0, 1.0, 0.5}, 5);
    Fint(171) = 5;
    wavyField();
    MaxResidual[4] = -1.0;
    MomentumAssembled = 1;
    velocityStep(1);
    EXPECT_TRUE(dumpedEquations(log()).empty());
    EXPECT_EQ(Equation, 4);
    EXPECT_GE(MaxResidual[4], 0.0);
    EXPECT_TRUE(std::isfinite(MaxResidual[4]));
    // Every cell's source is its net mass inflow through the new fluxes.
    for (int c = CellFirst; c <= CellLast; ++c) {
        const double in = Fflux[Csurfw[c]] - Fflux[Csurfe[c]] + Fflux[Csurfs[c]] - Fflux[Csurfn[c]] +
                          Fflux[Csurfb[c]] - Fflux[Csurft[c]];
        EXPECT_NEAR(Csource[c], in, 1e-9) << c;
    }
    // The velocities are the pseudo-velocities plus the pressure gradient (of
    // the pressure the predictor solved) over the U central coefficient.
    const auto u = copyOf(Cxvel), v = copyOf(Cyvel), w = copyOf(Czvel);
    const double* const hats[] = {nullptr, Cxvel_hat, Cyvel_hat, Czvel_hat};
    const std::vector<double>* const got[] = {nullptr, &u, &v, &w};
    double largest = 0.0;
    for (Equation = 1; Equation <= 3; ++Equation) {
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
        pressureGradient(CellFirst, CellLast);
        for (int c = CellFirst; c <= CellLast; ++c) {
            const double step = Csource[c] * CinvAp[c];
            largest = std::max(largest, std::fabs(step));
            EXPECT_NEAR((*got[Equation])[c], hats[Equation][c] + step, 1e-12) << c;
        }
    }
    EXPECT_GT(largest, 1e-6);  // the solved pressure did push
}

TEST_F(VelocityStep, PredictorFaceValueReproducesLinearFields) {
    build(BoxGridShape{3, 0, 1, 1, 1.0, 2.0, 0.5});
    std::vector<double> u(NoCells + 1, 0.0);
    int oneSided = 0;
    for (double slope : {0.0, 0.7, -2.5}) {
        for (int c = 1; c <= NoCells; ++c) u[c] = 3.0 + slope * Cxcenter[c];
        for (int f = FaceFirst; f <= FaceLast; ++f) {
            double value = 12345.0;
            const bool used = predictorFaceValue(f, u.data(), value);
            const bool want = Fcell1[f] > 0 && Fcell2[f] > 0 && ((Fcell11[f] > 0) != (Fcell22[f] > 0));
            ASSERT_EQ(used, want) << f;
            if (!used) {
                EXPECT_EQ(value, 12345.0);
                continue;
            }
            ++oneSided;
            // The face lies Fdist1 from the centre of Fcell1 along x.
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            const double x = Cxcenter[c1] + (Cxcenter[c2] > Cxcenter[c1] ? 1.0 : -1.0) * Fdist1[f];
            EXPECT_NEAR(value, 3.0 + slope * x, 1e-12) << f;
        }
    }
    EXPECT_EQ(oneSided, 6);  // two inner faces of the three-cell row, three fields
}

TEST_F(VelocityStep, UnusableCentralCoefficientOfUEndsTheRun) {
    EXPECT_EXIT(
        {
            build(BoxGridShape{1, 0, 1, 1, 1.0, 1.0, 0.5});
            Fint(206) = 0;
            velocityStep(1);
        },
        ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error 2, Cap("), std::string::npos);
}

}  // namespace

}  // namespace velocity_step_test
}  // namespace
