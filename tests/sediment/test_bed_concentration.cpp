// Reference concentration on the box grid: van Rijn's value and the formula
// table against hand computations, the critical shear (Shields, hiding, bed
// slope), the bed-shear options, the limits and the cells left alone.
//
// The box has 4 x 3 columns of two cells, 0.5 m high: depth 1 m, bottom-cell
// half height 0.25 m. Every cell carries k = 0.01 (bed shear 3 Pa); bottom
// cells flow at 0.8 m/s, top cells at 1.2 m/s (speed ratio 1.25).
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/bank_erosion.h"
#include "core/sediment/bed_concentration.h"
#include "core/sediment/bed_forms.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

namespace {

class ConcRijn : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void TearDown() override {
        resetConcRijnNotes();
        CaseFolderTest::TearDown();
    }

    // Options that decide the allocation go in before the grid.
    void build(int nf, int layers = 2) {
        nfractions = nf;
        Fint(134) = layers;
        if (layers > 2) Fint(37) = 3;
        buildBoxGrid(shape);
        BlockTable[1].active = 1;
        for (int k = 1; k <= nf; ++k) {
            Diameter[k] = 0.001;
            FallVelocity[k] = 0.01;
        }
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 0.01;
            Cxvel[c] = Ccellb[c] ? 1.2 : 0.8;
            Croughness[c] = 0.012;
        }
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = layers - 1;
            for (int l = 0; l < layers; ++l) {
                BSedDistrib[l][0][b] = 0.5;
                for (int k = 1; k <= nf; ++k) BSedDistrib[l][k][b] = k == 1 ? 1.0 : 0.0;
            }
            for (int k = 0; k <= nf; ++k) Bconc[k][b] = -1;
        }
    }

    int bed(int ix, int iy) const { return ix * shape.ny + iy + 1; }
    int bottom(int ix, int iy) const { return boxCell(shape, ix, iy, 0); }

    // Makes column (ix, iy) dry.
    void dry(int ix, int iy) {
        zval[ix + 2][iy + 2][0] = 0;
        Bcellb[bed(ix, iy)] = 0;
    }

    // Linear stage law u = T = tau'/w - 1 with a constant critical Shields
    // parameter: a reference concentration that shows tau'/w directly.
    void stageLaw(double theta = 0.05) {
        Fint(84) = 4;
        Freal(83, 1) = 1;
        Freal(11, 2) = theta;
        Freal(256) = 1e6;
    }
    // tau' / w at bed cell b for size k under stageLaw.
    double shearRatio(int b, int k = 1) const { return Bconc[k][b] + 1; }
    // w of size D under stageLaw without hiding, slope or cohesion.
    static double plainCritical(double D, double theta = 0.05) { return theta * 1.65 * 9810 * D; }
};

}  // namespace

TEST_F(ConcRijn, VanRijnMatchesHandComputation) {
    build(1);
    struct Case {
        const char* what;
        int f60, f84;
        double delta, expected;
    };
    const Case cases[] = {
        {"van Rijn at the bottom-cell half height", 0, 0, 0.0, 0.00016700336070303581},
        {"reference level above the cell centre", 1, 0, 0.8, 0.00014322076662240637},
        {"reference level below the cell centre", 1, 0, 0.2, 0.0002528658365300501},
        {"bed load only", 0, 1, 0.0, 0.00010411401149440588},
        {"van Rijn and bed load", 0, 2, 0.0, 0.00027111737219744168},
    };
    const int b = bed(1, 1);
    for (const Case& k : cases) {
        Fint(60, 1) = k.f60;
        Fint(84) = k.f84;
        Bformheight[b] = k.delta;
        concRijn();
        EXPECT_NEAR(Bconc[1][b], k.expected, 1e-12 * k.expected) << k.what;
        EXPECT_EQ(Bd90[b], 0.001) << k.what;
    }
}

