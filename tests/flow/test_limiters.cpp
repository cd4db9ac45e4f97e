// Pressure and flow limiters: column means of supercritical columns, the
// slope, vertical and outflow limits after the correction, and the pressure
// clip against a reference column.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/limiters.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

class PressureFlowLimiters : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetLimiterNotes();
    }
    void build(const BoxGridShape& s) {
        spec_ = s;
        buildBoxGrid(s);
        Cf = Cpcorr;
        for (int c = 1; c <= NoCells; ++c) {
            Cpres[c] = 1000.0 + 10.0 * c;
            Cf[c] = 0.1 * c;
        }
    }
    std::vector<double> pressures() const { return std::vector<double>(Cpres, Cpres + NoCells + 1); }
    BoxGridShape spec_;
};

// u_m^2 > 9.81 h: the column takes the means of Cpres and Cf; slower columns
// and water at rest keep theirs.
TEST_F(PressureFlowLimiters, SupercriticalColumnsTakeTheirMeans) {
    build({3, 0, 1, 4});  // three columns of 2 m depth
    const int fast = boxCell(spec_, 0, 0, 0), slow = boxCell(spec_, 1, 0, 0), still = boxCell(spec_, 2, 0, 0);
    // Mean speed 5 m/s (25 > 9.81 x 2), from U and V alike; 4 m/s (16 < 19.62).
    for (int k = 0; k < 4; ++k) {
        Cxvel[fast + k] = 3.0;
        Cyvel[fast + k] = 4.0;
        Cxvel[slow + k] = 4.0;
    }
    const std::vector<double> before = pressures();
    std::vector<double> corr(Cf, Cf + NoCells + 1);
    supercriticalPressure();
    const double meanP = (before[fast] + before[fast + 1] + before[fast + 2] + before[fast + 3]) / 4;
    const double meanF = (corr[fast] + corr[fast + 1] + corr[fast + 2] + corr[fast + 3]) / 4;
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(Cpres[fast + k], meanP);
        EXPECT_DOUBLE_EQ(Cf[fast + k], meanF);
        EXPECT_EQ(Cpres[slow + k], before[slow + k]);
        EXPECT_EQ(Cf[slow + k], corr[slow + k]);
        EXPECT_EQ(Cpres[still + k], before[still + k]);
    }
}

// F 136: a single-cell column with at most two lateral neighbours keeps the
// water surface to its most similar neighbour within the slope; cells with
// three or four neighbours and deeper columns are left.
TEST_F(PressureFlowLimiters, SlopeLimitOfEdgeColumns) {
    build({4, 0, 3, 1});  // dx = dy = 1: centre distance 1 to every neighbour
    Freal(136) = 0.01;    // L = 98.1 Pa
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 0.0;
    const int corner = boxCell(spec_, 0, 0, 0);  // neighbours e and n
    const int edge = boxCell(spec_, 2, 0, 0);    // three neighbours
    const int inner = boxCell(spec_, 1, 1, 0);   // four
    Cpres[Ccelle[corner]] = 5000.0;
    Cpres[Ccelln[corner]] = 1000.0;  // the more similar one
    Cpres[corner] = 2000.0;
    Cpres[edge] = 9000.0;
    Cpres[inner] = -9000.0;
    correctCornerFlow(1);
    EXPECT_DOUBLE_EQ(Cpres[corner], 1000.0 + 0.01 * 9810.0 * 1.0);
    EXPECT_EQ(Cpres[edge], 9000.0);
    EXPECT_EQ(Cpres[inner], -9000.0);

    // Slope 0: nothing happens.
    Freal(136) = 0.0;
    Cpres[corner] = 2000.0;
    correctCornerFlow(1);
    EXPECT_EQ(Cpres[corner], 2000.0);

    // A column of two cells is never limited.
    resetCaseState();
    build({4, 0, 1, 2});
    Freal(136) = 0.01;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 1000.0 * (c % 3);
    const std::vector<double> set = pressures();
    correctCornerFlow(1);
    EXPECT_EQ(pressures(), set);
}

// A tie (equal differences on two sides) takes the first existing neighbour
// of w, e, s, n; in still water nothing changes.
TEST_F(PressureFlowLimiters, SlopeLimitTieTakesTheFirstOfWestEastSouthNorth) {
    build({4, 0, 3, 1});  // the corners' neighbours have three neighbours each
    Freal(136) = 0.01;
    const double L = 0.01 * 9810.0;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 2000.0;
    const int southWest = boxCell(spec_, 0, 0, 0), southEast = boxCell(spec_, 3, 0, 0);
    Cpres[Ccelle[southWest]] = 1000.0;
    Cpres[Ccelln[southWest]] = 3000.0;
    Cpres[Ccellw[southEast]] = 3000.0;
    Cpres[Ccelln[southEast]] = 1000.0;
    correctCornerFlow(1);
    EXPECT_DOUBLE_EQ(Cpres[southWest], 1000.0 + L);  // east before north
    EXPECT_DOUBLE_EQ(Cpres[southEast], 3000.0 - L);  // west before north

    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 500.0;
    correctCornerFlow(1);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cpres[c], 500.0) << c;
}

