// Flow correction: face fluxes and velocities from the solved pressure
// correction, continuity after a converged solve, the F 157 selections, the
// pressure steps, the level correction, the block-1 treatments and the
// chunked form.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/flow_correction.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/point_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies of the arrays a correction writes.
struct FlowState {
    std::vector<double> u, v, w, p, flux, corr, level;
};

}  // namespace

class FlowCorrection : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetFlowCorrectionNotes();
        PressureRelaxation = 0.3;
        SlideMode = 0;
        threadsBefore_ = omp_get_max_threads();
    }
    void TearDown() override {
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }

    // The box, p' = Cpcorr, CinvAp differing from cell to cell, some flow.
    void build(const BoxGridShape& s) {
        spec_ = s;
        buildBoxGrid(s);
        Cf = Cpcorr;
        for (int c = 1; c <= NoCells; ++c) {
            CinvAp[c] = 1e-3 * (1 + c % 3);
            Cxvel[c] = 0.5 + 0.01 * c;
            Cyvel[c] = 0.1 - 0.002 * c;
            Czvel[c] = 0.01 * (c % 5);
            Cpres[c] = 100.0 * c;
            Csource[c] = 0.5 * ((c % 7) - 3);
        }
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = (Fcell1[f] && Fcell2[f]) ? 0.3 * ((f % 11) - 5) : 0.0;
    }
    void setCorrection(const std::function<double(int)>& fn) {
        for (int c = 1; c <= NoCells; ++c) Cf[c] = fn(c);
    }
    // A smooth field varying in all three directions.
    void smoothCorrection() {
        setCorrection([](int c) {
            return 3.0 * Cxcenter[c] + 2.0 * Cycenter[c] + 5.0 * Czcenter[c] + 0.5 * Cxcenter[c] * Cycenter[c];
        });
    }

    int ix(int c) const { return (c - 1) / (spec_.ny * spec_.nz); }
    int iy(int c) const { return (c - 1) / spec_.nz % spec_.ny; }
    int iz(int c) const { return (c - 1) % spec_.nz; }
    bool interior(int f) const { return Fcell1[f] != 0 && Fcell2[f] != 0; }
    bool vertical(int f) const { return Ftype1[f] == 5 || Ftype1[f] == 6 || Ftype2[f] == 5 || Ftype2[f] == 6; }

    // The plain correction a_f (p'(c1) - p'(c2)) of an interior face; the
    // weight of a cell is the distance from the face to the other cell.
    double plainFluxChange(int f) const {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double w1 = Fdist2[f] / (Fdist1[f] + Fdist2[f]), w2 = 1.0 - w1;
        return 1000.0 * Fareas[f] * Fareas[f] * (w1 * CinvAp[c1] + w2 * CinvAp[c2]) * (Cf[c1] - Cf[c2]);
    }
    // Sum of Ckdist over the column of c.
    double halfDepth(int c) const {
        while (Ccellb[c]) c = Ccellb[c];
        double s = 0;
        for (; c; c = Ccellt[c]) s += Ckdist[c];
        return s;
    }

    FlowState save() const {
        FlowState s;
        auto copy = [](const double* a, int n) { return std::vector<double>(a, a + n + 1); };
        s.u = copy(Cxvel, NoCells);
        s.v = copy(Cyvel, NoCells);
        s.w = copy(Czvel, NoCells);
        s.p = copy(Cpres, NoCells);
        s.corr = copy(Cf, NoCells);
        s.flux = copy(Fflux, NoSurfaces);
        if (Csurfacework) s.level = copy(Csurfacework, NoBedCells);
        return s;
    }
    void restore(const FlowState& s) {
        auto put = [](double* a, const std::vector<double>& v) { std::memcpy(a, v.data(), v.size() * sizeof(double)); };
        put(Cxvel, s.u);
        put(Cyvel, s.v);
        put(Czvel, s.w);
        put(Cpres, s.p);
        put(Cf, s.corr);
        put(Fflux, s.flux);
        if (Csurfacework) put(Csurfacework, s.level);
    }
    void correctAll() { correctFlow(1, NoSurfaces, 1, NoCells); }

    BoxGridShape spec_;
    int threadsBefore_ = 1;
};