TEST_F(ConcRijn, FormulaTableAboveAndBelowTheCriticalShear) {
    build(1);
    struct Case {
        int f84;
        double k, f500, expected;
        int f536 = 0;
    };
    const double eh = 7.8394571729566924e-05;        // Engelund-Hansen at 3 Pa
    const double ehBelow = 2.4790540285887707e-06;   // at 0.3 Pa, below the critical shear
    const Case cases[] = {
        {3, 0.01, 0.05, 3.1331620770667823e-05},
        {4, 0.01, 0.05, 0.1},  // T x 0.053 = 0.2 is limited by F 256
        {5, 0.01, 0.05, 0.0001427152787181239},
        {6, 0.01, 0.05, eh},
        {8, 0.01, 0.05, eh},
        // twice the load, scaled back to the d50 load with 0.05
        {9, 0.01, 0.1, eh},
        {10, 0.01, 0.05, 0.0},
        {11, 0.01, 0.1, eh},
        {12, 0.01, 0.05, eh},
        {6, 0.001, 0.05, ehBelow},
        {8, 0.001, 0.05, 0.0},
        {9, 0.001, 0.1, 0.0},
        {11, 0.001, 0.1, ehBelow},
        {12, 0.001, 0.05, 0.0},  // tau / w below Z = 1
        {6, 0.0015, 0.05, 3.5142632473265267e-06, 1},  // tapered with alpha 0.2
    };
    const int b = bed(1, 1);
    for (const Case& k : cases) {
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = k.k;
        Fint(84) = k.f84;
        Freal(500) = k.f500;
        Fint(536, 1) = k.f536;
        Freal(536, 2) = 0.2;
        concRijn();
        EXPECT_NEAR(Bconc[1][b], k.expected, 1e-12 * k.expected) << k.f84 << " at k " << k.k;
    }
}

TEST_F(ConcRijn, GrainRoughnessAndProbabilityFactor) {
    build(1);
    const int b = bed(1, 1);
    Fint(90) = 4;  // tau' = tau (3 d90 / ks)^0.25 with ks = 4 d90
    concRijn();
    EXPECT_NEAR(Bconc[1][b], 8.3413511104680696e-05, 1e-12 * 8.3e-5);
    Fint(90) = 5;  // and the normal probability of the excess
    concRijn();
    EXPECT_NEAR(Bconc[1][b], 8.0120865183087579e-05, 1e-12 * 8.0e-5);
}

// F 460 2 smooths the roughness the bed cells have just been given, once,
// after the last of them: the same as the call without smoothing followed by
// the smoothing alone. The dry column keeps its old roughness, which its
// interior neighbour then takes a share of.
TEST_F(ConcRijn, RoughnessSmoothedAfterTheLastBedCell) {
    build(1);
    Fint(90) = 2;  // covered bed: grain roughness 3 d90
    dry(0, 1);
    auto start = [] {
        for (int b = 1; b <= NoBedCells; ++b) Broughness[b] = 0.5;
    };
    start();
    concRijn();
    EXPECT_DOUBLE_EQ(Broughness[bed(1, 1)], 0.003);
    EXPECT_EQ(Broughness[bed(0, 1)], 0.5);
    Fint(460) = 2;
    smoothRoughness();
    const std::vector<double> expected(Broughness, Broughness + NoBedCells + 1);
    EXPECT_GT(expected[bed(1, 1)], 0.01);

    start();
    concRijn();
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_DOUBLE_EQ(Broughness[b], expected[b]) << b;
}