// F 203 1 to 3 clip W and the flux of faces between stacked cells; F 203 3
// only where the cells are flat (r below 0.01).
TEST_F(PressureFlowLimiters, VerticalLimitAtFacesBetweenStackedCells) {
    struct Case {
        int mode;
        double dxy;    // plan size of the cells
        bool limited;  // whether any face is limited
    };
    const Case cases[] = {{1, 1.0, true}, {2, 1.0, true}, {3, 1.0, false}, {3, 100.0, true}, {4, 1.0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        SCOPED_TRACE(k.dxy);
        resetCaseState();
        BoxGridShape s{2, 0, 2, 2};
        s.dx = s.dy = k.dxy;
        build(s);
        Fint(203) = k.mode;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0;
            Cyvel[c] = 0.0;
            Czvel[c] = (c % 2) ? 0.5 : -0.5;
        }
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 1e6;
        std::vector<double> flux(Fflux, Fflux + NoSurfaces + 1);
        correctCornerFlow(1);
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            const bool stacked = c1 && c2 && (Ftype1[f] == 6 || Ftype2[f] == 6);
            if (!stacked || !k.limited) {
                EXPECT_EQ(Fflux[f], flux[f]) << f;
                continue;
            }
            double v;
            if (k.mode == 1) {
                v = 0.1;
            } else if (k.mode == 2) {
                v = Ckdist[c1] / Cidist[c1];
            } else {
                v = (Ckdist[c1] + Ckdist[c2]) / (Cidist[c1] + Cidist[c2] + Cjdist[c1] + Cjdist[c2]);
            }
            EXPECT_DOUBLE_EQ(Fflux[f], 1000.0 * Fareas[f] * v) << f;
            EXPECT_DOUBLE_EQ(Czvel[c1], std::fmin(0.5, v)) << f;
            EXPECT_DOUBLE_EQ(Czvel[c2], -std::fmin(0.5, v)) << f;
        }
    }
}

// F 550 1: a cell from which water only leaves gets the flux of its first
// side with a neighbour (s, w, n, e, b, t) turned round and cut to 1 %; the
// line is written at the last inner iteration with F 1 K.
TEST_F(PressureFlowLimiters, OutflowOnlyCellsAreTurned) {
    build({4, 0, 1, 1});  // cells 1..4 along x, faces between them east of each
    Fint(550) = 1;
    Fint(33, 2) = 3;
    Fletter(1) = 'K';
    Iter = 7;
    const double q = 2.0;
    auto setFlow = [q] {
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = (Fcell1[f] && Fcell2[f]) ? q : 0.0;
    };
    setFlow();
    Cgroup[2] = 1;  // an inflow cell of a group is never turned
    correctCornerFlow(2);  // not the last inner iteration: no line
    EXPECT_DOUBLE_EQ(Fflux[Csurfe[1]], -0.01 * q);
    EXPECT_EQ(Fflux[Csurfe[2]], q);
    EXPECT_EQ(Fflux[Csurfe[3]], q);
    EXPECT_EQ(occurrences(log(), "WarningSC"), 0);

    setFlow();
    correctCornerFlow(3);
    EXPECT_EQ(occurrences(log(), "WarningSC"), 1);
    EXPECT_NE(log().find("WarningSC, Iter 7, [2,2], corrected direction of flowe(1)\n"), std::string::npos);

    Fletter(1) = 'N';
    setFlow();
    correctCornerFlow(3);
    EXPECT_EQ(occurrences(log(), "WarningSC"), 1);
}

// A cell whose fluxes are all zero counts as outflow-only; turning zero
// leaves zero. A cell without any neighbour has nothing to turn and no line.
TEST_F(PressureFlowLimiters, OutflowOnlyEdgeCases) {
    build({2, 0, 1, 2});
    Fint(550) = 1;
    Fint(33, 2) = 1;
    Fletter(1) = 'K';
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    correctCornerFlow(1);
    for (int f = 1; f <= NoSurfaces; ++f) EXPECT_EQ(Fflux[f], 0.0) << f;
    // Every cell turned (a zero flux on) its first side with a neighbour.
    EXPECT_EQ(occurrences(log(), "WarningSC"), NoCells);

    resetCaseState();
    std::remove("ravavu");
    build({1, 0, 1, 1});
    Fint(550) = 1;
    Fint(33, 2) = 1;
    Fletter(1) = 'K';
    correctCornerFlow(1);
    EXPECT_EQ(occurrences(log(), "WarningSC"), 0);
}

// F 316 8: pressures above the reference column's plus 9810 are cut to it;
// without F 317, with j outside the grid or a dry reference nothing changes.
TEST_F(PressureFlowLimiters, ClipPressureAgainstTheReferenceColumn) {
    build({3, 0, 3, 2});
    const int istart = BlockTable[1].istart;
    const int j = 3;
    const int ref = static_cast<int>(zval[istart][j][0]);
    ASSERT_GT(ref, 0);
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = 0.0;
    Cpres[ref] = 500.0;
    Cpres[5] = 500.0 + 9810.0;      // at the limit: kept
    Cpres[6] = 500.0 + 9810.5;      // above: cut
    Cpres[7] = 1e6;
    const std::vector<double> before = pressures();

    clipPressure();  // no F 317
    EXPECT_EQ(pressures(), before);

    F317Table[1] = j;
    clipPressure();
    EXPECT_EQ(Cpres[5], 500.0 + 9810.0);
    EXPECT_EQ(Cpres[6], 500.0);
    EXPECT_EQ(Cpres[7], 500.0);
    EXPECT_EQ(Cpres[ref], 500.0);

    struct Bad {
        const char* name;
        int j;
        bool dry;
    };
    const Bad bad[] = {{"j beyond the grid", nj + 1, false}, {"dry reference column", j, true}};
    for (const Bad& k : bad) {
        SCOPED_TRACE(k.name);
        resetLimiterNotes();
        Cpres[7] = 1e6;
        const std::vector<double> set = pressures();
        F317Table[1] = k.j;
        const double column = zval[istart][j][0];
        if (k.dry) zval[istart][j][0] = 0.0;
        clipPressure();
        clipPressure();
        zval[istart][j][0] = column;
        EXPECT_EQ(pressures(), set);
    }
    EXPECT_EQ(occurrences(log(), "Warning: F 317 names column j = "), 2);
}