// Every interior face gets a_f (p'(c1) - p'(c2)) with the distance weights;
// boundary faces and faces between equal corrections keep their flux.
TEST_F(FlowCorrection, FaceFluxesTakeTheWeightedCoefficient) {
    build({4, 0, 3, 2});
    // Uneven distances: a swapped weight would show with the uneven CinvAp.
    for (int f = 1; f <= NoSurfaces; ++f)
        if (interior(f)) {
            Fdist1[f] = 0.2 + 0.05 * (f % 3);
            Fdist2[f] = 0.6;
        }
    // Equal between some south-north pairs, different elsewhere.
    setCorrection([this](int c) { return 10.0 * (ix(c) * ix(c) % 3) + 4.0 * iz(c) + (iy(c) == 2 ? 1.0 : 0.0); });
    const FlowState before = save();
    correctAll();
    int equalPairs = 0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!interior(f)) {
            EXPECT_EQ(Fflux[f], before.flux[f]) << "boundary face " << f;
            continue;
        }
        if (Cf[Fcell1[f]] == Cf[Fcell2[f]]) {
            ++equalPairs;
            EXPECT_EQ(Fflux[f], before.flux[f]) << "face " << f;
        }
        EXPECT_NEAR(Fflux[f], before.flux[f] + plainFluxChange(f), 1e-9 * (1 + std::fabs(Fflux[f]))) << f;
    }
    EXPECT_GT(equalPairs, 0);
}

// p' linear along the channel: every cell's velocity changes by
// -CinvAp Cvol dp'/dx, and the face fluxes change by the same velocity
// change times the face area (a consistent correction).
TEST_F(FlowCorrection, LinearCorrectionMovesVelocitiesAndFluxesAlike) {
    BoxGridShape s{5, 0, 3, 2};
    s.dx = 2.0;
    s.dy = 1.5;
    s.dz = 0.4;
    build(s);
    for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 2e-3;
    const double g = 40.0;  // Pa/m
    setCorrection([g](int c) { return g * Cxcenter[c]; });
    const FlowState before = save();
    correctAll();
    for (int c = 1; c <= NoCells; ++c) {
        const double du = -CinvAp[c] * Cvol[c] * g;
        EXPECT_NEAR(Cxvel[c] - before.u[c], du, 1e-12) << c;
        EXPECT_NEAR(Cyvel[c], before.v[c], 1e-15) << c;
        EXPECT_NEAR(Czvel[c], before.w[c], 1e-15) << c;
        EXPECT_NEAR(Cpres[c], before.p[c] + PressureRelaxation * Cf[c], 1e-9) << c;
    }
    const double du = -2e-3 * Cvol[1] * g;
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!interior(f)) continue;
        const double expected = (Ftype1[f] == 2) ? 1000.0 * du * Fax[f] : 0.0;
        EXPECT_NEAR(Fflux[f] - before.flux[f], expected, 1e-9) << f;
    }
}

// A closed box with an unbalanced flux field: after equation 4 is assembled
// and solved to convergence, the corrected fluxes leave no cell a defect.
TEST_F(FlowCorrection, ConvergedCorrectionRemovesEveryDefect) {
    build({4, 0, 3, 3});
    for (int f = 1; f <= NoSurfaces; ++f)
        if (interior(f)) Fflux[f] = 50.0 * std::sin(1.7 * f) + 20.0 * ((f % 4) - 1.5);
    auto defect = [](int c) {
        return Fflux[Csurfe[c]] - Fflux[Csurfw[c]] + Fflux[Csurfn[c]] - Fflux[Csurfs[c]] + Fflux[Csurft[c]] -
               Fflux[Csurfb[c]];
    };
    double largest = 0;
    for (int c = 1; c <= NoCells; ++c) largest = std::fmax(largest, std::fabs(defect(c)));
    ASSERT_GT(largest, 10.0);

    // Equation 4: the face coefficients of the correction, the defect as source.
    Equation = 4;
    for (int c = 1; c <= NoCells; ++c) Cae[c] = Caw[c] = Can[c] = Cas[c] = Cat[c] = Cab[c] = 0.0;
    double* side[7] = {nullptr, Cas, Cae, Can, Caw, Cab, Cat};
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!interior(f)) continue;
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double w1 = Fdist2[f] / (Fdist1[f] + Fdist2[f]);
        const double a = 1000.0 * Fareas[f] * Fareas[f] * (w1 * CinvAp[c1] + (1 - w1) * CinvAp[c2]);
        side[Ftype1[f]][c1] = a;
        side[Ftype2[f]][c2] = a;
    }
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        Csource[c] = -defect(c);
        Cf[c] = 0.0;
    }
    symmetricGaussSeidel(1, NoCells, 20000);

    correctAll();
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(defect(c), 0.0, 1e-8 * largest) << c;
}