// The bed forms of a cell come from its own stage sum, sizes, depth, shear,
// speeds, new concentrations and top layer: the rule gives the same height
// and roughness from these worked out by hand. Two sizes of 2 and 0.5 mm with
// shares 0.4 and 0.6 in every layer: dm 1.1 mm, d90 2 mm; depth 1 m, bottom
// cell 0.25 m half high at 0.8 m/s, speed ratio 1.25, bed shear 3 Pa.
TEST_F(ConcRijn, BedFormsFromTheCellsOwnValues) {
    struct Case {
        const char* what;
        int f476, f103, f90, layers;
        double top, below;  // thickness of the top layer and of layer 0
        double old;         // bed-form height of the previous call
        double height, roughness;  // by hand where the cover decides (else -1)
    };
    const Case cases[] = {
        {"van Rijn height, form roughness", 1, 0, 3, 2, 0.5, 0.5, 0, -1, -1},
        {"height of half the cover, grain roughness", 0, 0, 2, 2, 0.05, 0.05, 0, 0.05, 0.006},
        {"Froude rule from the speed ratio and the shear", 3, 0, 3, 2, 0.5, 0.5, 0, -1, -1},
        {"relaxed from the old height by the new concentrations", 1, 2, 3, 2, 0.5, 0.5, 0.1, -1, -1},
        {"cover thinner than d90", 1, 3, 3, 2, 0.0005, 0.0005, 0, -1, 0.003},
        {"the top layer of three, not the highest slot", 0, 0, 3, 3, 0.05, 0.05, 0, 0.05, -1},
    };
    const double T1 = 3 / plainCritical(0.002) - 1, T2 = 3 / plainCritical(0.0005) - 1;
    for (const Case& k : cases) {
        resetCaseState();
        build(2, k.layers);
        Diameter[1] = 0.002;
        Diameter[2] = 0.0005;
        stageLaw();
        Fint(476) = k.f476;
        Fint(103) = k.f103;
        Fint(90) = k.f90;
        Freal(17) = 0.1;
        const int b = bed(1, 1);
        for (int l = 0; l < k.layers; ++l) {
            BSedDistrib[l][1][b] = 0.4;
            BSedDistrib[l][2][b] = 0.6;
        }
        const int top = 1;
        BlayerTop[b] = top;
        if (k.layers > 2) BSedDistrib[2][0][b] = 5.0;  // a slot above the top layer does not count
        BSedDistrib[top][0][b] = k.top;
        BSedDistrib[0][0][b] = k.below;
        Bformheight[b] = k.old;
        concRijn();
        const double height = Bformheight[b], roughness = Broughness[b];

        BedFormInputs in;
        in.ST = T1 + T2;
        in.nf = 2;
        in.dm = 0.4 * 0.002 + 0.6 * 0.0005;
        in.h = 1;
        in.d90 = 0.002;
        in.r = 1.25;
        in.tau = 3;
        in.uc = 0.8;
        in.zc = 0.25;
        in.bconc = 0.4 * T1 + 0.6 * T2;
        in.top = top;
        Bformheight[b] = k.old;
        bedFormsReference(b, in);
        EXPECT_NEAR(height, Bformheight[b], 1e-12) << k.what;
        EXPECT_NEAR(roughness, Broughness[b], 1e-12) << k.what;
        EXPECT_GT(height, 0) << k.what;
        if (k.height >= 0) {
            EXPECT_NEAR(height, k.height, 1e-15) << k.what;
        }
        if (k.roughness >= 0) {
            EXPECT_NEAR(roughness, k.roughness, 1e-15) << k.what;
        }
        if (k.old > 0) {
            EXPECT_NE(height, k.old) << k.what;
        }
    }
}

TEST_F(ConcRijn, UpperLimitAlsoForValuesThatAreNotNumbers) {
    build(1);
    const int b = bed(1, 1);
    Freal(256) = 0.02;
    Fint(84) = 3;  // Wu's load divides by the bottom speed
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0;
    concRijn();
    EXPECT_EQ(Bconc[1][b], 0.02);

    // The d50 scaling may lift a limited value (by at most 10).
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Ccellb[c] ? 1.2 : 0.8;
    Freal(256) = 1e-6;
    Fint(84) = 9;
    concRijn();
    EXPECT_NEAR(Bconc[1][b], 1e-5, 1e-18);
}

TEST_F(ConcRijn, ColumnCodeMultipliers) {
    build(1);
    stageLaw();
    const int b = bed(1, 1);
    const double w = plainCritical(0.001);
    F507Table[10] = 3;
    activeij[3][3] = 14;
    concRijn();  // first value 1: codes not used
    EXPECT_NEAR(shearRatio(b), 3 / w, 1e-9);
    F507Table[1] = 2;
    concRijn();  // code 14 takes the tenth multiplier
    EXPECT_NEAR(shearRatio(b), 9 / w, 1e-9);
    activeij[3][3] = -5;
    concRijn();  // a negative code has no multiplier
    EXPECT_NEAR(shearRatio(b), 3 / w, 1e-9);
    activeij[3][3] = 1;
    concRijn();
    EXPECT_NEAR(shearRatio(b), 6 / w, 1e-9);
}

