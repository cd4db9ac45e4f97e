// Fixture of the solver and residual tests: a box grid with an empty
// equation context, and small known systems on it.
#pragma once

#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>
#include <vector>

namespace linsolve_test {

// Sets every coefficient of cell c to 0.
inline void clearCell(int c) {
    for (double* a : {Cap, Cae, Caw, Can, Cas, Cat, Cab, Csource}) a[c] = 0.0;
    for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb})
        if (a) a[c] = 0.0;
}

// Laplace equation: coefficient 1 to every existing neighbour, Cap their sum.
inline void laplace(int first, int last) {
    for (int c = first; c <= last; ++c) {
        clearCell(c);
        Cae[c] = Ccelle[c] ? 1.0 : 0.0;
        Caw[c] = Ccellw[c] ? 1.0 : 0.0;
        Can[c] = Ccelln[c] ? 1.0 : 0.0;
        Cas[c] = Ccells[c] ? 1.0 : 0.0;
        Cat[c] = Ccellt[c] ? 1.0 : 0.0;
        Cab[c] = Ccellb[c] ? 1.0 : 0.0;
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
    }
}

// Fixes the value of cell c.
inline void pin(int c, double v) {
    Cap[c] = 1e30;
    Csource[c] = 1e30 * v;
}

// Sources that make x the solution of the coefficients as they stand.
inline void sourcesForSolution(const std::vector<double>& x) {
    for (int c = 1; c <= NoCells; ++c) {
        double s = Cap[c] * x[c];
        const int nb[6] = {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c], Ccellt[c], Ccellb[c]};
        const double a[6] = {Cae[c], Caw[c], Can[c], Cas[c], Cat[c], Cab[c]};
        for (int k = 0; k < 6; ++k) s -= a[k] * x[nb[k]];
        Csource[c] = s;
    }
}

// An uneven, diagonally dominant equation over the grid cells on the six
// neighbours (horizontal false: on the cells above and below only), with
// `extraDiagonal` beyond the neighbour sum in Cap; returns its exact
// solution (NoCells + 2 values, elements 0 and NoCells + 1 zero).
inline std::vector<double> unevenEquation(bool horizontal, double extraDiagonal = 0.1) {
    std::vector<double> x(NoCells + 2, 0.0);
    for (int c = 1; c <= NoCells; ++c) x[c] = std::sin(0.7 * c) + 0.01 * c;
    for (int c = 1; c <= NoCells; ++c) {
        clearCell(c);
        const double w = 1.0 + 0.3 * std::cos(1.3 * c);
        if (horizontal) {
            Cae[c] = Ccelle[c] ? w : 0.0;
            Caw[c] = Ccellw[c] ? 1.2 : 0.0;
            Can[c] = Ccelln[c] ? 0.8 : 0.0;
            Cas[c] = Ccells[c] ? 0.9 * w : 0.0;
        }
        Cat[c] = Ccellt[c] ? 2.0 * w : 0.0;
        Cab[c] = Ccellb[c] ? 1.5 : 0.0;
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c] + extraDiagonal;
    }
    sourcesForSolution(x);
    return x;
}

}  // namespace linsolve_test

using namespace linsolve_test;

class LinsolveTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        SlideMode = 0;
        threadsBefore_ = omp_get_max_threads();
        omp_set_num_threads(1);
    }
    void TearDown() override {
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }

    // Builds the grid with the options already set and points Cf at the
    // solver's own array.
    void build(const BoxGridShape& s) {
        spec_ = s;
        buildBoxGrid(s);
        Cf = Cpcorr;
    }
    void buildChain(int cells) {
        BoxGridShape s;
        s.nx1 = cells;
        s.ny = 1;
        s.nz = 1;
        build(s);
    }

    BoxGridShape spec_;
    int threadsBefore_ = 1;
};