// Table of the velocity selections, each against the plain correction
// (F 157 0, third F 69 integer 0, F 388 1) on a sloped box where every
// component changes.
TEST_F(FlowCorrection, VelocitySelectionsScaleOrDropComponents) {
    BoxGridShape s{5, 0, 4, 3};
    s.slope = 0.1;
    build(s);
    smoothCorrection();
    const FlowState start = save();
    correctAll();
    std::vector<double> du(NoCells + 1), dv(NoCells + 1), dw(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) {
        du[c] = Cxvel[c] - start.u[c];
        dv[c] = Cyvel[c] - start.v[c];
        dw[c] = Czvel[c] - start.w[c];
        ASSERT_NE(du[c], 0.0);
        ASSERT_NE(dv[c], 0.0);
        ASSERT_NE(dw[c], 0.0);
    }

    using Factors = std::array<double, 3>;
    struct Case {
        const char* name;
        void (*set)();
        std::function<Factors(int)> factors;  // of the plain U, V and W changes
    };
    const double shallowF86 = 4.0;
    auto depthScale = [this, shallowF86](int c) {
        const double r = std::fmin(1.0, 2.0 * halfDepth(c) / shallowF86);
        return r * r;
    };
    const Case cases[] = {
        {"F 388 0.5", [] { Freal(388) = 0.5; }, [](int) { return Factors{0.5, 0.5, 0.5}; }},
        {"third F 69 integer 1", [] { Fint(69, 3) = 1; }, [](int) { return Factors{1, 1, 0}; }},
        {"third F 69 integer 2", [] { Fint(69, 3) = 2; }, [](int) { return Factors{0, 0, 0}; }},
        {"F 157 1, third F 69 integer 1", [] { Fint(157) = 1; Fint(69, 3) = 1; },
         [](int) { return Factors{1, 1, 0}; }},
        {"F 157 3 deep columns keep W", [] { Fint(157) = 3; Fint(69, 3) = 1; },
         [](int) { return Factors{1, 1, 1}; }},
        {"F 157 6 in deep water", [] { Fint(157) = 6; Freal(86) = 0.001; }, [](int) { return Factors{1, 1, 1}; }},
        {"F 157 6 below F 86", [] { Fint(157) = 6; Freal(86) = 4.0; },
         [depthScale](int c) { const double r = depthScale(c); return Factors{r, r, r}; }},
        {"F 157 30 without F 36 11", [] { Fint(157) = 30; }, [](int) { return Factors{0, 0, 0}; }},
        {"F 157 12 (no such selection)", [] { Fint(157) = 12; }, [](int) { return Factors{0, 0, 0}; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(157) = 0;
        Fint(69, 3) = 0;
        Freal(388) = 1.0;
        Freal(86) = 0.001;
        k.set();
        restore(start);
        correctAll();
        for (int c = 1; c <= NoCells; ++c) {
            const Factors f = k.factors(c);
            EXPECT_NEAR(Cxvel[c] - start.u[c], f[0] * du[c], 1e-12 * (1 + std::fabs(du[c]))) << c;
            EXPECT_NEAR(Cyvel[c] - start.v[c], f[1] * dv[c], 1e-12 * (1 + std::fabs(dv[c]))) << c;
            EXPECT_NEAR(Czvel[c] - start.w[c], f[2] * dw[c], 1e-12 * (1 + std::fabs(dw[c]))) << c;
        }
    }
}

// F 157 11: U and V as usual, W by its vertical term only, so a correction
// varying along the sloped channel alone leaves W, one varying with height
// alone changes W as the plain correction does.
TEST_F(FlowCorrection, VerticalOnlySelectionKeepsTheVerticalTerm) {
    BoxGridShape s{5, 0, 3, 3};
    s.slope = 0.2;
    build(s);
    const FlowState start = save();
    struct Field {
        const char* name;
        double (*fn)(int);
    };
    const Field fields[] = {{"along x", [](int c) { return 7.0 * Cxcenter[c]; }},
                            {"by level", [](int c) { return 3.0 * ((c - 1) % 3) * ((c - 1) % 3); }}};
    for (const Field& fld : fields) {
        SCOPED_TRACE(fld.name);
        Fint(157) = 0;
        restore(start);
        setCorrection(fld.fn);
        correctAll();
        std::vector<double> du(NoCells + 1), dw(NoCells + 1);
        for (int c = 1; c <= NoCells; ++c) {
            du[c] = Cxvel[c] - start.u[c];
            dw[c] = Czvel[c] - start.w[c];
        }
        Fint(157) = 11;
        restore(start);
        setCorrection(fld.fn);
        correctAll();
        bool alongX = fld.fn == fields[0].fn;
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NEAR(Cxvel[c] - start.u[c], du[c], 1e-12) << c;
            if (alongX) {
                EXPECT_NE(dw[c], 0.0) << c;  // the slope couples W to the i difference
                EXPECT_EQ(Czvel[c], start.w[c]) << c;
            } else {
                EXPECT_NEAR(Czvel[c] - start.w[c], dw[c], 1e-12) << c;
            }
        }
    }
}

// F 157 3: in a shallow column (depth / sqrt(bed area) <= 0.1) the U and V
// changes are clipped to 4.54 (h / ks)^(1/6) sqrt(k) and W is left.
TEST_F(FlowCorrection, ShallowColumnsClipTheHorizontalChange) {
    BoxGridShape s{4, 0, 3, 1};
    s.dx = s.dy = 10.0;
    s.dz = 0.5;
    s.slope = 0.005;  // W takes a share of the i difference
    build(s);
    for (int c = 1; c <= NoCells; ++c) {
        Croughness[c] = 0.05;
        Ckinen[c] = 1e-4;
    }
    setCorrection([](int c) { return 500.0 * Cxcenter[c] - 300.0 * Cycenter[c]; });
    const FlowState start = save();
    correctAll();
    std::vector<double> du(NoCells + 1), dv(NoCells + 1), dw(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) {
        du[c] = Cxvel[c] - start.u[c];
        dv[c] = Cyvel[c] - start.v[c];
        dw[c] = Czvel[c] - start.w[c];
    }
    restore(start);
    Fint(157) = 3;
    correctAll();
    for (int c = 1; c <= NoCells; ++c) {
        const double h = 2.0 * Ckdist[c];
        ASSERT_LE(h / std::sqrt(Fareas[Csurfb[c]]), 0.1);
        const double ul = 4.54 * std::pow(h / (0.05 + 1e-20), 0.166667) * std::sqrt(1e-4);
        ASSERT_GT(std::fabs(du[c]), ul);
        ASSERT_GT(std::fabs(dv[c]), ul);
        ASSERT_NE(dw[c], 0.0);
        EXPECT_NEAR(Cxvel[c] - start.u[c], std::fmax(-ul, std::fmin(ul, du[c])), 1e-12) << c;
        EXPECT_NEAR(Cyvel[c] - start.v[c], std::fmax(-ul, std::fmin(ul, dv[c])), 1e-12) << c;
        EXPECT_EQ(Czvel[c], start.w[c]) << c;
    }
}

// F 157 1 and 2 near shallow edges of single-cell columns.
TEST_F(FlowCorrection, ShallowEdgeRulesOfSingleCellColumns) {
    // 4 x 3 single-cell columns: two interior cells with four lateral
    // neighbours, every other cell on an edge.
    BoxGridShape s{4, 0, 3, 1};
    s.dz = 0.1;
    build(s);
    smoothCorrection();
    const FlowState start = save();
    auto allFour = [](int c) { return Ccelle[c] && Ccellw[c] && Ccelln[c] && Ccells[c]; };

    // F 157 1, every column shallow (Ckdist 0.05 <= 0.5 F 86): the edge cells
    // and their faces are left, the interior cells and the face between them
    // are corrected normally.
    Fint(157) = 1;
    Freal(86) = 1.0;
    correctAll();
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cxvel[c] != start.u[c], allFour(c)) << c;
    }
    int corrected = 0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!interior(f)) continue;
        const bool both = allFour(Fcell1[f]) && allFour(Fcell2[f]);
        corrected += both;
        EXPECT_NEAR(Fflux[f] - start.flux[f], both ? plainFluxChange(f) : 0.0, 1e-9) << f;
    }
    EXPECT_EQ(corrected, 1);

    // In deep water (F 86 small) F 157 1 corrects everything.
    restore(start);
    Freal(86) = 0.001;
    correctAll();
    for (int c = 1; c <= NoCells; ++c) EXPECT_NE(Cxvel[c], start.u[c]) << c;

    // F 157 2 in a one-cell-wide channel: the end cells have one lateral
    // neighbour and are left, with their faces.
    resetCaseState();
    BoxGridShape narrow{4, 0, 1, 1};
    build(narrow);
    smoothCorrection();
    const FlowState start2 = save();
    Fint(157) = 2;
    correctAll();
    for (int c = 1; c <= NoCells; ++c) {
        const bool end = ix(c) == 0 || ix(c) == 3;
        EXPECT_EQ(Cxvel[c] != start2.u[c], !end) << c;
    }
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (!interior(f)) continue;
        const bool inner = ix(Fcell1[f]) != 0 && ix(Fcell2[f]) != 3;
        EXPECT_NEAR(Fflux[f] - start2.flux[f], inner ? plainFluxChange(f) : 0.0, 1e-9) << f;
    }
}

