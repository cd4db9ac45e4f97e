// The step's exchange with the bed: the bed change from the net flux and
// from settling, the two-layer updates, the non-conformal variant, the
// per-size bed change, the multi-layer update (serial and parallel) and the
// deposit limit, on box grids of a few columns with hand-set concentrations,
// coefficients, sources and layers.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_layer_updates.h"
#include "core/morphology/bed_layers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using Shares = std::vector<double>;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Fills two integers into a message pattern, in practice the i and j of a bed cell. The pattern
// must hold exactly two integer conversions, and snprintf cuts anything beyond 199 characters, so
// a longer expected text would no longer match the log.
std::string format(const char* fmt, int i, int j) {
    char line[200];
    std::snprintf(line, sizeof line, fmt, i, j);
    return line;
}

// Box grids of nx x ny columns, nz cells deep, unit plan areas; F 26 0.5,
// F 11 2.65, a time step of 1 s and an active layer of 0.1 m.
class BedUpdate : public CaseFolderTest {
protected:
    // Kept outside the case state, so a field set here before build, such as nx2, is still in
    // place when the grid is made. build overwrites only nx1, ny and nz.
    BoxGridShape shape;
    const double a = 0.1;

    // Sets the case up in a fixed order: parameters first, then the grid, then empty balances and
    // layers. F 137 is left alone, so a test that wants it sets it beforehand. An ASSERT in here
    // returns only from build, which is why callers test HasFatalFailure before they touch the
    // arrays.
    void build(int variant, int sizes, int layers = 2, int nx = 2, int ny = 1, int nz = 2) {
        nfractions = sizes;
        Fint(37) = variant;
        Fint(134) = layers;
        Freal(26) = 0.5;
        Freal(11) = 2.65;
        Freal(17) = 1.0;
        Freal(106) = a;
        Freal(445) = 1.0;
        Fint(412) = 1;
        shape.nx1 = nx;
        shape.ny = ny;
        shape.nz = nz;
        buildBoxGrid(shape);
        ASSERT_EQ(NoBedCells, (nx + shape.nx2) * ny);
        clearBalanceTotals();
        clearBalanceFractions();
        DepositedMass = 0;
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = 0;
            // Runs up to and including the layer count, since a stack of n layers here has slots 0
            // to n.
            for (int l = 0; l <= layers; ++l) {
                // The solid fractions are an optional array: the pointer may be null, and the
                // updates then have only F 26 to go by. The helper layer tests it for the same
                // reason.
                if (Bsolidfraction) Bsolidfraction[l][b] = 0.5;
                for (int k = 0; k <= sizes; ++k) BSedDistrib[l][k][b] = 0;
            }
        }
        // Empties the log after the grid is built, so that a test can compare the whole text with
        // what its own calls wrote.
        logTruncate();
    }

    // Writes one layer: slot 0 of the distribution holds the thickness and slots 1 to n the
    // shares, so shares[0] belongs to size 1. The top index is only ever raised, so writing a
    // layer of zero thickness still counts it, and a stack cannot be shortened by calling this
    // again.
    void layer(int b, int l, double thickness, const Shares& shares, double solid = 0.5) {
        BSedDistrib[l][0][b] = thickness;
        for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][b] = shares[k - 1];
        if (Bsolidfraction) Bsolidfraction[l][b] = solid;
        BlayerTop[b] = std::max(BlayerTop[b], l);
    }

    double thickness(int l, int b = 1) const { return BSedDistrib[l][0][b]; }
    double share(int l, int k, int b = 1) const { return BSedDistrib[l][k][b]; }
    double total(int b) const {
        double s = 0;
        for (int l = 0; l <= BlayerTop[b]; ++l) s += thickness(l, b);
        return s;
    }

    // Sources that give bed cell b the change dz per size with no
    // concentration: Q = Bsource for the net flux, -Bsource for settling;
    // dz = Q x 0.001 / 0.5 x 1 / 1.
    void setChange(int b, const Shares& dz, bool settling) {
        // Inverts the bed change formula for the values build sets: dz 0.02 needs Q = 0.02 / 0.002
        // = 10. Concentrations of all cells, entry 0 included, and the pick-up coefficient go to
        // zero so that the source is the only term left. With another time step, F 26 or bed area
        // the change would no longer be dz.
        for (int k = 1; k <= nfractions; ++k) {
            for (int c = 0; c <= NoCells; ++c) Cconc[k][c] = 0;
            Bsource[k][b] = (settling ? -1 : 1) * dz[k - 1] / 0.002;
            Bfrac1[k][b] = 0;
        }
    }
};

// ---------------------------------------------------------------------------
// The bed change: dz_k = Q_k x 0.001 / F 26 x F 17 / A.