TEST_F(ConcRijn, BedFormFactorStaysFiniteWhenFormsReachTheDepth) {
    build(1);
    stageLaw();
    const int b = bed(1, 1);
    const double w = plainCritical(0.001);
    Fint(172, 1) = 2;  // (h / (h - delta / 2))^q up to p = 2
    Bformheight[b] = 1.0;
    concRijn();
    EXPECT_NEAR(shearRatio(b), 3 * std::pow(2.0, 7.0 / 3.0) / w, 1e-9);
    Bformheight[b] = 0.5;
    concRijn();
    EXPECT_NEAR(shearRatio(b), 3 * std::pow(4.0 / 3.0, 7.0 / 3.0) / w, 1e-9);
    Bformheight[b] = 2.5;  // forms above twice the depth: the upper limit
    concRijn();
    EXPECT_NEAR(shearRatio(b), 3 * std::pow(2.0, 7.0 / 3.0) / w, 1e-9);
}

TEST_F(ConcRijn, SlopeOptionsOnATiltedBed) {
    shape.slope = 0.1;
    build(1);
    stageLaw();
    for (int c = 1; c <= NoCells; ++c) Cyvel[c] = Cxvel[c] = 0.8;  // diagonal, half downslope
    dry(1, 0);
    const int bank = bed(1, 1), inner = bed(2, 2);
    const double w = plainCritical(0.001);
    struct Case {
        int option;
        double f204, zBank, zInner;
    };
    const Case cases[] = {
        {1, 0, 0.95450789841170225, 0.95450789841170225},
        {2, 0, 0.95450789841170225, 1},
        {1, 3, 0.9337382170924009, 0.9337382170924009},  // slope averaged over 3 m
        {3, 0, 0.9337382170924009, 0.9337382170924009},
        {4, 0, 0.9337382170924009, 1},
        {5, 0, 0.88440310686671619, 0.88440310686671619},
        {6, 0, 0.88440310686671619, 1},
        {7, 0, 0.95202228870691419, 0.95202228870691419},
        {8, 0, 0.95202228870691419, 1},
        {9, 0, 0.95668738048291457, 0.95668738048291457},
        {10, 0, 0.95668738048291457, 1},
    };
    for (const Case& k : cases) {
        Fint(182) = k.option;
        Freal(204) = k.f204;
        concRijn();
        EXPECT_NEAR(shearRatio(bank), 3 / (w * k.zBank), 1e-9) << k.option;
        EXPECT_NEAR(shearRatio(inner), 3 / (w * k.zInner), 1e-9) << k.option;
    }
    // Layers 0 and 1 not thicker than the coarsest grain: no slope factor.
    BSedDistrib[1][0][bank] = 0.0004;
    BSedDistrib[0][0][bank] = 0.0006;
    Fint(182) = 1;
    Freal(204) = 0;
    concRijn();
    EXPECT_NEAR(shearRatio(bank), 3 / w, 1e-9);
}

TEST_F(ConcRijn, BedAnglesReplaceTheFrictionValuesForGood) {
    Fint(274) = 2;
    shape.slope = 0.1;
    build(1);
    stageLaw();
    for (int c = 1; c <= NoCells; ++c) Cyvel[c] = Cxvel[c] = 0.8;
    for (int b = 1; b <= NoBedCells; ++b) {
        Bangle1[b] = 1.0;
        Bangle2[b] = 0.5;
        Bangle3[b] = 0.3;
    }
    Fint(182) = 1;
    concRijn();
    const double w = plainCritical(0.001);
    EXPECT_NEAR(shearRatio(bed(1, 1)), 3 / (w * 0.96856657624754061), 1e-9);
    EXPECT_EQ(Freal(109, 1), 1.0);
    EXPECT_EQ(Freal(109, 2), 0.5);
    EXPECT_EQ(Freal(109, 3), 0.3);
    Fint(182) = 0;
    concRijn();
    EXPECT_EQ(Freal(109, 1), 1.0);
}