// Which faces the selections correct.
TEST_F(FlowCorrection, FaceSelections) {
    build({4, 0, 3, 2});
    smoothCorrection();
    const FlowState start = save();
    auto topPair = [](int f) { return Ccellt[Fcell1[f]] == 0 && Ccellt[Fcell2[f]] == 0; };
    const double f86 = 3.0;
    struct Case {
        const char* name;
        void (*set)();
        std::function<double(int)> factor;  // of a_f per interior face
        bool velocities;                    // whether velocities change at all
    };
    const Case cases[] = {
        {"F 157 10", [] { Fint(157) = 10; }, [](int) { return 0.0; }, true},
        {"F 157 20", [] { Fint(157) = 20; }, [](int) { return 0.0; }, true},
        {"F 36 11", [] { Fint(157) = 30; Fint(36) = 11; }, [topPair](int f) { return topPair(f) ? 0.0 : 1.0; },
         true},
        {"third F 69 integer 1", [] { Fint(69, 3) = 1; }, [this](int f) { return vertical(f) ? 0.0 : 1.0; }, true},
        {"F 157 6", [] { Fint(157) = 6; Freal(86) = 3.0; },
         [this, f86](int f) {
             const double r = std::fmin(1.0, (halfDepth(Fcell1[f]) + halfDepth(Fcell2[f])) / f86);
             return r * r;
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(157) = 0;
        Fint(36) = 0;
        Fint(69, 3) = 0;
        Freal(86) = 0.001;
        k.set();
        restore(start);
        correctAll();
        int changedCells = 0;
        for (int c = 1; c <= NoCells; ++c) changedCells += Cxvel[c] != start.u[c];
        EXPECT_EQ(changedCells > 0, k.velocities);
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (!interior(f)) continue;
            EXPECT_NEAR(Fflux[f] - start.flux[f], k.factor(f) * plainFluxChange(f), 1e-9) << f;
        }
    }
}

// Pressure: relaxed correction for F 171 <= 1, none for F 171 2; F 258 100
// and 101 take the pressure from the defect and touch nothing else.
TEST_F(FlowCorrection, PressureSteps) {
    build({3, 0, 2, 2});
    smoothCorrection();
    const FlowState start = save();
    struct Case {
        const char* name;
        void (*set)();
        std::function<double(int)> pressure;
        bool flowCorrected;
    };
    const Case cases[] = {
        {"F 171 1", [] { Fint(171) = 1; }, [&start](int c) { return start.p[c] + 0.3 * Cf[c]; }, true},
        {"F 171 2", [] { Fint(171) = 2; }, [&start](int c) { return start.p[c]; }, true},
        {"F 258 100", [] { Fint(258) = 100; }, [](int c) { return 0.2 * Csource[c]; }, false},
        {"F 258 101", [] { Fint(258) = 101; }, [&start](int c) { return start.p[c] + 0.2 * Csource[c]; }, false},
        {"F 258 7", [] { Fint(258) = 7; }, [&start](int c) { return start.p[c]; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(171) = 0;
        Fint(258) = 0;
        k.set();
        restore(start);
        correctAll();
        bool flowChanged = false;
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_DOUBLE_EQ(Cpres[c], k.pressure(c)) << c;
            flowChanged |= Cxvel[c] != start.u[c] || Czvel[c] != start.w[c];
        }
        for (int f = 1; f <= NoSurfaces; ++f) flowChanged |= Fflux[f] != start.flux[f];
        EXPECT_EQ(flowChanged, k.flowCorrected);
    }
}

// F 36 11: a top cell's pressure falls linearly to zero at the surface; with
// equal heights that is a third of the cell below.
TEST_F(FlowCorrection, TopCellsOfPiezometricRuns) {
    build({3, 0, 2, 2});
    setCorrection([](int) { return 0.0; });
    Fint(36) = 11;
    correctAll();
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] == 0) {
            EXPECT_NEAR(Cpres[c], Cpres[Ccellb[c]] / 3.0, 1e-9) << c;
        } else {
            EXPECT_EQ(Cpres[c], 100.0 * c);
        }
    }
}

