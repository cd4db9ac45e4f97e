// Wall laws of the coupled solution: the rough log law in the five coupled
// rows at once, one contribution per wall face in every row, the entry
// steps, the options it reads and the ones it does not.
#include "flow/wall_law_box.h"

#include <cmath>
#include <vector>

using namespace wallbox;

namespace {

class WallLawsFast : public WallLawBox {
protected:
    void SetUp() override {
        WallLawBox::SetUp();
        coupled_ = true;
    }
    void presetRows(double cap, double source) {
        for (int row = 0; row < 5; ++row)
            for (int c = 1; c <= NoCells; ++c) {
                FastCoeff[row][c] = cap;
                Csourcem[row][c] = source;
            }
    }
    void runFast(double cap = 0.0, double source = 0.0) {
        CellFirst = 1;
        CellLast = NoCells;
        presetRows(cap, source);
        wallLawsFast();
    }
    double pinnedFast(int c) const { return Csourcem[4][c] / FastCoeff[4][c]; }
};

}  // namespace

// The rough-law profile u = u* / kappa ln(30 y / ks) gives tau = rho u*^2 in
// each velocity row, a balanced k and the log-layer epsilon at the nearest
// wall; ks is Croughness at the bed and F 16 elsewhere.
TEST_F(WallLawsFast, RoughProfileOnEveryWall) {
    const double ustar = 0.05;
    struct Wall {
        const char* name;
        int ix, iy, iz, along, face;
        bool lid;
    };
    const Wall walls[] = {{"bed", 1, 1, 0, 1, 2, false}, {"west", 0, 1, 1, 2, 0, false},
                          {"north", 1, 2, 1, 1, 1, false}, {"lid", 1, 1, 2, 1, 2, true}};
    for (const Wall& t : walls) {
        SCOPED_TRACE(t.name);
        build(3, 3, 3);
        setK(kOf(ustar));
        const int c = cell(t.ix, t.iy, t.iz);
        if (t.lid) Fflagflow[Csurft[c]] = -1;
        const double y = t.face == 0 ? Cidist[c] : t.face == 1 ? Cjdist[c] : Ckdist[c];
        const double ks = t.face == 2 && !t.lid ? Croughness[c] : Freal(16);
        const double speed = ustar / Kappa * std::log(30.0 * y / ks);
        (t.along == 1 ? Cxvel : Cyvel)[c] = speed;
        int wall = 0;
        for (int f : {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]})
            if (Fflagflow[f] == -1) wall = f;
        runFast(3.0, 4.0);
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(FastCoeff[row][c] * speed / (1000.0 * ustar * ustar * Fareas[wall]), 1.0, 1e-4);
            EXPECT_EQ(Csourcem[row][c], 0.0);  // along the wall
        }
        EXPECT_NEAR(Csourcem[3][c] / (FastCoeff[3][c] * Ckinen[c]), 1.0, 2e-4);
        const double nearest = t.face == 2 ? y : std::min(y, Czcenter[c]);
        EXPECT_NEAR(pinnedFast(c) / (ustar * ustar * ustar / (Kappa * nearest)), 1.0, 1e-12);
        EXPECT_EQ(FastCoeff[4][c], 1e30);
    }
}

// East and west walls: two shears, two k terms and two epsilon pins of the
// same value.
TEST_F(WallLawsFast, EveryWallFaceCountsInEveryRow) {
    build(1, 3, 3, 0.5);  // one cell wide, walls 0.25 m away
    const int c = cell(0, 1, 1);
    const double k = 0.003, y = 0.25, f = 2.5 * std::log(30.0 * y / 0.01);
    Cyvel[c] = 0.5;
    runFast();
    const double t = rOf(k) * Fareas[Csurfe[c]] / f;
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(FastCoeff[row][c] / (2.0 * t), 1.0, 1e-12);
    EXPECT_NEAR(FastCoeff[3][c] / (2.0 * 1000.0 * C75 * std::sqrt(k) * f / y * Cvol[c]), 1.0, 1e-12);
    EXPECT_NEAR(Csourcem[3][c] / (2.0 * rOf(k) / f * 0.25 / y * Cvol[c]), 1.0, 1e-12);
    EXPECT_EQ(FastCoeff[4][c], 2e30);
    EXPECT_NEAR(pinnedFast(c) / logEpsilon(k, y), 1.0, 1e-12);
}

