// Bed-slope transport between bottom cells: the slope threshold, the limit of
// the downhill share, the along-face share, the steepest-descent receivers,
// the edge cells of steep beds, the explicit face transport and the dispatch.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_snmiq.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/slope_transport.h"

#include <cmath>
#include <string>
#include <vector>

class SlopeTransport : public CaseFolderTest {
protected:
    // Two fractions on a box of one layer; flow 1 m/s along y, no face flux,
    // beds flat at 0 and tops at 1 unless a test moves them.
    void build(const BoxGridShape& s, int f37 = 1) {
        shape_ = s;
        nfractions = 2;
        Fint(37) = f37;
        Freal(17) = 10.0;
        Diameter[1] = 0.001;
        Diameter[2] = 0.0002;
        buildBoxGrid(s);
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.0;
            Cyvel[c] = 1.0;
            Ckinen[c] = 0.001;
            setBed(c, 0.0);
        }
    }
    static void setBed(int c, double bed) {
        Ckdist[c] = 0.5;
        Czcenter[c] = bed + 0.5;
    }
    static int faceBetween(int a, int b) {
        for (int f = 1; f <= NoSurfaces; ++f)
            if ((Fcell1[f] == a && Fcell2[f] == b) || (Fcell1[f] == b && Fcell2[f] == a)) return f;
        return 0;
    }
    // The sum of what bedSlopeTransport added to cell c (coefficients and
    // central coefficient of fraction k).
    static double added(int k, int c) {
        return Capm[k][c] + Cfrac3[k][c] + Cfrac4[k][c] + Cfrac5[k][c] + Cfrac6[k][c];
    }
    void clearEquations() {
        for (int k = 1; k <= nfractions; ++k)
            for (double** a : {Capm, Csourcem, Cfrac3, Cfrac4, Cfrac5, Cfrac6})
                if (a)
                    for (int c = 0; c <= NoCells; ++c) a[k][c] = 0.0;
    }
    BoxGridShape shape_;
};