TEST_F(ConcRijn, HidingOfTwoAndOfFourLayers) {
    struct Case {
        const char* what;
        int layers, option;
        double H1, H2;  // hiding factors of the two sizes
    };
    // Two layers: top shares 0.4 / 0.6, midpoints 0.3 and 0.8, d50 at t = 0.6.
    const double d50 = 0.4 * 0.002 + 0.6 * 0.0005;
    const double da = 0.0015;  // layers 3, 2, 1 of 0.1 m: shares (1, 0), (0, 1), (1, 0)
    auto exposure = [](const double* w, double D) {
        const double Dn[3] = {0, 0.002, 0.0005};
        double pe = 0, ph = 0;
        for (int n = 1; n <= 2; ++n) {
            pe += w[n] * D / (Dn[n] + D);
            ph += w[n] * Dn[n] / (Dn[n] + D);
        }
        return pe / ph;
    };
    const double top2[3] = {0, 0.4, 0.6}, walk4[3] = {0, 0.2, 0.1};
    const Case cases[] = {
        {"option 2, two layers", 2, 2, std::pow(0.002 / d50, 0.5), std::pow(0.0005 / d50, 0.5)},
        {"option 2, four layers", 4, 2, std::pow(0.002 / da, 0.5), std::pow(0.0005 / da, 0.5)},
        {"option 4, two layers", 2, 4, std::pow(exposure(top2, 0.002), 0.5), std::pow(exposure(top2, 0.0005), 0.5)},
        {"option 4, four layers", 4, 4, std::pow(exposure(walk4, 0.002), 0.5),
         std::pow(exposure(walk4, 0.0005), 0.5)},
    };
    for (const Case& k : cases) {
        resetCaseState();
        build(2, k.layers);
        Diameter[1] = 0.002;
        Diameter[2] = 0.0005;
        stageLaw();
        Fint(169, 1) = k.option;
        Freal(169, 2) = 0.5;
        Freal(106) = 1.0;  // the walk stops at layer 1, never takes layer 0
        const int b = bed(1, 1);
        if (k.layers == 2) {
            BSedDistrib[1][1][b] = 0.4;
            BSedDistrib[1][2][b] = 0.6;
        } else {
            const double shares[4][2] = {{0, 1}, {1, 0}, {0, 1}, {1, 0}};
            for (int l = 0; l < 4; ++l) {
                BSedDistrib[l][0][b] = l == 0 ? 5.0 : 0.1;
                BSedDistrib[l][1][b] = shares[l][0];
                BSedDistrib[l][2][b] = shares[l][1];
            }
        }
        concRijn();
        EXPECT_NEAR(shearRatio(b, 1), 3 / (plainCritical(0.002) * k.H1), 1e-9) << k.what;
        EXPECT_NEAR(shearRatio(b, 2), 3 / (plainCritical(0.0005) * k.H2), 1e-9) << k.what;
    }
    // Thickness limit F 106: the walk stops after layer 2 (0.2 m > 0.15 m).
    Freal(106) = 0.15;
    Fint(169, 1) = 2;
    concRijn();
    const double da2 = (0.1 * 0.002 + 0.1 * 0.0005) / 0.2;
    EXPECT_NEAR(shearRatio(bed(1, 1), 1), 3 / (plainCritical(0.002) * std::sqrt(0.002 / da2)), 1e-9);
}

TEST_F(ConcRijn, HidingWithOneSize) {
    for (int layers : {2, 4}) {
        for (int option : {2, 4}) {
            resetCaseState();
            build(1, layers);
            stageLaw();
            Fint(169, 1) = option;
            Freal(169, 2) = 0.7;
            concRijn();
            EXPECT_NEAR(shearRatio(bed(1, 1)), 3 / plainCritical(0.001), 1e-9) << layers << " " << option;
        }
    }
}