// F 372 2 in a slide computation: no negative pressure, the top cell at most
// hydrostatic at its centre; nothing happens outside a slide computation.
TEST_F(FlowCorrection, SlidePressureLimits) {
    build({3, 0, 2, 2});
    setCorrection([](int) { return 0.0; });
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = (c % 2) ? -50.0 : 1e5;
    const FlowState start = save();
    Fint(372) = 2;
    correctAll();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cpres[c], start.p[c]);
    SlideMode = 1;
    correctAll();
    for (int c = 1; c <= NoCells; ++c) {
        if (start.p[c] < 0) {
            EXPECT_EQ(Cpres[c], 0.0) << c;
        } else {
            ASSERT_EQ(Ccellt[c], 0);
            EXPECT_DOUBLE_EQ(Cpres[c], 9810.0 * Ckdist[c]) << c;
        }
    }
}

// F 271 1 and 2: each bed cell's level change gains d 0.0001019 / k times
// the fourth K 3 value, d the sum of its column mean of p' minus those of its
// k lateral neighbours; without a neighbour it is set to 0.
TEST_F(FlowCorrection, LevelCorrectionOfBedCells) {
    Fint(271) = 1;
    BoxGridShape s{4, 0, 3, 2};
    s.dx = 2.0;
    build(s);
    ASSERT_NE(Csurfacework, nullptr);
    Kreal(3, 4) = 0.4;
    const double g = 5.0;
    setCorrection([g](int c) { return g * Cxcenter[c] + (c % 2); });  // same column mean across y
    for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 1.0;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Fint(271) = mode;
        for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 1.0;
        correctAll();
        for (int b = 1; b <= NoBedCells; ++b) {
            const int c = Bcellb[b];
            const int k = (Ccelle[c] != 0) + (Ccellw[c] != 0) + (Ccelln[c] != 0) + (Ccells[c] != 0);
            // Only the i neighbours differ: an end column sees one of them.
            double d = 0;
            if (!Ccellw[c]) d = -g * s.dx;
            if (!Ccelle[c]) d = g * s.dx;
            EXPECT_NEAR(Csurfacework[b], 1.0 + d * 0.0001019 / k * 0.4, 1e-15) << b;
        }
    }
    // Neither option 3 nor a missing array touches it; a lone column is reset.
    Fint(271) = 3;
    for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 1.0;
    correctAll();
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(Csurfacework[b], 1.0);

    resetCaseState();
    Fint(271) = 1;
    build({1, 0, 1, 2});
    Csurfacework[1] = 3.0;
    correctAll();
    EXPECT_EQ(Csurfacework[1], 0.0);
}