TEST_F(BedUpdate, BedChangeFromTheNetFluxAndFromSettling) {
    // dz1 and dz2 are the expected changes per size. For one size dz2 is 0, which also checks that
    // nothing is booked under size 2.
    struct Case {
        const char* name;
        int variant, sizes, f137;
        double dz1, dz2;
    };
    // Time step 2 s, Barea 2 m2, F 26 0.5: dz = Q x 0.002.
    // Net flux, size 1: 2 x 0.03 (east) + 1 x 0.02 (top) + 0.3 - 4 x 0.01 = 0.34.
    // Size 2: 3 x 0.01 (top) + 0.1 = 0.13. The sides of F 137 add
    // 0.5 x 0.03 + 0.25 x 0.04 = 0.025 to size 1 and 0.25 x 0.02 to size 2.
    // Settling: 0.01 x 1.5 x 0.02 x 1000 - 0.1 = 0.2; size 2: 0.3 - 0.1.
    const Case cases[] = {
        {"net flux, one size", 1, 1, 0, 0.34 * 0.002, 0},
        {"net flux, two sizes", 1, 2, 0, 0.34 * 0.002, 0.13 * 0.002},
        {"settling, one size", 2, 1, 0, 0.2 * 0.002, 0},
        {"settling, two sizes", 2, 2, 0, 0.2 * 0.002, 0.2 * 0.002},
        {"non-conformal sides", 1, 2, 1, 0.365 * 0.002, 0.135 * 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        // Comes after the reset, which starts each case afresh, and before build, which leaves F
        // 137 as it finds it.
        Fint(137) = c.f137;
        build(c.variant, c.sizes);
        ASSERT_FALSE(HasFatalFailure());
        // Replaces the 1 s of build. With a bed area of 2 the two factors cancel in dz, but the
        // area still shows in the booked mass, so a swapped or forgotten factor gives a different
        // number.
        Freal(17) = 2.0;
        // Bed cell 1 on cell 1 (top 2, east 3 with top 4); bed cell 2 dry.
        Barea[1] = 2.0;
        Faz[Csurfb[1]] = 1.5;
        for (int b = 1; b <= 2; ++b) {
            layer(b, 0, 1.0, Shares(c.sizes, 1.0 / c.sizes));
            layer(b, 1, 0.01, Shares(c.sizes, 1.0 / c.sizes));
        }
        // A zero cell index marks the bed cell as dry. The 9 is a stale change from an earlier
        // step: the update must clear it to 0 and leave both layers as they are.
        Bcellb[2] = 0;
        Bedmove[2] = 9;
        const double conc1[] = {7, 0.01, 0.02, 0.03, 0.04};  // entry 0: what a missing neighbour would bring
        const double conc2[] = {7, 0.0, 0.01, 0.0, 0.02};
        for (int n = 0; n <= 4; ++n) Cconc[1][n] = conc1[n];
        if (c.sizes == 2)
            for (int n = 0; n <= 4; ++n) Cconc[2][n] = conc2[n];
        Cae[1] = 2;
        // A side counted in spite of its missing neighbour would add 5 x 7 = 35 to a flux of about
        // 0.3, far outside the tolerance.
        Can[1] = Cas[1] = Caw[1] = 5;  // no neighbours there
        Cat[1] = 1;
        if (c.sizes == 2) {
            // Top coefficients per size. Size 2 has 0.01 in the cell above, so it gains 3 x 0.01 =
            // 0.03, and with its source of 0.1 reaches 0.13.
            Cfrac2[1][1] = 1;
            Cfrac2[2][1] = 3;
            Cat[1] = 99;  // several sizes use the per-size top coefficient
        }
        // The source has opposite signs in the two variants: the net flux adds it, while settling
        // has it taken off as pick-up, 0.3 - 0.1 = 0.2.
        Bsource[1][1] = c.variant == 1 ? 0.3 : 0.1;
        Bfrac1[1][1] = 4;
        FallVelocity[1] = 0.02;
        if (c.sizes == 2) {
            Bsource[2][1] = 0.1;
            Bfrac1[2][1] = 0;
            // Settling needs a concentration in the cell at the bed, 0.01 x 1.5 x 0.02 x 1000 =
            // 0.3. For the net flux it stays 0, in keeping with conc2[1].
            Cconc[2][1] = c.variant == 2 ? 0.01 : 0.0;
            FallVelocity[2] = 0.02;
        }
        if (c.f137) {
            // Two faces on the east side. The expected sum pairs the first coefficient with cell 3
            // and the second with cell 4. These terms come on top of the ordinary east term 2 x
            // 0.03, hence 0.34 + 0.025 = 0.365. The other three sides get a count of 0 and add
            // nothing.
            CnoEast[1] = 2;
            CnbEast[1][0] = 3;
            CaEast[1][0] = 0.5;
            CaEast[1][1] = 0.25;
            CnoWest[1] = CnoNorth[1] = CnoSouth[1] = 0;
            Bcellb[2] = 0;
        }
        updateBedLayers(a);
        EXPECT_NEAR(Bedmove[1], c.dz1 + c.dz2, 1e-15);
        // The booked quantity is area x dz x 1000 x F 26, without the density F 11. For the first
        // case that is 2 x 0.00068 x 1000 x 0.5 = 0.68.
        EXPECT_NEAR(FractionBedChange[1], 2.0 * c.dz1 * 1000 * 0.5, 1e-12);
        EXPECT_NEAR(FractionBedChange[2], 2.0 * c.dz2 * 1000 * 0.5, 1e-12);
        EXPECT_EQ(Bedmove[2], 0.0);
        EXPECT_EQ(thickness(0, 2), 1.0);
        EXPECT_EQ(thickness(1, 2), 0.01);
    }
}

// Tells from the size of Bedmove which update was chosen, because the same inputs give a different
// change on each path. F 137 wins over F 37: with F 37 2 it still gives the net flux and not
// settling.
TEST_F(BedUpdate, UpdateFollowsF137AndF37) {
    struct Case {
        int f137, variant;
        double bedmove;  // with a net flux of 0.05, settling of 0.02 and a per-size change of 0.003
    };
    // The 7.0 of the last two cases is the mark put in beforehand. F 37 values of 0 and 4 select
    // no update, so it must survive.
    const Case cases[] = {{0, 1, 0.05 * 0.002}, {0, 2, 0.02 * 0.002}, {0, 3, 0.003},
                          {1, 2, 0.05 * 0.002}, {0, 0, 7.0},         {0, 4, 7.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("F 137 " + std::to_string(c.f137) + ", F 37 " + std::to_string(c.variant));
        resetCaseState();
        Fint(137) = c.f137;
        build(c.variant, 1);
        ASSERT_FALSE(HasFatalFailure());
        layer(1, 0, 1.0, {1.0});
        layer(1, 1, 0.1, {1.0});
        for (int n = 0; n <= NoCells; ++n) Cconc[1][n] = 0;
        Cconc[1][1] = 0.01;
        Faz[Csurfb[1]] = 1.0;
        // Settling brings 0.01 x 1 x 0.004 x 1000 = 0.04, and taking off the source of 0.02 leaves
        // 0.02, clearly apart from the net flux of 0.05.
        FallVelocity[1] = 0.004;  // settling 0.04
        Bsource[1][1] = 0.02;
        Bfrac1[1][1] = -3;  // net flux 0.02 + 3 x 0.01
        Bedmove[1] = 7.0;
        // For F 37 3 the change is an input and not a result: Bedmove and the per-size changes are
        // filled in before the update and have to agree with each other.
        if (c.variant == 3) {
            Bedmove[1] = 0.003;
            Bbedchange[1][1] = 0.003;
        }
        if (c.f137) CnoEast[1] = CnoWest[1] = CnoNorth[1] = CnoSouth[1] = 0;
        updateBedLayers(a);
        EXPECT_NEAR(Bedmove[1], c.bedmove, 1e-15);
    }
}

// ---------------------------------------------------------------------------
// Two layers, one size.

TEST_F(BedUpdate, OneSizeErodesTheSubstrateFirstAndFillsTheActiveLayerFirst) {
    // t0 and t1 are the thicknesses of the substrate (layer 0) and the active layer (layer 1), g
    // the bed change and defect the mass in kg that the layers could not supply, booked as a
    // negative number.
    struct Case {
        const char* name;
        double t0, t1, g;
        double t0After, t1After, defect;
    };
    // One metre of bed on the unit area weighs 1325 kg, so the 0.15 m missing in the fourth case
    // is booked as -198.75.
    const double kg = 1000 * 2.65 * 0.5;  // per m of bed on 1 m2
    // Erosion takes from layer 0 first: 0.05 - 0.08 leaves 0.03 to be taken from layer 1, which
    // drops to 0.07. Deposition fills layer 1 up to 0.1 first: 0.05 + 0.08 leaves 0.03 for layer
    // 0.
    const Case cases[] = {
        {"erosion within the substrate", 0.5, 0.1, -0.2, 0.3, 0.1, 0},
        {"erosion through the substrate", 0.05, 0.1, -0.08, 0, 0.07, 0},
        // What layer 1 cannot give over an empty substrate is booked, as below both layers.
        {"erosion with an empty substrate", 0, 0.1, -0.3, 0, 0, -0.2 * kg},
        {"erosion below both layers", 0.05, 0.1, -0.3, 0, 0, -0.15 * kg},
        {"deposition on the substrate", 0.5, 0.1, 0.2, 0.7, 0.1, 0},
        {"deposition into the active layer", 0, 0.05, 0.03, 0, 0.08, 0},
        {"deposition beyond the active layer", 0, 0.05, 0.08, 0.03, 0.1, 0},
        {"a change within 1e-9", 0.5, 0.1, 5e-10, 0.5, 0.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(2, 1);
        ASSERT_FALSE(HasFatalFailure());
        logTruncate();
        layer(1, 0, c.t0, {1.0});
        layer(1, 1, c.t1, {1.0});
        setChange(1, {c.g}, true);
        morphology2_fractions(a);
        EXPECT_NEAR(Bedmove[1], c.g, 1e-15);
        EXPECT_NEAR(thickness(0), c.t0After, 1e-12);
        EXPECT_NEAR(thickness(1), c.t1After, 1e-12);
        // The tolerance above would let a tiny negative thickness pass, for instance -1e-13, so
        // the lower bound is checked exactly.
        EXPECT_GE(thickness(1), 0.0);
        EXPECT_NEAR(NonMovableBedDefect, c.defect, 1e-9);
        const std::string text = log();
        // The warning is expected only where a substrate was present and both layers ran out. With
        // an empty substrate the shortage is booked without a message, so the log must then be
        // empty.
        if (c.defect < 0 && c.t0 > 0) {
            EXPECT_TRUE(contains(text, format("Warning, erosion -0.150000 below fixed bed at i,j=%d %d\n", Bkooi[1],
                                              Bkooj[1]) +
                                           "Bedmove = -0.300000, bedmove = -0.300000, InactiveThickness = 0.000000\n"))
                << text;
        } else {
            EXPECT_EQ(text, "");
        }
    }
}

// ---------------------------------------------------------------------------
// Two layers, several sizes: layer 1 holds {0.6, 0.4}, layer 0 {0.3, 0.7}.

TEST_F(BedUpdate, SeveralSizesRenewTheLayersCaseByCase) {
    // f0 is the composition of layer 0 before the update, and the After fields are the state
    // expected once it has run. lost is the part of the asked change that no layer could give, in
    // metres, where d is the change really made.
    struct Case {
        const char* name;
        int variant;
        double t0, t1;
        Shares dz, f0;
        double t0After, t1After;
        Shares f1After, f0After;
        double lost;  // Bedmove - d
    };
    const Shares f0 = {0.3, 0.7};
    // r13 is the volume of layer 1 plus the deposit, both for 0.08 + 0.05 and for 0.09 + 0.04, and
    // turns volumes into shares. d31 is the deposit that goes down to layer 0 in case 3.1.
    const double r13 = 0.13, d31 = 0.03;
    // V is the volume per size left in layer 1, share x thickness + dz, cut off at 0. In the first
    // case V is {0.06 - 0.02, 0.04 - 0.01}; layer 0 refills it with 0.03 x {0.3, 0.7} = {0.009,
    // 0.021}, which makes {0.049, 0.051} over 0.1, or {0.49, 0.51}. In the first 3.2 case the
    // 0.075 is the eroded 0.03 over its share 0.4.
    const Case cases[] = {
        // V = {0.04, 0.03}, d = -0.03 from a substrate of 0.5.
        {"2.1 erosion within the substrate", 1, 0.5, 0.1, {-0.02, -0.01}, f0, 0.47, 0.1, {0.49, 0.51}, f0, 0},
        {"2.1 with a trace in the substrate", 1, 0.5, 0.1, {-0.02, -0.01}, {5e-16, 1}, 0.47, 0.1, {0.4, 0.6}, {0, 1}, 0},
        // V = {0, 0.03}: 0.01 of size 1 was not there.
        {"2.2 empty substrate", 2, 0, 0.1, {-0.07, -0.01}, f0, 0, 0.03, {0, 1}, f0, -0.01},
        {"2.2 nothing left, F 37 1", 1, 0, 0.1, {-0.1, -0.1}, f0, 0, 0, {1, 0}, f0, -0.1},
        // V = {0.01, 0.02}, d = -0.07 through a substrate of 0.02.
        {"2.3 through the substrate", 1, 0.02, 0.1, {-0.05, -0.02}, f0, 0, 0.05, {0.32, 0.68}, f0, 0},
        // V = {0.08, 0.05}, d = 0.03.
        {"3.1 deposition, F 37 2", 2, 0.5, 0.1, {0.02, 0.01}, f0, 0.53, 0.1, {0.08 / r13, 0.05 / r13},
         {(0.08 / r13 * d31 + 0.15) / 0.53, (0.05 / r13 * d31 + 0.35) / 0.53}, 0},
        // One size erodes 0.075 while the deposit is 0.17: 0.245 > a.
        {"3.2 renewed active layer, F 37 1", 1, 0.5, 0.1, {0.2, -0.03}, f0, 0.67, 0.1, {0.26 / 0.27, 0.01 / 0.27},
         {(0.26 / 0.27 * 0.17 + 0.15) / 0.67, (0.01 / 0.27 * 0.17 + 0.35) / 0.67}, 0},
        {"3.2 old composition goes down, F 37 1", 1, 0.5, 0.1, {0.02, 0.01}, f0, 0.53, 0.1, {0.62, 0.38},
         {(0.018 + 0.15) / 0.53, (0.012 + 0.35) / 0.53}, 0},
        // Empty substrate, t1 0.05: V = {0.05, 0.03}, then {0.09, 0.04}.
        {"3.3 within the active layer", 2, 0, 0.05, {0.02, 0.01}, f0, 0, 0.08, {0.625, 0.375}, f0, 0},
        {"3.3 beyond the active layer", 1, 0, 0.05, {0.06, 0.02}, f0, 0.03, 0.1, {0.09 / r13, 0.04 / r13},
         {0.09 / r13, 0.04 / r13}, 0},
        {"4 within 1e-9", 2, 0.5, 0.1, {5e-10, -4e-10}, f0, 0.5, 0.1, {0.6, 0.4}, f0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(c.variant, 2);
        ASSERT_FALSE(HasFatalFailure());
        logTruncate();
        layer(1, 0, c.t0, c.f0);
        layer(1, 1, c.t1, {0.6, 0.4});
        // The sign of the source has to suit the function called below: morphology2_fractions
        // reads it as pick-up, morphology1_fractions as a flux to the bed.
        setChange(1, c.dz, c.variant == 2);
        if (c.variant == 1) morphology1_fractions(a);
        else morphology2_fractions(a);
        EXPECT_NEAR(Bedmove[1], c.dz[0] + c.dz[1], 1e-15);
        EXPECT_NEAR(thickness(0), c.t0After, 1e-12);
        EXPECT_NEAR(thickness(1), c.t1After, 1e-12);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NEAR(share(1, k), c.f1After[k - 1], 1e-12) << "layer 1, size " << k;
            EXPECT_NEAR(share(0, k), c.f0After[k - 1], 1e-12) << "layer 0, size " << k;
        }
        // Where a share of 0 is expected it must be exactly 0, since the tolerance above cannot
        // tell it from the 5e-16 put in. In the other cases the share is compared with itself and
        // the line adds no check.
        EXPECT_EQ(share(0, 1), c.f0After[0] == 0 ? 0.0 : share(0, 1));  // exactly 0 when below 1e-15
        // A shortage is booked as mass: 0.01 m gives -0.01 x 1325 = -13.25 kg. With several sizes
        // it comes without a warning, as the empty log on the next line requires.
        EXPECT_NEAR(NonMovableBedDefect, c.lost * 1000 * 2.65 * 0.5, 1e-9);
        EXPECT_EQ(log(), "");
    }
}

// The sum of the shares is only reported, not corrected: the wrong share stays in the layer and
// the process does not end.
TEST_F(BedUpdate, SharesOffTheirSumAreReportedAndTheRunGoesOn) {
    // F 37 1 with an active layer thinner than a: layer 1's shares become
    // (f1 (a - d) + dz) / t1 = {1.16, 0.84}, SumG 2.
    for (double scale : {1.0, 1e-7}) {
        SCOPED_TRACE(scale);
        resetCaseState();
        build(1, 2);
        ASSERT_FALSE(HasFatalFailure());
        logTruncate();
        layer(1, 0, 0.5, {0.3, 0.7});
        layer(1, 1, 0.05, {0.6, 0.4});
        // The total change is 0.02 in the first run and 2e-9 in the second. The latter lies above
        // the 1e-9 under which the layers are left alone, but below the 1e-8 that the warning
        // needs.
        setChange(1, {0.01 * scale, 0.01 * scale}, false);
        // Set only around the call, so that the message carries a known step number and later
        // calls see 0 again.
        Iter = 3;
        morphology1_fractions(a);
        Iter = 0;
        const std::string text = log();
        const int i = Bkooi[1], j = Bkooj[1];
        // Only a bed change above 1e-8 warns about SumG.
        EXPECT_EQ(contains(text, format("Warning, SumG = 2.000000 at i,j=%d %d\n", i, j)), scale == 1.0) << text;
        if (scale != 1.0) continue;
        EXPECT_TRUE(contains(text, format("Warning, SumG = 2.000000 at i,j=%d %d\n", i, j) +
                                       "Bedmove = 0.020000, bedmove = 0.020000, InactiveThickness = 0.520000\n"))
            << text;
        // The numbers follow from the start: midA[1] is 0.6 x 0.05 + 0.01 = 0.04, the share is
        // (0.6 x 0.08 + 0.01) / 0.05 = 1.16, and layer 0 gets (0.6 x 0.02 + 0.15) / 0.52 =
        // 0.311538. The whole deposit went down although layer 1 was thinner than a.
        EXPECT_TRUE(contains(text, "TSC error, fractions: Iter=3, b=1, c=1, l=1, " + format("i=%d, j=%d\n", i, j) +
                                       "BSedDistrib[l=1,b=1] = 1.160000 0.050000 0.311538 0.520000\n"
                                       "bedmove = 0.02, thick2=0, SumG=2, midA[1]=0.04\n"))
            << text;
        // Only size 1 lies outside 0 to 1; the 0.84 of size 2 does not, so a single message is
        // expected.
        EXPECT_EQ(occurrences(text, "TSC error"), 1);
        EXPECT_NEAR(share(1, 1), 1.16, 1e-12);
    }
}

// ---------------------------------------------------------------------------
// The non-conformal variant (F 137).

TEST_F(BedUpdate, NonConformalVariantOnTwoLayers) {
    struct Case {
        const char* name;
        double t0, t1;
        Shares dz;
        double t0After, t1After;
        Shares f1After, f0After;
    };
    const Shares f0 = {0.3, 0.7};
    const Case cases[] = {
        // V = {0.01, 0.02}, d = -0.07: 0.02 from the substrate, 0.05 from layer 1.
        {"erosion through the substrate", 0.02, 0.1, {-0.05, -0.02}, 0, 0.05, {0.32, 0.68}, f0},
        // V = {0.09, 0.04}, d = 0.08: layer 1 fills to a, 0.03 goes down.
        {"deposition beyond a", 0.5, 0.05, {0.06, 0.02}, 0.53, 0.1, {0.09 / 0.13, 0.04 / 0.13},
         {(0.09 / 0.13 * 0.03 + 0.15) / 0.53, (0.04 / 0.13 * 0.03 + 0.35) / 0.53}},
        {"within 1e-9", 0.5, 0.1, {5e-10, -4e-10}, 0.5, 0.1, {0.6, 0.4}, f0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        Fint(137) = 1;
        build(1, 2);
        ASSERT_FALSE(HasFatalFailure());
        layer(1, 0, c.t0, f0);
        layer(1, 1, c.t1, {0.6, 0.4});
        setChange(1, c.dz, false);
        for (int k = 1; k <= 2; ++k) Cfrac2[k][1] = 0;
        // In the deposit case this variant first fills the thin layer 1 from 0.05 to 0.1 and sends
        // only the remaining 0.03 down, even though the substrate is not empty. The erosion case
        // uses the numbers of case 2.3 above and must end in the same layers.
        TSC1(a);
        EXPECT_NEAR(thickness(0), c.t0After, 1e-12);
        EXPECT_NEAR(thickness(1), c.t1After, 1e-12);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NEAR(share(1, k), c.f1After[k - 1], 1e-12) << "layer 1, size " << k;
            EXPECT_NEAR(share(0, k), c.f0After[k - 1], 1e-12) << "layer 0, size " << k;
        }
        EXPECT_NEAR(FractionBedChange[1], c.dz[0] * 1000 * 0.5, 1e-12);
        // The two layers hold 0.12 m together and at most 0.07 m is taken, so nothing may be
        // booked as missing.
        EXPECT_EQ(NonMovableBedDefect, 0.0);
    }
}

TEST_F(BedUpdate, NonConformalVariantWithOneSizeLeavesTheLayers) {
    Fint(137) = 1;
    build(1, 1);
    ASSERT_FALSE(HasFatalFailure());
    layer(1, 0, 0.02, {1.0});
    layer(1, 1, 0.1, {1.0});
    setChange(1, {-0.5}, false);
    TSC1(a);
    EXPECT_NEAR(Bedmove[1], -0.5, 1e-15);
    EXPECT_EQ(thickness(0), 0.02);
    EXPECT_EQ(thickness(1), 0.1);
}

// Checks only what must hold whatever the layers do: the stack grows or shrinks by exactly the bed
// change, and the top index stays below the layer count of 4.
TEST_F(BedUpdate, NonConformalVariantOnMoreLayersFollowsTheGrid) {
    for (double change : {0.02, -0.03}) {
        SCOPED_TRACE(change);
        resetCaseState();
        Fint(137) = 1;
        build(3, 2, 4);
        ASSERT_FALSE(HasFatalFailure());
        layer(1, 0, 1.0, {0.3, 0.7});
        layer(1, 1, 0.2, {0.5, 0.5});
        layer(1, 2, 0.1, {0.6, 0.4});
        setChange(1, {0.5 * change, 0.5 * change}, false);
        for (int k = 1; k <= 2; ++k) Cfrac2[k][1] = 0;
        const double before = total(1);
        TSC1(a);
        EXPECT_NEAR(total(1) - before, change, 1e-12);
        EXPECT_LE(BlayerTop[1], 3);
    }
}

TEST_F(BedUpdate, NonConformalVariantReportsASharePastItsRangeAndGoesOn) {
    Fint(137) = 1;
    build(1, 2);
    ASSERT_FALSE(HasFatalFailure());
    layer(1, 0, 0.5, {0.3, 0.7});
    layer(1, 1, 0.1, {1.5, -0.5});  // no net change: the shares stay
    // Size 1 keeps 1.5 x 0.1 - 0.05 = 0.1 and size 2, at -0.05, is cut off at 0. Together that is
    // the thickness of 0.1 again, so no net change is left and the layers keep their bad shares,
    // although the source asked for -0.05. The shares still sum to 1, so only the range check can
    // report them.
    setChange(1, {-0.05, 0}, false);
    for (int k = 1; k <= 2; ++k) Cfrac2[k][1] = 0;
    Iter = 4;
    TSC1(a);
    Iter = 0;
    const std::string text = log();
    const std::string where = format("i=%d, j=%d\n", Bkooi[1], Bkooj[1]);
    EXPECT_TRUE(contains(text, "Error in TSC1: Iter=4, b=1, c=1, l=1, " + where +
                                   "BSedDistrib[1,1] = 1.500000 0.100000 0.300000 0.500000\ndummy = "))
        << text;
    EXPECT_TRUE(contains(text, "Error in TSC1: Iter=4, b=1, c=1, l=2, " + where +
                                   "BSedDistrib[2,1] = -0.500000 0.100000 0.700000 0.500000\ndummy = "))
        << text;
    EXPECT_TRUE(contains(text, ", thick2=0, SumG=1, midA[2]=0\n")) << text;
    EXPECT_EQ(occurrences(text, "Error in TSC1"), 2);
}

TEST_F(BedUpdate, NonConformalVariantStopsOnANegativeActiveLayer) {
    Fint(137) = 1;
    build(1, 2);
    ASSERT_FALSE(HasFatalFailure());
    layer(1, 0, 0.5, {0.3, 0.7});
    layer(1, 1, -1e-10, {0.5, 0.5});
    setChange(1, {0, 0}, false);
    for (int k = 1; k <= 2; ++k) Cfrac2[k][1] = 0;
    // The call runs in a child process, since it ends the process. The message must therefore be
    // written out before the exit, or the parent could not read it on the next line.
    EXPECT_EXIT(TSC1(a), ::testing::ExitedWithCode(exitStatus(-44)), "");
    EXPECT_EQ(log(), format("Error, negative bed layer at i,j=%d %d\n", Bkooi[1], Bkooj[1]));
}

// ---------------------------------------------------------------------------
// The per-size bed change of F 37 3.

TEST_F(BedUpdate, PerSizeBedChangeIsSettlingMinusPickUp) {
    build(3, 2, 4);
    ASSERT_FALSE(HasFatalFailure());
    Freal(17) = 2.0;
    Barea[1] = 2.0;
    Faz[Csurfb[1]] = 1.5;
    layer(1, 0, 1.0, {0.5, 0.5});
    // The solid fraction of 0.6 differs from the 0.5 of layer 0, so the result shows that the
    // change is divided by the value of the top layer.
    layer(1, 1, 0.1, {0.5, 0.5}, 0.6);
    Cconc[1][1] = 0.01;
    // Small enough that its change of 2.5e-17 is dropped; the check below asks for exactly 0 and
    // not merely a tiny number.
    Cconc[2][1] = 1e-15;
    FallVelocity[1] = 0.02;
    FallVelocity[2] = 0.01;
    Bupflux[1][1] = 0.1;
    Bupflux[2][1] = 0;
    // (0.01 x 1.5 x 0.02 - 0.1 x 0.001) x 2 / (2 x 0.6); size 2 gives 2.5e-17.
    const double dz = 2e-4 * 2 / 1.2;
    // Stale values in a dry bed cell. computeBedmove has to clear both the total and the changes
    // per size, or the layer update after it would act on old numbers.
    Bedmove[2] = 5;
    Bbedchange[1][2] = Bbedchange[2][2] = 5;
    Bcellb[2] = 0;
    computeBedmove(1);
    computeBedmove(2);
    EXPECT_NEAR(Bbedchange[1][1], dz, 1e-18);
    EXPECT_EQ(Bbedchange[2][1], 0.0);
    EXPECT_NEAR(Bedmove[1], dz, 1e-18);
    // Unlike the per-size balance, this mass includes the density and the layer's own solid
    // fraction: 3.33e-4 x 2 x 1000 x 2.65 x 0.6 = 1.06 kg.
    EXPECT_NEAR(DepositedMass, dz * 2 * 1000 * 2.65 * 0.6, 1e-12);
    EXPECT_EQ(Bedmove[2], 0.0);
    EXPECT_EQ(Bbedchange[1][2], 0.0);
    EXPECT_EQ(Bbedchange[2][2], 0.0);
    EXPECT_EQ(log(), "");  // no F 1 D
}

TEST_F(BedUpdate, PerSizeBedChangeAboveF501IsLoggedWithF1D) {
    build(3, 1, 4);
    ASSERT_FALSE(HasFatalFailure());
    Fletter(1) = 'D';
    // The change is 2e-4 / (2 x 0.6) = 1.67e-4 for the time step of 1 s, just above this limit, so
    // the message is due.
    Freal(501) = 1e-4;
    Barea[1] = 2.0;
    Faz[Csurfb[1]] = 1.5;
    layer(1, 0, 1.0, {1.0}, 0.6);
    Cconc[1][1] = 0.01;
    FallVelocity[1] = 0.02;
    Bupflux[1][1] = 0.1;
    Csourcem[1][1] = 0.5;
    Cconc_old[1][1] = 0.25;
    computeBedmove(1);
    EXPECT_EQ(log(), "Warning in computeBedmove, b=1, l=1, Conc=0.010000, Barea=2.000000, Faz=1.500000, "
                     "Bupflux=0.100000, Bbedchange = 0.000167, Bsolidfraction = 0.600000 " +
                         format("i = %d, j = %d\n", Bkooi[1], Bkooj[1]) +
                         "Csourcem = 0.500000, Cconc_old = 0.250000\n");
}

// ---------------------------------------------------------------------------
// The multi-layer update of one bed cell.

TEST_F(BedUpdate, MultiLayerUpdateBooksTheChangeOfTheStack) {
    struct Case {
        const char* name;
        int f264;
        Shares change;  // Bbedchange per size
        // stack {1.0, 0.2, 0.05} before; the top index and thicknesses after
        int top;
        Shares thicknesses;
        double solid1;  // solid fraction of layer 1 after
    };
    // With F 264 0 the deposit of 0.02 opens a new layer and is not mixed into the top one of
    // 0.05. The other cases have no deposit, so what they show comes from the F 264 option alone.
    const Case cases[] = {
        {"deposit opens a top layer", 0, {0.01, 0.01}, 3, {1.0, 0.2, 0.05, 0.02}, 0.4},
        {"F 264 -2 sets F 26", -2, {0, 0}, 2, {1.0, 0.2, 0.05}, 0.5},
        // Layer 1 of a single size: solid fraction 0.64, thickness 0.2 x 0.4 / 0.64.
        {"F 264 -1 keeps each layer's solid volume", -1, {0, 0}, 2, {1.0 * 0.5 / 0.64, 0.2 * 0.4 / 0.64, 0.05 * 0.5 / 0.64}, 0.64},
        // The top layer of 0.05 draws 0.05 from layer 1.
        {"F 264 1 fills the top layer to a", 1, {0, 0}, 2, {1.0, 0.15, 0.1}, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(3, 2, 5);
        ASSERT_FALSE(HasFatalFailure());
        Fint(264) = c.f264;
        Diameter[1] = 0.002;
        Diameter[2] = 0.001;
        // Each layer holds one size only, so F 264 -1 gives each the same solid fraction of 0.64.
        // Keeping the solid volume then turns 1.0 into 0.78125 and 0.2 into 0.125.
        layer(1, 0, 1.0, {1.0, 0.0});
        layer(1, 1, 0.2, {0.0, 1.0}, 0.4);
        layer(1, 2, 0.05, {1.0, 0.0});
        const double before = total(1);
        // Left over from an earlier step on purpose: the update must set it back to 0 when the
        // layers could give all that was asked.
        Bvolleft[1][1] = Bvolleft[2][1] = 3;
        Bbedchange[1][1] = c.change[0];
        Bbedchange[2][1] = c.change[1];
        Bedmove[1] = c.change[0] + c.change[1];
        morphology3_fractions(1, a);
        ASSERT_EQ(BlayerTop[1], c.top);
        for (int l = 0; l <= c.top; ++l) EXPECT_NEAR(thickness(l), c.thicknesses[l], 1e-12) << "layer " << l;
        EXPECT_NEAR(Bsolidfraction[1][1], c.solid1, 1e-12);
        // Bedmove is rewritten with the real change in stack height. For F 264 -1 nothing is
        // deposited, yet the stack shrinks from 1.25 to 0.9453 and Bedmove becomes -0.3047.
        EXPECT_NEAR(Bedmove[1], total(1) - before, 1e-15);
        EXPECT_EQ(Bvolleft[1][1], 0.0);
        EXPECT_EQ(Bvolleft[2][1], 0.0);
    }
}

TEST_F(BedUpdate, ActiveTopLayerNeverDrivesALayerBelowNegative) {
    struct Case {
        const char* name;
        Shares stack;  // thicknesses from layer 0 up
        int top;
        Shares after;
    };
    // The top layer is brought to a = 0.1 by exchange with the layer below. In the second case
    // layer 1 holds only 0.001 of the missing 0.05, so it is used up, the stack loses a layer, and
    // 1.051 m in all splits into 0.951 and 0.1. A lone layer 0 has nothing beneath it and stays as
    // it is.
    const Case cases[] = {
        {"top thicker than a", {1.0, 0.2, 0.15}, 2, {1.0, 0.25, 0.1}},
        {"layer below thinner than what is missing", {1.0, 0.001, 0.05}, 1, {0.951, 0.1}},
        {"only layer 0", {0.05}, 0, {0.05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(3, 1, 5);
        ASSERT_FALSE(HasFatalFailure());
        Fint(264) = 1;
        for (std::size_t l = 0; l < c.stack.size(); ++l) layer(1, static_cast<int>(l), c.stack[l], {1.0});
        Bbedchange[1][1] = 0;
        Bedmove[1] = 0;
        morphology3_fractions(1, a);
        ASSERT_EQ(BlayerTop[1], c.top);
        for (int l = 0; l <= c.top; ++l) EXPECT_NEAR(thickness(l), c.after[l], 1e-12) << "layer " << l;
        EXPECT_NEAR(Bedmove[1], 0.0, 1e-15);
    }
}

TEST_F(BedUpdate, MultiLayerUpdateLeavesTheLayersForABedChangeThatIsNotANumber) {
    build(3, 2, 4);
    ASSERT_FALSE(HasFatalFailure());
    Fletter(1) = 'D';
    layer(1, 0, 1.0, {0.5, 0.5});
    layer(1, 1, 0.1, {0.6, 0.4});
    // Ordering comparisons with NaN are false, so a check written as one does not stop it by
    // itself. One such size must leave the whole stack untouched, and without a message even with
    // F 1 D.
    Bbedchange[1][1] = NaN;
    Bbedchange[2][1] = 0;
    Bedmove[1] = NaN;
    morphology3_fractions(1, a);
    EXPECT_EQ(BlayerTop[1], 1);
    EXPECT_EQ(thickness(0), 1.0);
    EXPECT_EQ(thickness(1), 0.1);
    EXPECT_EQ(log(), "");
}

TEST_F(BedUpdate, MultiLayerUpdateCountsWhatTheLayersLackedAndChecksWithF1D) {
    build(3, 2, 4);
    ASSERT_FALSE(HasFatalFailure());
    Fletter(1) = 'D';
    Barea[1] = 2.0;
    // Size 2 is asked of a stack that holds none of it.
    layer(1, 0, 1.0, {1.0, 0.0});
    // Both layers hold size 1 only, so the 0.01 of size 2 asked below cannot be taken and ends up
    // in Bvolleft as a negative amount.
    layer(1, 1, 0.1, {1.0, 0.0});
    Bbedchange[1][1] = 0;
    Bbedchange[2][1] = -0.01;
    Bedmove[1] = -0.01;
    // Bed cell 2: a negative layer 0 alone passes the layer check of the stack.
    layer(2, 0, -1e-3, {1.0, 0.0});
    Bbedchange[1][2] = Bbedchange[2][2] = 0;
    Bedmove[2] = 0;
    morphology3_fractions(1, a);
    morphology3_fractions(2, a);
    EXPECT_LT(Bvolleft[2][1], 0.0);
    // The total over bed cells is a mass: Bvolleft x area 2 x 1000 x 2.65, with no solid fraction
    // in it.
    EXPECT_NEAR(Bvollefttot[2], Bvolleft[2][1] * 2.0 * 1000 * 2.65, 1e-12);
    EXPECT_EQ(Bvollefttot[1], 0.0);
    // The complaint comes from the extra check that F 1 D turns on, and is about the negative
    // thickness: the shares themselves sum to 1. Bed cell 1 lacked sediment but has sound layers,
    // so it writes nothing.
    EXPECT_EQ(log(), "Error after function morphology3_fractions sum of grain sizes active layer = 1.000000 for bedcell 2\n"
                     "size=1, fraction=1\nsize=2, fraction=0\nThickness of layer 0: -0.001 meters\n");
}

// ---------------------------------------------------------------------------
// The multi-layer update over all bed cells, serial and parallel.

TEST(BedCellSplit, TenBedCellsOverFourThreads) {
    // q = 2, r = 2: threads 0 and 1 take three cells, 2 and 3 two.
    const int first[] = {1, 4, 7, 9}, last[] = {3, 6, 8, 10};
    // The ranges follow each other without gap or overlap, 3 + 3 + 2 + 2 = 10. Two threads sharing
    // a bed cell would update its layers twice.
    for (int t = 0; t < 4; ++t) {
        const IndexRange r = threadRange(1, 10, 10, t, 4);
        EXPECT_EQ(r.first, first[t]) << t;
        EXPECT_EQ(r.last, last[t]) << t;
    }
}

TEST_F(BedUpdate, ParallelUpdateEqualsTheSerialOneBitForBit) {
    const int layers = 5, sizes = 3;
    build(3, sizes, layers, 50, 10, 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(NoBedCells, 500);
    Fint(264) = 1;
    // The fixed seed repeats the same stacks from run to run with a given standard library. The
    // distribution may give other values elsewhere, but the test compares two runs from one start
    // and does not depend on them.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int b = 1; b <= NoBedCells; ++b) {
        // Gives a top index of 0 to 3, which leaves free slots for a deposit to open a new layer.
        const int top = static_cast<int>(unit(random) * (layers - 1));
        for (int l = 0; l <= top; ++l) {
            Shares s(sizes);
            double sum = 0;
            for (double& x : s) sum += (x = unit(random) + 0.01);
            if (b % 5 == 0) {  // a size the stack lacks
                // Taken off before the share is cleared, so that the other shares still sum to 1
                // after the division below.
                sum -= s[0];
                s[0] = 0;
            }
            for (double& x : s) x /= sum;
            layer(b, l, 0.01 + unit(random), s, 0.4 + 0.2 * unit(random));
        }
        double m = 0;
        // Each change lies between -0.012 and 0.008, so erosion is more frequent than deposition
        // but both occur.
        for (int k = 1; k <= sizes; ++k) m += (Bbedchange[k][b] = 0.02 * (unit(random) - 0.6));
        if (b % 5 == 0) {
            // Swaps the old change of size 1 for -0.005 in the total. It has to come before the
            // next line, which overwrites the old value.
            m += -0.005 - Bbedchange[1][b];
            Bbedchange[1][b] = -0.005;
        }
        Bedmove[b] = m;
    }
    Bcellb[17] = 0;  // a dry column
    const int cells = NoBedCells, slots = layers + 1;
    // Copies the layer state into one flat list that restore reads back in the same order, so a
    // field added to one must be added to the other. Bbedchange is not part of it: the second run
    // starts from the same input only as long as the update leaves it alone.
    auto snapshot = [&] {
        std::vector<double> v;
        for (int b = 1; b <= cells; ++b) {
            v.push_back(BlayerTop[b]);
            v.push_back(Bedmove[b]);
            for (int k = 0; k <= sizes; ++k) v.push_back(Bvolleft[k][b]);
            for (int l = 0; l < slots; ++l) {
                v.push_back(Bsolidfraction[l][b]);
                for (int k = 0; k <= sizes; ++k) v.push_back(BSedDistrib[l][k][b]);
            }
        }
        return v;
    };
    auto restore = [&](const std::vector<double>& v) {
        std::size_t n = 0;
        for (int b = 1; b <= cells; ++b) {
            BlayerTop[b] = static_cast<int>(v[n++]);
            Bedmove[b] = v[n++];
            for (int k = 0; k <= sizes; ++k) Bvolleft[k][b] = v[n++];
            for (int l = 0; l < slots; ++l) {
                Bsolidfraction[l][b] = v[n++];
                for (int k = 0; k <= sizes; ++k) BSedDistrib[l][k][b] = v[n++];
            }
        }
    };
    const std::vector<double> start = snapshot();
    Fint(206) = 0;
    StatusText.set("before");
    Morphology_fractions(a);
    // The serial path writes its progress to the status text while the parallel one leaves it at
    // "before". The two checks on it thus also show which path ran.
    EXPECT_EQ(StatusText.get(), " Morphology_fractions cell b=500         ");
    EXPECT_EQ(Bedmove[17], 0.0);
    const std::vector<double> serial = snapshot();
    std::vector<double> serialTotals(Bvollefttot, Bvollefttot + sizes + 1);
    EXPECT_LT(serialTotals[1] + serialTotals[2] + serialTotals[3], 0.0);  // some sizes were lacking

    restore(start);
    // The lacking amounts add up over bed cells, so without this the parallel totals would come on
    // top of the serial ones.
    clearBalanceFractions();
    Fint(206) = 4;
    StatusText.set("before");
    Morphology_fractions(a);
    EXPECT_EQ(StatusText.get(), "before");
    const std::vector<double> parallel = snapshot();
    ASSERT_EQ(parallel.size(), serial.size());
    std::size_t differing = 0;
    // Compares the bit patterns, which is stricter than ==: a 0.0 against a -0.0 counts as a
    // difference.
    for (std::size_t n = 0; n < serial.size(); ++n)
        if (std::memcmp(&serial[n], &parallel[n], sizeof(double)) != 0) ++differing;
    EXPECT_EQ(differing, 0u);
    // The totals need a tolerance although the layers do not: adding the same numbers in another
    // order or grouping can round differently.
    for (int k = 1; k <= sizes; ++k)
        EXPECT_NEAR(Bvollefttot[k], serialTotals[k], 1e-12 * std::fabs(serialTotals[k])) << "size " << k;
    EXPECT_EQ(log(), "");
}

// Every bed cell fails, so several threads can hit the error at the same time. Still the process
// must end with one status, and the log must hold one report and not a mixture of several.
TEST_F(BedUpdate, ALayerFailureInTheParallelUpdateEndsTheProcessOnce) {
    build(3, 2, 4, 8, 1, 1);
    ASSERT_FALSE(HasFatalFailure());
    for (int b = 1; b <= NoBedCells; ++b) {
        layer(b, 0, 1.0, {0.5, 0.5});
        layer(b, 1, 0.3, {0.2, 0.3});  // shares off their sum in every cell
        Bbedchange[1][b] = Bbedchange[2][b] = 0;
        Bedmove[b] = 0;
    }
    Fint(206) = 4;
    EXPECT_EXIT(Morphology_fractions(a), ::testing::ExitedWithCode(exitStatus(-4)), "");
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "Error in function ChangeLayers"), 1) << text;
    EXPECT_EQ(occurrences(text, "Number of top layer: 1, removed layers = 0\n"), 1) << text;
}

// ---------------------------------------------------------------------------
// The deposit limit (F 414), on a 3 x 3 block 1 beside a one-column block 2.

TEST_F(BedUpdate, OverFilledDepositGoesToTheLowestNeighbour) {
    // below sets how high layer 0 reaches on each side and so which neighbour is lowest. winner is
    // the side that must receive the middle cell's deposit.
    struct Case {
        const char* name;
        int f414;
        Shares below;  // layer 0 of the neighbours w, s, e, n: D_n = below - 1
        bool noWestCell;
        double bedmove;  // of the middle cell
        int winner;      // 0: w, 1: s, 2: e, 3: n; -1 none
    };
    // In the first case s and e share the lowest D of -0.7 and s comes first. With {0.9, 0.85,
    // 0.95, 0.9} the lowest is s at -0.15: F 414 1 refuses it, F 414 2 accepts it. In the last
    // case w would win with -0.9 but has no cell, so the deposit goes to s.
    const Case cases[] = {
        {"a tie goes to the first of w, s, e, n", 1, {0.5, 0.3, 0.3, 0.7}, false, 0.01, 1},
        {"F 414 1 and a difference within 2a", 1, {0.9, 0.85, 0.95, 0.9}, false, 0.01, -1},
        {"F 414 2 always", 2, {0.9, 0.85, 0.95, 0.9}, false, 0.01, 1},
        {"no deposit", 2, {0.5, 0.3, 0.3, 0.7}, false, -0.01, -1},
        {"a side without a neighbour cell", 1, {0.1, 0.3, 0.3, 0.7}, true, 0.01, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        // Adds the second block. It must be set before build, which makes the grid from shape.
        shape.nx2 = 1;
        build(3, 2, 3, 3, 3, 1);
        ASSERT_FALSE(HasFatalFailure());
        Fint(414) = c.f414;
        // Non-erodible level -1 under a bed at 0: every stack holds 1 m.
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) Surfaces[3][i][j] = -1;
        for (int b = 1; b <= NoBedCells; ++b) {
            layer(b, 0, 0.6, {0.5, 0.5});
            layer(b, 1, 0.4, {0.5, 0.5});
            Bedmove[b] = 0.002;
            Bbedchange[1][b] = Bbedchange[2][b] = 0.001;
        }
        const int i = BlockTable[1].istart + 1, j = BlockTable[1].jstart + 1;
        const int mid = pointbed[i][j];
        // The order w, s, e, n is that of below and of winner, so one index serves all three.
        const int sides[] = {pointbed[i - 1][j], pointbed[i][j - 1], pointbed[i + 1][j], pointbed[i][j + 1]};
        for (int s = 0; s < 4; ++s) {
            layer(sides[s], 0, c.below[s], {0.5, 0.5});
            // Fills each side up to 1 m again, so that only the height of layer 0 differs and no
            // neighbour is itself over-filled.
            layer(sides[s], 1, 1 - c.below[s], {0.5, 0.5});
        }
        layer(mid, 1, 0.9, {0.5, 0.5});  // 0.5 above the grid's bed: over-filled
        Bedmove[mid] = c.bedmove;
        Bbedchange[1][mid] = c.bedmove;
        Bbedchange[2][mid] = 0;
        // Removes only the link to the water cell on the west side; the bed cell there keeps its
        // layers, and its low layer 0 must not attract the deposit.
        if (c.noWestCell) Ccellw[Bcellb[mid]] = 0;
        // Block 2's column is as over-filled and depositing, and stays.
        const int other = BlockTable[2].bedstart;
        layer(other, 1, 0.9, {0.5, 0.5});
        Bedmove[other] = 0.01;
        limitDeposition();
        EXPECT_EQ(Bedmove[other], 0.01);
        // The winner gets the middle cell's change on top of its own, 0.002 + 0.01 = 0.012, both
        // in total and per size. The other sides keep theirs, and the middle cell ends at exactly
        // 0, so no sediment is gained or lost by the move.
        for (int s = 0; s < 4; ++s) {
            const bool won = s == c.winner;
            EXPECT_NEAR(Bedmove[sides[s]], 0.002 + (won ? c.bedmove : 0), 1e-15) << "side " << s;
            EXPECT_NEAR(Bbedchange[1][sides[s]], 0.001 + (won ? c.bedmove : 0), 1e-15) << "side " << s;
        }
        EXPECT_EQ(Bedmove[mid], c.winner >= 0 ? 0.0 : c.bedmove);
        EXPECT_EQ(Bbedchange[1][mid], c.winner >= 0 ? 0.0 : c.bedmove);
    }
}

}  // namespace