TEST_F(ConcRijn, DryCellsAndInactiveBlocksKeepTheirValues) {
    shape.nx2 = 2;
    build(1);
    dry(1, 1);
    BlockTable[2].active = 0;
    Fint(90) = 2;  // the bed forms write the roughness too
    for (int b = 1; b <= NoBedCells; ++b) Bd90[b] = Bformheight[b] = Broughness[b] = 7;
    Fint(521) = 1;
    concRijn();
    for (int b = 1; b <= NoBedCells; ++b) {
        const bool kept = b == bed(1, 1) || b > 4 * shape.ny;
        if (kept) {
            EXPECT_EQ(Bconc[1][b], -1) << b;
            EXPECT_EQ(Bd90[b], 7) << b;
            EXPECT_EQ(Bformheight[b], 7) << b;
            EXPECT_EQ(Broughness[b], 7) << b;
        } else {
            EXPECT_GT(Bconc[1][b], 0) << b;
            EXPECT_EQ(Bd90[b], 0.001) << b;
            EXPECT_LT(Bformheight[b], 7) << b;
            EXPECT_DOUBLE_EQ(Broughness[b], 0.003) << b;
        }
    }
    const std::string text = log();
    EXPECT_NE(text.find("Start concRijn\n"), std::string::npos);
    EXPECT_NE(text.find("End concRijn\n"), std::string::npos);
}

// The column-shear options run before the bed cells, in the order F 320,
// F 499, F 512, F 189. The bottom cell behind an inflow face takes the k of
// its inward neighbour (0.02, 6 Pa); the one at the outflow face of a column
// shallower than 2 m gains 3 Pa; F 189 replaces what F 499 wrote. F 499 makes
// the column shear the base of the bed cells, which see the final values.
TEST_F(ConcRijn, ColumnShearOptionsRunFirstInTheirOrder) {
    struct Case {
        const char* what;
        int f499;
        bool f189;
        double inflow, outflow, other;  // column shear (Pa)
    };
    // log-law shear of the bottom cells: 0.8 m/s, half height 0.25 m, ks 0.012 m
    const double L = 1000 * 0.64 * std::pow(0.4 / std::log(30 * 0.25 / 0.012), 2);
    const Case cases[] = {
        {"F 189 last, after both changes of k", 2, true, 6, 6, 3},
        {"F 499 after the inflow faces, before the outflow faces", 5, false, std::sqrt(6 * L), std::sqrt(3 * L),
         std::sqrt(3 * L)},
    };
    for (const Case& k : cases) {
        resetCaseState();
        Fint(499) = k.f499;  // before the grid: the per-column shear array exists
        build(1);
        stageLaw();
        Fint(320) = 1;
        Freal(512, 1) = 3;
        Freal(512, 2) = 2;
        Fint(189, 1) = k.f189 ? 1 : 0;
        Fint(214, 1) = 1;
        dry(0, 0);
        Ckinen[bottom(1, 1)] = 0.02;
        ensureDischargeGroups();
        DischargeGroup& in = DischargeGroups[1];
        in.inflow = 1;
        in.surfno = 1;
        in.surflist[0] = Csurfs[bottom(1, 0)];
        DischargeGroup& out = DischargeGroups[2];
        out.inflow = 0;
        out.surfno = 1;
        out.surflist[0] = Csurfe[bottom(3, 1)];
        concRijn();

        const double w = plainCritical(0.001);
        struct Column {
            int ix, iy;
            double shear;
        };
        const Column columns[] = {{1, 0, k.inflow}, {1, 1, k.inflow}, {3, 1, k.outflow}, {2, 2, k.other}};
        for (const Column& c : columns) {
            EXPECT_NEAR(bedshear[c.ix + 2][c.iy + 2], c.shear, 1e-9) << k.what << " at " << c.ix << c.iy;
            EXPECT_NEAR(shearRatio(bed(c.ix, c.iy)), c.shear / w, 1e-9) << k.what << " at " << c.ix << c.iy;
        }
    }
}