// A face of 100 m between centres: a bed step of 1 m is a slope of exactly
// 0.01, which is not treated; 1.01 m is.
TEST_F(SlopeTransport, SlopeThresholdAndZeroVelocity) {
    Fint(78, 1) = 5;
    build({2, 0, 1, 1});
    const int f = faceBetween(1, 2);
    Fdist1[f] = Fdist2[f] = 50.0;
    struct Case {
        double step, v;
        bool treated;
    } cases[] = {{1.0, 1.0, false}, {1.01, 1.0, true}, {-1.01, 1.0, true}, {1.01, 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        SCOPED_TRACE(c.v);
        clearEquations();
        setBed(2, c.step);
        Cyvel[1] = Cyvel[2] = c.v;
        bedSlopeTransport(1, NoSurfaces);
        for (int k = 1; k <= 2; ++k) {
            const double total = added(k, 1) + added(k, 2);
            EXPECT_TRUE(std::isfinite(total));
            EXPECT_EQ(total > 0.0, c.treated);
        }
    }
    // Downhill: from the higher second cell into the first.
    clearEquations();
    setBed(2, 1.01);
    Cyvel[1] = Cyvel[2] = 1.0;
    bedSlopeTransport(1, NoSurfaces);
    EXPECT_GT(Cfrac3[1][1], 0.0);
    EXPECT_EQ(Cfrac3[1][1], Capm[1][2]);
    EXPECT_EQ(Cfrac4[1][2], 0.0);
    EXPECT_EQ(Capm[1][1], 0.0);
}

// Very steep faces: F 78 5..8 carry at most 1000 x area x U x f, F 78 9
// grows with the slope; a face crossed at right angles carries nothing.
TEST_F(SlopeTransport, DownhillShareLimit) {
    for (int v : {5, 6, 7, 8, 9}) {
        SCOPED_TRACE(v);
        resetCaseState();
        Fint(78, 1) = v;
        build({2, 0, 1, 1});
        const int f = faceBetween(1, 2);
        const double bound = 1000.0 * Fareas[f] * 1.0;
        std::vector<double> flux;
        for (double step : {20.0, 40.0}) {
            clearEquations();
            setBed(2, step);
            bedSlopeTransport(1, NoSurfaces);
            flux.push_back(Cfrac3[1][1]);
        }
        if (v <= 8) {
            EXPECT_NEAR(flux[0], bound, 1e-9);
            EXPECT_NEAR(flux[1], bound, 1e-9);
        } else {
            EXPECT_GT(flux[0], bound);
            EXPECT_NEAR(flux[1], 2.0 * flux[0], 1e-9 * flux[1]);
        }
        // The flow through the face at right angles: f = 0.
        clearEquations();
        Cxvel[1] = Cxvel[2] = 1.0;
        Cyvel[1] = Cyvel[2] = 0.0;
        Fflux[f] = 1000.0 * Fareas[f];
        bedSlopeTransport(1, NoSurfaces);
        EXPECT_EQ(added(1, 1) + added(1, 2), 0.0);
    }
}

TEST_F(SlopeTransport, SharesAtZeroShields) {
    struct Case {
        double coefficient, form, s;
        bool limited;
        double expected;
    } cases[] = {
        {0.6, 0.0, 0.02, true, 1.0},   {0.6, 0.0, -0.02, true, -1.0}, {0.6, 0.0, 0.02, false, 0.0},
        {0.0, 0.0, 0.02, true, 0.0},   {0.6, 0.0, 0.0, true, 0.0},    {0.6, 0.04, 0.02, true, 0.06},
        {0.6, 0.04, 1.0, true, 1.0},   {0.6, 0.04, 1.0, false, 3.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(slopeShare(c.coefficient, c.form, c.s, c.limited), c.expected, 1e-12);
    EXPECT_EQ(slopeShieldsNumber(0.0, 1), 0.0);
}

// The centre of a 3 x 3 box drops equally to its w and e neighbours and less
// to its s neighbour: w receives the main share, s the second, e nothing.
TEST_F(SlopeTransport, SteepestDescentReceivers) {
    Fint(78, 1) = 2;
    build({3, 0, 3, 1, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.1}, 3);
    const int centre = boxCell(shape_, 1, 1, 0);
    for (int c = 1; c <= NoCells; ++c) {
        Cyvel[c] = c == centre ? 1.0 : 0.0;
        setBed(c, 5.0);
    }
    setBed(centre, 2.0);
    setBed(Ccellw[centre], 0.5);  // drop 0.5
    setBed(Ccelle[centre], 0.5);  // drop 0.5
    setBed(Ccells[centre], 0.8);  // drop 0.2
    clearEquations();
    for (int k = 1; k <= 2; ++k)
        for (int c = 1; c <= NoCells; ++c) Cconc_old[k][c] = c == centre ? 0.01 : 0.0;
    steepestSlopeTransport();
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const double x = Capm[k][centre];
        EXPECT_GT(x, 0.0);
        EXPECT_NEAR(Csourcem[k][Ccellw[centre]], 0.01 * x * 0.5 / 0.7, 1e-12 * x);
        EXPECT_NEAR(Csourcem[k][Ccells[centre]], 0.01 * x * 0.2 / 0.7, 1e-12 * x);
        EXPECT_EQ(Csourcem[k][Ccelle[centre]], 0.0);
        EXPECT_EQ(Csourcem[k][Ccelln[centre]], 0.0);
    }
    // F 78 4 without shear: no transport instead of an unbounded one.
    Fint(78, 1) = 4;
    Ckinen[centre] = 0.0;
    clearEquations();
    steepestSlopeTransport();
    EXPECT_EQ(Capm[1][centre], 0.0);
}

// A raised centre with all four neighbours stays; a raised corner passes at
// most 0.2 of its receiver's central coefficient.
TEST_F(SlopeTransport, SteepBedEdgeCells) {
    Fint(78, 1) = 31;
    build({3, 0, 3, 1, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.5}, 3);
    auto reset = [] {
        for (int k = 1; k <= 2; ++k)
            for (int c = 1; c <= NoCells; ++c) Capm[k][c] = 10.0;
        for (int c = 1; c <= NoCells; ++c) setBed(c, 0.0);
    };
    reset();
    const int centre = boxCell(shape_, 1, 1, 0), corner = boxCell(shape_, 0, 0, 0);
    setBed(centre, 3.0);
    steepSlopeTransport();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Capm[1][c], 10.0);

    reset();
    setBed(corner, 3.0);
    steepSlopeTransport();
    const int receiver = Ccelle[corner];  // first of e and n with equal drops
    for (int k = 1; k <= 2; ++k) {
        EXPECT_NEAR(Capm[k][corner], 12.0, 1e-12);
        EXPECT_NEAR(Capm[k][receiver], 8.0, 1e-12);
        EXPECT_EQ(Capm[k][Ccelln[corner]], 10.0);
    }
}

// A line of four bottom cells sloping down along x: sources move downhill,
// at most what each cell holds; F 78 21 only across faces at an open end.
TEST_F(SlopeTransport, FaceTransportMovesAtMostTheSource) {
    struct Case {
        int v;
        double expected[4];
    } cases[] = {{21, {0.0, 0.6, 0.0, 0.6}}, {23, {0.0, 0.0, 0.0, 1.2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        resetCaseState();
        Fint(78, 1) = c.v;
        build({4, 0, 1, 1});
        for (int k = 1; k <= 2; ++k)
            for (int cell = 1; cell <= 4; ++cell) {
                setBed(cell, -0.1 * cell);
                Cconc[k][cell] = 1.0;
                Csourcem[k][cell] = 0.3;
            }
        faceSlopeTransport();
        for (int k = 1; k <= 2; ++k)
            for (int cell = 1; cell <= 4; ++cell) EXPECT_NEAR(Csourcem[k][cell], c.expected[cell - 1], 1e-12);
    }
}

TEST_F(SlopeTransport, DispatchStopsOnlyForTheRemovedVariant) {
    Fint(78, 1) = 15;
    build({2, 0, 1, 1}, 1);
    Capm[1][1] = 3.0;
    slopeTransport();  // F 37 1: nothing, no stop
    EXPECT_EQ(Capm[1][1], 3.0);
    Fint(37) = 3;
    EXPECT_EXIT(slopeTransport(), ::testing::ExitedWithCode(exitStatus(-8)), "");
    EXPECT_NE(log().find("F 78 between 11 and 19 does not work\n"), std::string::npos);
}
