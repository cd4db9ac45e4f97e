// The k, epsilon and constituent phases of the main flow loop, the k and
// epsilon equations of the other drivers and epsilon from k, on the box grid.
#include "core/flow/flow_phases.h"
#include "core/flow/turbulence_equations.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <omp.h>
#include <string>
#include <vector>

namespace {

class TurbulenceStepTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        spec.nx1 = 4;
        spec.ny = 3;
        spec.nz = 3;
        buildBoxGrid(spec);
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
        setRelaxationFromK3();
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 1e-3 * (1.0 + 0.1 * (c % 3));
            Cepsilon[c] = 1e-4 * (1.0 + 0.1 * (c % 5));
            if (Cgamma) Cgamma[c] = 1e-3;
            Cxvel[c] = 0.5;
        }
        // No wall faces: the box fixture leaves the wall distances unset.
        for (int f = 1; f <= NoSurfaces; ++f)
            if (Fflagflow[f] == -1) Fflagflow[f] = 0;
        // A transient run, so that every cell has a storage term on its diagonal.
        Freal(17) = 1.0;
        if (Ckinen_old && Cepsilon_old)
            for (int c = 0; c <= NoCells; ++c) Ckinen_old[c] = Ckinen[c], Cepsilon_old[c] = Cepsilon[c];
    }
    void TearDown() override {
        Iter = 0;
        CaseFolderTest::TearDown();
    }
    std::vector<double> field(const double* a) const { return std::vector<double>(a, a + NoCells + 1); }
};

// Serial forms, and the chunked ones (F 206 4 on three threads), where the k
// floor is taken in the region of the epsilon coefficients.
TEST_F(TurbulenceStepTest, FloorsHoldAfterTheStep) {
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(3);
    for (const int threads : {0, 4}) {
        SCOPED_TRACE("F 206 " + std::to_string(threads));
        Fint(206) = threads;
        setChunkSizes();
        // Negative and tiny values must come out on their floors.
        Freal(138) = 1e-8;
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = c % 2 ? -1.0 : 1e-12;
        for (int c = 1; c <= NoCells; ++c) Cepsilon[c] = -1.0;
        turbulenceStep(1);
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_GE(Ckinen[c], 1e-8) << c;
            EXPECT_GE(Cepsilon[c], 1e-16) << c;
            EXPECT_TRUE(std::isfinite(Ckinen[c]) && std::isfinite(Cepsilon[c])) << c;
        }
    }
    Fint(206) = 0;
    omp_set_num_threads(threadsBefore);
}

TEST_F(TurbulenceStepTest, TurbulenceEquationKeepsKOnItsFloor) {
    Freal(138) = 1e-6;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = -1.0;
    turbulenceEquation(5);
    turbulenceEquation(6);
    for (int c = CellFirst; c <= CellLast; ++c) EXPECT_GE(Ckinen[c], 1e-6) << c;
}

TEST_F(TurbulenceStepTest, ConstituentStepSolvesOverTheWholeGrid) {
    // Two constituents, uniform and steady: the range becomes the whole grid,
    // each constituent keeps its uniform value.
    std::vector<double> a(NoCells + 1, 2.0), b(NoCells + 1, 5.0);
    a[0] = b[0] = 0.0;
    double* rows[2] = {a.data(), b.data()};
    double** const savedWq = Cwq;
    Cwq = rows;
    Freal(17) = 0.0;
    Fint(50) = 2;
    CellFirst = 2;
    CellLast = NoCells - 1;
    FaceLast = 1;
    constituentStep(1);
    Cwq = savedWq;
    EXPECT_EQ(CellFirst, 1);
    EXPECT_EQ(CellLast, NoCells);
    EXPECT_EQ(FaceFirst, 1);
    EXPECT_EQ(FaceLast, NoSurfaces);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(a[c], 2.0, 1e-9) << c;
        EXPECT_NEAR(b[c], 5.0, 1e-9) << c;
    }
}

TEST_F(TurbulenceStepTest, EpsilonFromKByTheClosure) {
    Freal(527) = 2.0;
    const double k = 4e-3;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = k;
    TurbulenceModel = 18;
    Cgamma[1] = 0.0;
    epsilonFromK();
    EXPECT_DOUBLE_EQ(Cepsilon[1], k * k * 2.0 / 1e-20);
    EXPECT_DOUBLE_EQ(Cepsilon[2], k * k * 2.0 / (1e-3 + 1e-20));
    if (Bdepth && Cbedcell) {
        TurbulenceModel = 20;
        for (int b = 1; b <= NoBedCells; ++b) Bdepth[b] = 0.5;
        epsilonFromK();
        EXPECT_DOUBLE_EQ(Cepsilon[3], std::pow(k, 1.5) * 2.0 / (0.5 + 1e-20));
    }
}

}  // namespace