// At a bank bed cell whose near-bed flow turns towards the dry column, the
// bank terms raise the excess shear (F 214 1) and add the sediment of the
// steep bank face (F 216); the other bed cells do not see them.
TEST_F(ConcRijn, BankTermsEnterTheExcessShearAndTheConcentration) {
    build(1);
    stageLaw();
    dry(1, 0);
    for (int iz = 0; iz < shape.nz; ++iz) {
        const int c = boxCell(shape, 1, 0, iz);
        Ccellw[Ccelle[c]] = Ccelle[Ccellw[c]] = Ccells[Ccelln[c]] = 0;
    }
    for (int c = 1; c <= NoCells; ++c) Cyvel[c] = Ccellb[c] ? -0.3 : 0.1;
    const int b = bed(1, 1), face = Csurfb[bottom(1, 1)];
    Fvecz[face] = std::cos(0.6);
    Fint(214, 1) = 1;
    Freal(214, 3) = 0.5;
    Freal(214, 4) = 0.2;
    Freal(214, 5) = 0.1;
    Fint(216, 1) = 1;
    Freal(216, 2) = 20;
    concRijn();

    double ms = 0, mc = 0, ac = 0;
    bankErosionTerms(b, &ms, &mc, &ac);
    ASSERT_GT(ms, 1.1);
    ASSERT_GT(mc, 1.01);
    ASSERT_GT(ac, 0.01);
    const double w = plainCritical(0.001);
    const double u = (3 * ms - w) / w;  // the stage law of the excess shear 3 ms - w
    EXPECT_NEAR(Bconc[1][b], u * mc + ac, 1e-12 * Bconc[1][b]);
    EXPECT_NEAR(shearRatio(bed(2, 2)), 3 / w, 1e-9);
}

TEST_F(ConcRijn, CompositionErrorsAreReportedAndTheRunGoesOn) {
    build(2);
    Diameter[2] = 0.0005;
    const int b = bed(1, 1), c = bottom(1, 1);
    BSedDistrib[1][1][b] = 1.5;
    Iter = 7;
    concRijn();
    std::string text = log();
    EXPECT_NE(text.find("Error 1 in concRijn: One size fraction is above unity\n"
                        "At iteration 7, bed cell " + std::to_string(b) + ", cell " + std::to_string(c) +
                        ", size 1, 2d index (3,3), Top=1\n"
                        "BSedDistrib[1," + std::to_string(b) + "] = 1.500000 0.500000 1.000000 0.500000\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Error 2 in concRijn. Fractions do not sum up to unity but to 1.500000\n"
                        "At iteration 7, bed cell " + std::to_string(b) + ", cell no " + std::to_string(c) +
                        ", 2d cell no (3,3)\n"
                        "BSedDistrib[" + std::to_string(b) + "], size[1] = 1.500000 0.500000 1.000000 0.500000\n"
                        "BSedDistrib[" + std::to_string(b) + "], size[2] = 0.000000 0.500000 0.000000 0.500000\n"),
              std::string::npos)
        << text;
    EXPECT_GT(Bconc[1][b], 0);
    // An empty top layer is not reported for its sum.
    BSedDistrib[1][1][b] = 0.5;
    BSedDistrib[1][0][b] = 0;
    const std::size_t before = log().size();
    concRijn();
    EXPECT_EQ(log().size(), before);
    Iter = 0;
}

TEST_F(ConcRijn, ShieldsCurveWithoutANumberWarnsOnce) {
    build(1);
    Fint(251) = 5;
    concRijn();
    concRijn();
    const std::string text = log();
    const std::string line = "Warning: F 251 5 has no Shields curve, curve 0 is used\n";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(line, at + 1), std::string::npos);
    EXPECT_NEAR(Bconc[1][bed(1, 1)], 0.00016700336070303581, 1e-12 * 1.7e-4);
}