// The normal part of the velocity goes back into the sources: side walls to
// the U and V rows only (they are vertical), top and bottom to all three.
TEST_F(WallLawsFast, NormalPartsOfSideWallsAndBed) {
    build(3, 3, 3);
    const int west = cell(0, 1, 1), bed = cell(1, 1, 0);
    Cxvel[west] = -0.3;
    Czvel[west] = 0.4;
    Czvel[bed] = -0.2;
    Cxvel[bed] = 0.6;
    runFast();
    const int wf = Csurfw[west], bf = Csurfb[bed];
    EXPECT_NEAR(Csourcem[0][west], FastCoeff[0][west] * -0.3 * Fvecx[wf] * Fvecx[wf], 1e-12);
    EXPECT_EQ(Csourcem[1][west], 0.0);
    EXPECT_EQ(Csourcem[2][west], 0.0);  // W is along a side wall
    EXPECT_EQ(Csourcem[0][bed], 0.0);
    EXPECT_NEAR(Csourcem[2][bed], FastCoeff[2][bed] * -0.2 * Fvecz[bf] * Fvecz[bf], 1e-12);
}

TEST_F(WallLawsFast, EntryRaisesRoughnessAndClearsWallCells) {
    struct Case {
        double f16, after;
    };
    const Case cases[] = {{5e-5, 1e-4}, {-2.0, 1e-4}, {0.03, 0.03}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.f16);
        build(3, 3, 3);
        Freal(16) = t.f16;
        Karman = 0.3;
        runFast(3.0, 4.0);
        EXPECT_EQ(Freal(16), t.after);
        EXPECT_EQ(Karman, 0.4);
        // The wall cells' five rows start from 0; an inner cell keeps its rows.
        const int inner = cell(1, 1, 1), bed = cell(1, 1, 0);
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(FastCoeff[row][inner], 3.0);
            EXPECT_EQ(Csourcem[row][inner], 4.0);
        }
        EXPECT_EQ(Csourcem[0][bed], 0.0);
        EXPECT_EQ(FastCoeff[4][bed], 1e30);
    }
}

// F 15, F 494 and the epsilon options of wallLaws are not read; F 24 only
// selects C_mu; the viscous sublayer of the first F 397 value 3 is.
TEST_F(WallLawsFast, OptionsItReadsAndOptionsItDoesNot) {
    build(3, 3, 3);
    const int bed = cell(1, 1, 0), west = cell(0, 1, 1);
    Cxvel[bed] = 0.5;
    Cyvel[west] = 0.5;
    runFast();
    const std::vector<double> cap(FastCoeff[0], FastCoeff[0] + NoCells + 1);
    const std::vector<double> eps(Csourcem[4], Csourcem[4] + NoCells + 1);
    Fint(15) = 5;
    Fint(494) = 1;
    Cconc[0][bed] = 0.3;
    Fint(24) = 14;  // epsilon pinned all the same
    runFast();
    EXPECT_EQ(FastCoeff[0][bed], cap[bed]);
    EXPECT_EQ(FastCoeff[0][west], cap[west]);
    EXPECT_EQ(Csourcem[4][bed], eps[bed]);
    EXPECT_EQ(FastCoeff[4][bed], 1e30);

    Fint(24) = 1;  // C_mu 0.0845
    runFast();
    const double k = 0.003;
    EXPECT_NEAR(pinnedFast(bed) / (std::pow(0.0845, 0.75) * k * std::sqrt(k) / (Kappa * 0.25)), 1.0, 1e-12);
    Fint(24) = 0;

    // Sublayer: F = y+ below 11.63.
    Fint(397, 1) = 3;
    const double ustar = 8.0 / (0.25 * 1e6);  // y+ 8 at the bed
    setK(kOf(ustar));
    runFast();
    const double st = std::sqrt(300.0 * kOf(ustar));
    EXPECT_NEAR(FastCoeff[0][bed] / (31.62 * st * 2.0 / 8.0), 1.0, 1e-9);
    EXPECT_NEAR(FastCoeff[3][bed] / (1000.0 * C75 * std::sqrt(kOf(ustar)) * 8.0 / 0.25 * Cvol[bed]), 1.0, 1e-9);

    // Without turbulence the laminar limits, no division by y+ = 0.
    setK(0.0);
    runFast();
    EXPECT_NEAR(FastCoeff[0][bed], 0.001 * 2.0 / 0.25, 1e-15);
    EXPECT_EQ(FastCoeff[3][bed], 0.0);
    EXPECT_NEAR(Csourcem[3][bed], 0.001 / 0.25 * 0.25 / 0.25 * Cvol[bed], 1e-15);
    for (int row = 0; row < 5; ++row)
        for (int c = 1; c <= NoCells; ++c)
            ASSERT_TRUE(std::isfinite(FastCoeff[row][c]) && std::isfinite(Csourcem[row][c])) << row << " " << c;
}
