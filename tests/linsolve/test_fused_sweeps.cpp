// The relaxation and residual carried by the first forward pass of the solve
// give the field, the relaxed equation, the per-cell residuals and the
// measure of the separate passes (relaxation and residual, then the solve).
#include "linsolve_fixture.h"

#include "core/linsolve/fused_sweeps.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"

#include <cmath>
#include <vector>

using FusedSweeps = LinsolveTest;

namespace {

struct State {
    std::vector<double> field, cap, source, perCell;
    double measure = 0.0;
};

State stateOf(int equation, double measure) {
    const int n = NoCells + 1;
    const double* perCell = equationResidualArray(equation);
    return State{std::vector<double>(Cf, Cf + n), std::vector<double>(Cap, Cap + n),
                 std::vector<double>(Csource, Csource + n), std::vector<double>(perCell, perCell + n), measure};
}

}  // namespace

TEST_F(FusedSweeps, SameFieldEquationAndResidualsAsTheSeparatePasses) {
    // 7 x 4 columns of 5 cells: the west neighbour lies 20 numbers back.
    BoxGridShape shape;
    shape.nx1 = 7;
    shape.ny = 4;
    shape.nz = 5;
    build(shape);
    struct Case {
        const char* name;
        int equation, chunks, sweeps;
        bool divide;
        double pinned;
    };
    const Case cases[] = {
        {"k, serial forms", 5, 0, 1, true, 1e300},
        {"epsilon, one chunk, wall cells pinned at 1e20", 6, 1, 1, true, 1e20},
        {"U, three chunks, multiplied", 1, 3, 1, false, 1e300},
        {"epsilon, four chunks, two sweeps", 6, 4, 2, true, 1e20},
        {"W, more chunks than a west step", 3, 12, 3, false, 1e300},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(153) = 1;
        Fint(206) = k.chunks;
        Equation = k.equation;
        K4Sweeps[k.equation] = k.sweeps;
        ResidualScale[k.equation] = 3.0;
        const double alpha = 0.7, factor = k.divide ? 0.7 : 1.0 / 0.7;
        // The relaxation reads the solved field, as the flow steps' does.
        const CellRelaxation relaxation{alpha, factor, k.divide, Cf, k.pinned};
        auto setUp = [&] {
            unevenEquation(true);
            for (int c = 0; c <= NoCells; ++c) Cf[c] = c == 0 ? 0.0 : std::cos(0.37 * c);
            pin(9, 0.25);
            Cap[50] = 2e20;  // a wall-law cell: pinned only under a limit of 1e20
            Csource[50] = 2e20 * 0.5;
            double* perCell = equationResidualArray(k.equation);
            for (int c = 0; c <= NoCells; ++c) perCell[c] = -7.0;
        };
        ASSERT_TRUE((setUp(), fusedSolveAvailable()));

        MaxResidual[k.equation] = 0.0;
        relaxAndComputeResidual(CellFirst, CellLast, relaxation);
        solveEquation();
        const State separate = stateOf(k.equation, MaxResidual[k.equation]);

        setUp();
        const double measure = relaxMeasureAndSolve(relaxation);
        const State fused = stateOf(k.equation, measure);

        // One thread: the chunks run one after the other in both forms.
        for (int c = 1; c <= NoCells; ++c) {
            ASSERT_EQ(fused.field[c], separate.field[c]) << c;
            ASSERT_EQ(fused.cap[c], separate.cap[c]) << c;
            ASSERT_EQ(fused.source[c], separate.source[c]) << c;
            ASSERT_EQ(fused.perCell[c], separate.perCell[c]) << c;
        }
        // The cells are added in another order when chunk borders go first.
        if (k.chunks <= 1)
            EXPECT_EQ(fused.measure, separate.measure);
        else
            EXPECT_NEAR(fused.measure, separate.measure, 1e-13 * separate.measure);
        EXPECT_GT(separate.measure, 0.1);
    }
}

TEST_F(FusedSweeps, OnlyWhereTheSolveHasAFusedForm) {
    buildChain(5);
    struct Case {
        const char* name;
        int equation, f153, f137, f164, k4;
        bool available;
    };
    const Case cases[] = {
        {"k", 5, 1, 0, 0, 1, true},
        {"pressure correction: its residual is the source sum", 4, 1, 0, 0, 1, false},
        {"large residuals reported (F 153 0)", 5, 0, 0, 0, 1, false},
        {"non-conformal side lists", 6, 1, 1, 0, 1, false},
        {"the parallel variants of F 164", 1, 1, 0, 27, 1, false},
        {"no sweep", 2, 1, 0, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Equation = k.equation;
        ResidualScale[k.equation] = 1.0;
        Fint(153) = k.f153;
        Fint(137) = k.f137;
        Fint(164) = k.f164;
        K4Sweeps[k.equation] = k.k4;
        EXPECT_EQ(fusedSolveAvailable(), k.available);
    }
    Equation = 5;
    Fint(153) = 1;
    Fint(137) = 0;
    Fint(164) = 0;
    K4Sweeps[5] = 1;
    ResidualScale[5] = 0.0;
    EXPECT_FALSE(fusedSolveAvailable()) << "a missing scale is reported by the separate residual";
}