// A bed that rises into a thin bottom cell must not draw more sand into
// suspension than the flat bed beside it under a higher shear; otherwise the
// deposit stops where it meets a grid level. Fine sand (0.16 mm, ws 0.013
// m/s) under 0.4 m of water; each column has two cells whose bottom one is z
// high (half height z / 2), the depth staying as given, its speed that of the
// log law of its shear at its centre (a thinner cell flows slower). With the reference
// level of d90, the bed forms and the depth (F 60 1), the concentration at
// that level, read back from the bottom-cell value through the Rouse profile
// the formula carries it with, is the same for every bottom-cell height and
// follows the shear; the bottom-cell value itself follows the one profile.
// So for van Rijn's reference concentration and for the bed-load rows (van
// Rijn's bed load, Meyer-Peter and Mueller), which spread their load over
// twice that level at the speed there (at the bottom cell's own speed a 5 mm
// cell drew 2.1 times what a 40 mm cell draws). The default level (the
// bottom cell's half height) is printed for the record.
TEST_F(ConcRijn, ReferenceConcentrationDoesNotFollowTheBottomCellHeight) {
    for (int formula : {0, 1, 5}) {
        SCOPED_TRACE(formula);
        resetCaseState();
        shape.nx1 = 6;
        shape.ny = 1;
        build(1);
        Diameter[1] = 0.00016;
        FallVelocity[1] = 0.013;
        struct Column {
            double cell, depth, shear;  // bottom-cell height (m), depth (m), bed shear (Pa)
        };
        const Column flat{0.04, 0.4, 2.0};
        const Column columns[] = {flat, {0.02, 0.38, 1.7}, {0.005, 0.4, 2.0}, {0.01, 0.4, 2.0}, {0.1, 0.4, 2.0},
                                  {0.02, 0.4, 2.0}};
        Fint(84) = formula;
        Freal(11, 2) = 0.0573;  // the stage is positive for every formula at these shears
        auto run = [&](int f60) {
            Fint(60, 1) = f60;
            for (int ix = 0; ix < 6; ++ix) {
                const Column& col = columns[ix];
                const int c = bottom(ix, 0), b = bed(ix, 0);
                Ckdist[c] = col.cell / 2;
                Ckdist[Ccellt[c]] = (col.depth - col.cell) / 2;
                Ckinen[c] = col.shear / 300;
                Cxvel[c] = std::sqrt(col.shear / 1000) / 0.4 * std::log(30 * Ckdist[c] / Croughness[c]);
                Bformheight[b] = 0;
            }
            concRijn();
        };
        run(0);
        std::printf("default reference level: flat bed (%.2f m cell, %.1f Pa) %.3e, "
                    "raised bed (%.2f m cell, %.1f Pa) %.3e\n",
                    flat.cell, flat.shear, Bconc[1][bed(0, 0)], columns[1].cell, columns[1].shear,
                    Bconc[1][bed(1, 0)]);
        run(1);
        double referenceValue[6];
        for (int ix = 0; ix < 6; ++ix) {
            const Column& col = columns[ix];
            const int b = bed(ix, 0);
            const double h = col.depth, z = col.cell / 2;
            const double a = std::max({3 * Bd90[b], 0.01 * h});
            const double zeta = std::min(Freal(110, 1), 2.5 * FallVelocity[1] / std::sqrt(0.001 * col.shear));
            const double profile = std::pow((h - z) / z * a / (h - a), zeta);  // C(z) / C(a)
            const double lower = Freal(110, 2);
            const double carried = z > a ? std::max(lower, std::min(1.0, profile))
                                         : 1 / std::max(lower, std::min(1.0, 1 / profile));
            referenceValue[ix] = Bconc[1][b] / carried;
            EXPECT_GT(Bconc[1][b], 0.0);
        }
        EXPECT_LT(referenceValue[1], referenceValue[0]) << "the raised bed at lower shear draws more";
        for (int ix = 2; ix < 6; ++ix)
            EXPECT_NEAR(referenceValue[ix], referenceValue[0], 1e-9 * referenceValue[0]) << ix;
        // The bottom-cell values at equal shear and depth lie on one profile: a
        // thinner cell sees a higher value, but less than in proportion to 1 / z.
        EXPECT_LT(Bconc[1][bed(2, 0)] * 0.005, Bconc[1][bed(4, 0)] * 0.1);
    }
}