TEST_F(FlowCorrection, LevelCorrectionWithoutItsArrayIsNoted) {
    build({3, 0, 2, 2});
    ASSERT_EQ(Csurfacework, nullptr);
    smoothCorrection();
    Fint(271) = 1;
    correctAll();
    correctAll();
    EXPECT_EQ(occurrences(log(), "Warning: F 271 1 without the level work array, no level correction\n"), 1);
}

// F 157 51: the factor min(1/Cvol, 3 / (dx dy F 94)); with the default F 94
// (negative) or a degenerate first cell the plain factor, noted once.
TEST_F(FlowCorrection, LimitedFactorOfSelection51) {
    build({3, 0, 3, 2});  // Cvol 0.5, 1/Cvol 2
    smoothCorrection();
    const FlowState start = save();
    correctAll();
    std::vector<double> du(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) du[c] = Cxvel[c] - start.u[c];
    Fint(157) = 51;
    struct Case {
        const char* name;
        double f94;
        bool degenerate;
        double factor;  // of the plain change
        bool noted;
    };
    const Case cases[] = {{"F 94 3: limit 1", 3.0, false, 0.5, false},
                          {"F 94 0.5: limit above 1/Cvol", 0.5, false, 1.0, false},
                          {"default F 94", -0.001, false, 1.0, true},
                          {"degenerate first cell", 3.0, true, 1.0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetFlowCorrectionNotes();
        std::remove("ravavu");
        Freal(94, 1) = k.f94;
        const double x = Xgrid[1][2];
        if (k.degenerate) Xgrid[1][2] = Xgrid[2][2];
        correctAll();  // noted once
        restore(start);
        correctAll();
        Xgrid[1][2] = x;
        for (int c = 1; c <= NoCells; ++c)
            EXPECT_NEAR(Cxvel[c] - start.u[c], k.factor * du[c], 1e-12 * (1 + std::fabs(du[c]))) << c;
        EXPECT_EQ(occurrences(log(), "Warning: F 157 51 gives no positive correction limit"), k.noted ? 1 : 0);
    }
}

// F 157 4 and 5 at the corners of single-cell columns: no W change; with 5
// the U change is at most 0.2 |U|.
TEST_F(FlowCorrection, CornerCellsOfSelections4And5) {
    BoxGridShape s{3, 0, 3, 1};
    s.slope = 0.05;
    build(s);
    setCorrection([](int c) { return 4000.0 * Cxcenter[c] + 10.0 * Cycenter[c]; });
    const FlowState start = save();
    auto corner = [](int c) { return (!Ccelle[c] || !Ccellw[c]) && (!Ccelln[c] || !Ccells[c]); };
    correctAll();
    std::vector<double> du(NoCells + 1), dw(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) {
        du[c] = Cxvel[c] - start.u[c];
        dw[c] = Czvel[c] - start.w[c];
    }
    for (int v : {4, 5}) {
        SCOPED_TRACE(v);
        Fint(157) = v;
        restore(start);
        correctAll();
        for (int c = 1; c <= NoCells; ++c) {
            if (!corner(c)) {
                EXPECT_NEAR(Cxvel[c] - start.u[c], du[c], 1e-12) << c;
                EXPECT_NEAR(Czvel[c] - start.w[c], dw[c], 1e-12) << c;
                continue;
            }
            EXPECT_EQ(Czvel[c], start.w[c]) << c;
            if (v == 5) {
                EXPECT_NEAR(std::fabs(Cxvel[c] - start.u[c]), 0.2 * std::fabs(start.u[c]), 1e-12) << c;
            }
        }
    }
}

// F 372 1: p' of a cell with one to three lateral neighbours stays within
// their range widened by 981 sqrt(Barea); interior cells are left.
TEST_F(FlowCorrection, CorrectionLimitOfBlock1) {
    build({4, 0, 3, 1});
    setCorrection([](int) { return 0.0; });
    const int edge = 1, inner = 5;  // (0,0) corner, (1,1) interior
    ASSERT_FALSE(Ccelle[inner] == 0 || Ccellw[inner] == 0 || Ccelln[inner] == 0 || Ccells[inner] == 0);
    Cf[edge] = 1e6;
    Cf[inner] = -1e6;
    limitCorrection();
    EXPECT_DOUBLE_EQ(Cf[edge], 981.0 * std::sqrt(Barea[Cbedcell[edge]]));
    EXPECT_EQ(Cf[inner], -1e6);
    // Through correctFlow: the limited value is the one applied.
    Cf[edge] = 1e6;
    Fint(372) = 1;
    const double p = Cpres[edge];
    correctAll();
    EXPECT_DOUBLE_EQ(Cpres[edge], p + 0.3 * 981.0);
}

// F 437: the lowest cell of an interior corner column gets the mean of its
// two neighbours' column means; the cells above keep their pressure.
TEST_F(FlowCorrection, CornerPressureOfBlock1) {
    build({4, 0, 4, 2});
    const int c = boxCell(spec_, 1, 1, 0);
    // Cut the north and west neighbours away: a corner inside the block.
    Ccelln[c] = Ccellw[c] = 0;
    const int e = Ccelle[c], sth = Ccells[c];
    const double above = Cpres[c + 1];
    cornerPressure();
    EXPECT_DOUBLE_EQ(Cpres[c], 0.5 * 0.5 * (Cpres[e] + Cpres[e + 1]) + 0.5 * 0.5 * (Cpres[sth] + Cpres[sth + 1]));
    EXPECT_EQ(Cpres[c + 1], above);
    // Every other cell keeps its pressure.
    for (int x = 1; x <= NoCells; ++x) {
        if (x == c) continue;
        EXPECT_EQ(Cpres[x], 100.0 * x) << x;
    }
}

// F 206 = 4 on three threads: fluxes, velocities, pressures, the level change
// and p' bit for bit as one serial call, for every kind of step. The chunk
// ends cut columns apart.
TEST_F(FlowCorrection, ChunkedFormEqualsSerialBitForBit) {
    Fint(271) = 1;
    Fint(114) = 20;
    BoxGridShape s{5, 0, 3, 3};
    s.slope = 0.05;
    build(s);
    ASSERT_NE((NoCells / 4) % 3, 0);
    smoothCorrection();
    for (int c = 1; c <= NoCells; ++c) Ccelle2[c] = Ccelle[c] ? 0 : Ccellw[c];
    // A corner inside block 1 for F 437.
    const int cc = boxCell(s, 1, 1, 0);
    Ccelln[cc] = Ccellw[cc] = 0;
    const FlowState start = save();
    struct Case {
        const char* name;
        void (*set)();
    };
    const Case cases[] = {
        {"plain", [] {}},
        {"F 157 1", [] { Fint(157) = 1; Freal(86) = 2.0; }},
        {"F 157 2", [] { Fint(157) = 2; }},
        {"F 157 3", [] { Fint(157) = 3; }},
        {"F 157 6", [] { Fint(157) = 6; Freal(86) = 3.0; }},
        {"F 157 10", [] { Fint(157) = 10; Freal(86) = 50.0; }},
        {"F 157 20", [] { Fint(157) = 20; }},
        {"F 157 30, F 36 11", [] { Fint(157) = 30; Fint(36) = 11; }},
        {"F 271 2", [] { Fint(271) = 2; }},
        {"F 372 1, F 437", [] { Fint(372) = 1; Fint(437) = 1; }},
        {"F 372 2, F 36 11, F 437", [] { Fint(372) = 2; SlideMode = 1; Fint(36) = 11; Fint(437) = 1; }},
        {"F 258 101", [] { Fint(258) = 101; }},
    };
    omp_set_num_threads(3);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(157) = 0;
        Fint(36) = 0;
        Fint(271) = 0;
        Fint(372) = 0;
        Fint(437) = 0;
        Fint(258) = 0;
        Freal(86) = 0.001;
        SlideMode = 0;
        k.set();
        restore(start);
        correctAll();
        const FlowState serial = save();
        restore(start);
        Fint(206) = 4;
        correctActiveFlow();
        Fint(206) = 0;
        const FlowState chunked = save();
        auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
        };
        EXPECT_TRUE(same(serial.flux, chunked.flux));
        EXPECT_TRUE(same(serial.u, chunked.u));
        EXPECT_TRUE(same(serial.v, chunked.v));
        EXPECT_TRUE(same(serial.w, chunked.w));
        EXPECT_TRUE(same(serial.p, chunked.p));
        EXPECT_TRUE(same(serial.corr, chunked.corr));
        EXPECT_TRUE(same(serial.level, chunked.level));
        EXPECT_FALSE(same(serial.u, start.u) && same(serial.p, start.p));
    }
}

namespace {

struct ThreadStepRecord {
    double shift;
    std::vector<int> seen;       // after-step visits per cell
    std::vector<int> partOf;     // the part that visited the cell
};

void shiftBefore(int first, int last, void* data) {
    const double s = static_cast<ThreadStepRecord*>(data)->shift;
    for (int c = first; c <= last; ++c) Cf[c] -= s;
}

void markAfter(int first, int last, int part, void* data) {
    auto* r = static_cast<ThreadStepRecord*>(data);
    for (int c = first; c <= last; ++c) {
        ++r->seen[c];
        r->partOf[c] = part;
    }
}

// The thread steps of the chunked correction: a shift of p' before it gives
// the bits of a serial shift and a serial correction (the shifted p' read
// across chunk ends), and the after-step visits every cell once, in parts
// that follow the cell order.
TEST_F(FlowCorrection, ChunkedFormRunsThreadStepsAroundTheCorrection) {
    BoxGridShape s{5, 0, 3, 3};
    build(s);
    smoothCorrection();
    const FlowState start = save();
    const double shift = 0.37;
    for (int c = 1; c <= NoCells; ++c) Cf[c] -= shift;
    correctAll();
    const FlowState serial = save();

    restore(start);
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(3);
    Fint(206) = 4;
    ThreadStepRecord record{shift, std::vector<int>(NoCells + 1, 0), std::vector<int>(NoCells + 1, -1)};
    CorrectionChunkSteps steps;
    steps.before = shiftBefore;
    steps.after = markAfter;
    steps.data = &record;
    correctFlowChunks(1, NoSurfaces, 1, NoCells, steps);
    Fint(206) = 0;
    omp_set_num_threads(threadsBefore);
    const FlowState chunked = save();

    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    EXPECT_TRUE(same(serial.flux, chunked.flux));
    EXPECT_TRUE(same(serial.u, chunked.u));
    EXPECT_TRUE(same(serial.w, chunked.w));
    EXPECT_TRUE(same(serial.p, chunked.p));
    EXPECT_TRUE(same(serial.corr, chunked.corr));
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(record.seen[c], 1) << c;
        if (c > 1) {
            EXPECT_GE(record.partOf[c], record.partOf[c - 1]) << c;
        }
    }
    EXPECT_EQ(record.partOf[1], 0);
    EXPECT_EQ(record.partOf[NoCells], 2);
}

}  // namespace
