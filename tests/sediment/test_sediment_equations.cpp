// The suspended-sediment equations: choice of the coefficient routine,
// settling through horizontal faces, diffusion with its floor and power law,
// the second-order scheme, relaxation, the central assembly, the net water
// outflow of unbalanced cells, the near-bed deflection, rising fractions, the
// early return and the scheme checks.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/face_fluxes.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_kpwhl.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/sediment_equations.h"
#include "core/sediment/sediment_inflow.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

class SedimentEquations : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        ErrorBreak = 0;
        Iter = 1;
    }
    void TearDown() override {
        ErrorBreak = 0;
        CaseFolderTest::TearDown();
    }

    // A transient sediment case of nf fractions on a box; every face flux 0,
    // uniform viscosities.
    void build(const BoxGridShape& s, int nf = 1, int f37 = 1, double gamma = 0.1) {
        shape_ = s;
        nfractions = nf;
        Fint(37) = f37;
        Freal(17) = 10.0;
        for (int k = 1; k <= nf; ++k) {
            Diameter[k] = 0.001;
            FallVelocity[k] = 0.0;
        }
        buildBoxGrid(s);
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        for (int c = 1; c <= NoCells; ++c) Cgamma[c] = Cgammaz[c] = gamma;
    }
    int cell(int ix, int iy, int iz) const { return boxCell(shape_, ix, iy, iz); }
    // The face between two cells (either order), 0 when none.
    static int faceBetween(int a, int b) {
        for (int f = 1; f <= NoSurfaces; ++f)
            if ((Fcell1[f] == a && Fcell2[f] == b) || (Fcell1[f] == b && Fcell2[f] == a)) return f;
        return 0;
    }
    BoxGridShape shape_;
};

TEST_F(SedimentEquations, RoutineFollowsBedSlopeOptionAndFractions) {
    struct Case {
        int f78, nf, f37;
        SedimentCoefficientRoutine expected;
    } cases[] = {
        {0, 1, 1, &sedimentCoefficients},         {0, 1, 2, &sedimentCoefficients},
        {4, 1, 1, &sedimentCoefficients},         {10, 1, 2, &sedimentCoefficients},
        {0, 2, 1, &sedimentCoefficientsSizes},    {0, 1, 3, &sedimentCoefficientsSizes},
        {21, 3, 3, &sedimentCoefficientsSizes},   {5, 1, 1, &sedimentCoefficientsSettling},
        {9, 3, 3, &sedimentCoefficientsSettling}, {7, 2, 1, &sedimentCoefficientsSettling},
    };
    for (const Case& c : cases) {
        Fint(78, 1) = c.f78;
        nfractions = c.nf;
        Fint(37) = c.f37;
        EXPECT_EQ(sedimentCoefficientRoutine(), c.expected) << "F 78 " << c.f78 << " nf " << c.nf << " F 37 " << c.f37;
    }
}

// A column of two cells without flow: the settling enters the lower cell from
// above and leaves through its top; the bed face carries nothing.
TEST_F(SedimentEquations, SettlingLeavesTheBottomCellThroughItsTop) {
    build({1, 0, 1, 2, 1.0, 1.0, 0.5}, 1, 1, 0.01);
    FallVelocity[1] = 0.01;  // 1000 ws Faz = 10 kg/s on faces of 1 m2
    Cconc_old[1][1] = 0.002;
    Cconc_old[1][2] = 0.001;
    sedimentCoefficients(1, NoSurfaces);
    const int bottom = cell(0, 0, 0), top = cell(0, 0, 1);
    // D = area gamma w = 0.02; Peclet 500 leaves only the floor 0.001 / 0.01.
    const double floorDiffusion = 0.1 * 0.02;
    EXPECT_NEAR(Cat[top], 10.0, 1e-12);
    EXPECT_NEAR(Cat[bottom], floorDiffusion + 10.0, 1e-12);
    EXPECT_NEAR(Cab[top], floorDiffusion, 1e-12);
    EXPECT_EQ(Cab[bottom], 0.0);
    for (int c : {bottom, top}) EXPECT_EQ(Cae[c] + Caw[c] + Can[c] + Cas[c], 0.0);

    CellFirst = 1;
    CellLast = NoCells;
    assembleSedimentCentral();
    const double t = 1000.0 * Cvol[bottom] / 10.0;  // 50 kg/s per unit concentration
    EXPECT_NEAR(Cap[bottom], t + floorDiffusion + 10.0, 1e-12);
    EXPECT_NEAR(Cap[top], t + floorDiffusion + 10.0, 1e-12);
    EXPECT_NEAR(Csource[bottom], t * 0.002, 1e-15);
    EXPECT_NEAR(Csource[top], t * 0.001, 1e-15);
}

// Diffusion of a lateral and a horizontal face on a 2 x 1 x 2 box (lateral
// face 0.5 m2 at 1 m, horizontal 1 m2 at 0.5 m; gamma 0.1).
TEST_F(SedimentEquations, DiffusionOfLateralAndHorizontalFaces) {
    struct Case {
        const char* what;
        std::function<void()> options;
        double lateralFlux, verticalFlux;
        double west, east, lower, upper;  // west cell's e, east cell's w, lower's t, upper's b
    } cases[] = {
        {"defaults: full lateral diffusion plus upwind", [] {}, 0.02, 0.0, 0.05, 0.07, 0.2, 0.2},
        {"Peclet 1 damps the horizontal face", [] {}, 0.0, 0.2, 0.05, 0.05, 0.118098, 0.318098},
        {"Peclet 10 keeps only the floor", [] {}, 0.0, 2.0, 0.05, 0.05, 0.002, 2.002},
        {"no viscosity, no diffusion", [] { for (int c = 1; c <= NoCells; ++c) Cgamma[c] = Cgammaz[c] = 0.0; },
         0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {"constant viscosities", [] { Fint(24) = 6; Freal(77, 1) = 2.0; Freal(77, 2) = 0.3; }, 0.0, 0.0, 1.0, 1.0,
         0.6, 0.6},
        {"horizontal faces take the smallest diffusivity", [] { Fint(71) = 3; Freal(72) = 0.05; }, 0.0, 0.0, 0.05,
         0.05, 0.1, 0.1},
        {"Schmidt number", [] { Freal(12) = 2.0; }, 0.0, 0.0, 0.025, 0.025, 0.1, 0.1},
        {"lateral factor without power law", [] { Freal(76, 1) = 0.5; }, 1.0, 0.0, 0.025, 1.025, 0.2, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCaseState();
        build({2, 0, 1, 2, 1.0, 1.0, 0.5});
        c.options();
        const int west = cell(0, 0, 0), east = cell(1, 0, 0), upper = cell(0, 0, 1);
        Fflux[faceBetween(west, east)] = c.lateralFlux;
        Fflux[faceBetween(west, upper)] = c.verticalFlux;
        sedimentCoefficients(1, NoSurfaces);
        EXPECT_NEAR(Cae[west], c.west, 1e-9);
        EXPECT_NEAR(Caw[east], c.east, 1e-9);
        EXPECT_NEAR(Cat[west], c.lower, 1e-9);
        EXPECT_NEAR(Cab[upper], c.upper, 1e-9);
    }
}

TEST_F(SedimentEquations, RelaxationOnlyInTransientRunsWithF61) {
    struct Case {
        double f17, f61, factor;
    } cases[] = {{10.0, 0.25, 0.75}, {10.0, 0.0, 1.0}, {1e-9, 0.25, 1.0}, {10.0, 1e-9, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f17);
        SCOPED_TRACE(c.f61);
        resetCaseState();
        build({2, 0, 1, 2, 1.0, 1.0, 0.5}, 2, 1);
        FallVelocity[1] = 0.001;
        Freal(17) = c.f17;
        Freal(61) = c.f61;
        const int west = cell(0, 0, 0), east = cell(1, 0, 0);
        Fflux[faceBetween(west, east)] = 0.02;
        sedimentCoefficients(1, NoSurfaces);
        EXPECT_NEAR(Cae[west], 0.05 * c.factor, 1e-12);
        EXPECT_NEAR(Caw[east], 0.07 * c.factor, 1e-12);
        // Settling 1000 * 0.001 * 1 m2 = 1 at Peclet 5: the diffusion 0.2 damped by 0.5^5.
        EXPECT_NEAR(Cat[west], (0.2 * 0.03125 + 1.0) * c.factor, 1e-12);
        sedimentCoefficientsSizes(1, NoSurfaces);
        EXPECT_NEAR(Cae[west], 0.05 * c.factor, 1e-12);
        EXPECT_NEAR(Cfrac2[1][west], (0.2 * 0.03125 + 1.0) * c.factor, 1e-12);
        EXPECT_NEAR(Cfrac2[2][west], 0.2 * c.factor, 1e-12);
    }
}

// Several fractions: the vertical coefficients follow each fall velocity, the
// lateral ones are shared; the assembly uses both.
TEST_F(SedimentEquations, SeveralFractionsShareLateralCoefficients) {
    build({2, 0, 1, 2, 1.0, 1.0, 0.5}, 2, 1);
    FallVelocity[1] = 0.01;
    FallVelocity[2] = 0.0;
    const int west = cell(0, 0, 0), east = cell(1, 0, 0), upper = cell(0, 0, 1);
    Fflux[faceBetween(west, east)] = 0.02;
    sedimentCoefficientsSizes(1, NoSurfaces);
    EXPECT_NEAR(Cfrac2[1][west], 0.002 + 10.0, 1e-12);
    EXPECT_NEAR(Cfrac2[2][west], 0.2, 1e-12);
    EXPECT_NEAR(Cfrac1[1][upper], 0.002, 1e-12);
    EXPECT_NEAR(Cfrac1[2][upper], 0.2, 1e-12);
    EXPECT_NEAR(Cfrac2[1][upper], 10.0, 1e-12);
    EXPECT_EQ(Cfrac2[2][upper], 0.0);
    EXPECT_NEAR(Cae[west], 0.05, 1e-12);
    EXPECT_NEAR(Caw[east], 0.07, 1e-12);

    for (int c = 1; c <= NoCells; ++c) {
        Cconc_old[1][c] = 0.01 * c;
        Cconc_old[2][c] = 0.02 * c;
    }
    assembleSedimentCentral();
    const double t = 1000.0 * Cvol[west] / 10.0;
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        for (int c = 1; c <= NoCells; ++c) {
            const double sum = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cfrac1[k][c] + Cfrac2[k][c];
            EXPECT_NEAR(Capm[k][c], t + sum, 1e-12);
            EXPECT_NEAR(Csourcem[k][c], t * Cconc_old[k][c], 1e-15);
        }
    }
    EXPECT_NEAR(Capm[1][west], t + 0.05 + 10.002, 1e-12);
}

// Second-order upwind on a line of three cells with unequal lengths.
TEST_F(SedimentEquations, SecondOrderSchemeOnUnequalCells) {
    Fint(63) = 1;  // the second-neighbour arrays
    build({3, 0, 1, 1, 1.0, 1.0, 0.5}, 1, 1, 0.0);
    K6Scheme[7] = 1;
    Cidist[1] = 0.3;
    Cidist[2] = 0.5;
    Cidist[3] = 0.7;
    const int f12 = faceBetween(1, 2), f23 = faceBetween(2, 3);
    ASSERT_EQ(Fcell1[f12], 1);
    for (double flux : {2.0, -2.0}) {
        SCOPED_TRACE(flux);
        Fflux[f12] = Fflux[f23] = flux;
        for (double* a : {Caee, Caww, Cass, Cann, Catt, Cabb})
            for (int c = 1; c <= NoCells; ++c) a[c] = 0.0;
        sedimentCoefficients(1, NoSurfaces);
        if (flux > 0) {
            // Into 3 from 2 with 1 upstream: r = (2 * 0.5 + 0.3) / 0.8.
            const double r = 1.625;
            EXPECT_NEAR(Caw[3], 2.0 * r, 1e-12);
            EXPECT_NEAR(Caww[3], (1.0 - r) * 2.0, 1e-12);
            EXPECT_NEAR(Caw[2], 2.0 + 2.0 * (r - 1.0), 1e-12);  // r = 1 into 2: nothing upstream of 1
            EXPECT_EQ(Caww[2], 0.0);
            EXPECT_EQ(Cae[1] + Cae[2], 0.0);
        } else {
            const double r = (2 * 0.5 + 0.7) / 1.2;
            EXPECT_NEAR(Cae[1], 2.0 * r, 1e-12);
            EXPECT_NEAR(Caee[1], (1.0 - r) * 2.0, 1e-12);
            EXPECT_NEAR(Cae[2], 2.0 + 2.0 * (r - 1.0), 1e-12);
            EXPECT_EQ(Caee[2], 0.0);
            EXPECT_EQ(Caw[2] + Caw[3], 0.0);
        }
    }
}

// A still column of four cells with settling and diffusion, in both schemes:
// the sand the assembled equations take out of the column (each cell's
// (central - time term) C less its neighbours' terms, at one set of
// concentrations) is what settles from the bottom cell onto the bed, 1000 ws
// Az C_bottom: the faces between cells pass it on and the surface lets none
// in. And the net flux the bottom cell's balance (F 37 1) books onto the bed
// with the second-order terms is what the cells above it give up.
TEST_F(SedimentEquations, StillColumnLosesOnlyWhatSettlesOnTheBed) {
    for (int scheme : {0, 1}) {
        SCOPED_TRACE(scheme ? "second order" : "first order");
        Fint(63) = 1;  // the second-neighbour arrays, used by the second-order scheme only
        build({1, 0, 1, 4, 1.0, 1.0, 0.25}, 1, 1, 0.002);
        K6Scheme[7] = scheme;
        FallVelocity[1] = 0.01;  // 10 kg/s per unit concentration through 1 m2
        const double conc[5] = {0.0, 3e-3, 1.6e-3, 1.1e-3, 0.4e-3};
        int col[5] = {0};
        for (int l = 1; l <= 4; ++l) col[l] = cell(0, 0, l - 1);
        for (int l = 1; l <= 4; ++l) Cconc_old[1][col[l]] = conc[l];
        for (double* a : {Caee, Caww, Cass, Cann, Catt, Cabb})
            for (int c = 0; c <= NoCells; ++c) a[c] = 0.0;
        sedimentCoefficients(1, NoSurfaces);
        CellFirst = 1;
        CellLast = NoCells;
        assembleSedimentCentral();
        ASSERT_EQ(sedimentSecondOrder(), scheme == 1);
        const double* c = Cconc_old[1];
        auto taken = [&](int l) {
            const int m = col[l];
            double r = (Cap[m] - 1000.0 * Cvol[m] / Freal(17)) * c[m] - Cat[m] * c[Ccellt[m]] - Cab[m] * c[Ccellb[m]];
            if (scheme) r -= secondNeighbourInflow(m, c);
            return r;
        };
        double column = 0, above = 0;
        for (int l = 1; l <= 4; ++l) column += taken(l);
        for (int l = 2; l <= 4; ++l) above += taken(l);
        EXPECT_NEAR(column, 10.0 * conc[1], 1e-12);
        // The bottom cell's balance: what enters through its top, less what
        // its concentration gives back to the cells above.
        const int b = col[1];
        double booked = Cat[b] * c[col[2]] - Cab[col[2]] * c[b];
        if (scheme) booked += secondNeighbourInflow(b, c) - secondNeighbourOutflow(b) * c[b];
        EXPECT_NEAR(booked, above, 1e-12);
    }
}

// The near-bed velocities turned by the transverse slope: bed sloping along
// x, flow along y.
TEST_F(SedimentEquations, NearBedDeflection) {
    build({2, 0, 2, 2, 1.0, 1.0, 0.5, 0.0, 0.0, 0.0, 0.1}, 2, 1);
    Freal(11, 1) = 2.65;
    Freal(11, 2) = -0.047;
    Freal(78, 2) = 0.6;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.0;
        Cyvel[c] = 0.5;
        Ckinen[c] = 0.01;
    }
    const int still = Bcellb[1];
    Cyvel[still] = 0.0;
    const int b = 2, c = Bcellb[b];
    const int bedFace = Csurfb[c];
    const double theta = 300.0 * 0.01 / (0.047 * 0.001 * 1.65 * 9810.0);
    const double sine = std::sqrt(1.0 - Fvecz[bedFace] * Fvecz[bedFace]);
    const double expected = 0.6 / std::sqrt(theta) * sine * (Fvecx[bedFace] > 0 ? 1.0 : -1.0);
    EXPECT_NEAR(deflectionFactor(b), expected, 1e-12);
    EXPECT_EQ(deflectionFactor(1), 0.0);

    // F 78 10 scales theta by d1 / max(dm, d_nf).
    Fint(78, 1) = 10;
    Diameter[2] = 0.0004;
    BSedDistrib[1][1][b] = 0.25;
    BSedDistrib[1][2][b] = 0.75;  // dm = 0.00055
    EXPECT_NEAR(deflectionFactor(b), expected * std::sqrt(0.00055 / 0.001), 1e-12);
    Ckinen[c] = 0.0;
    EXPECT_EQ(deflectionFactor(b), 0.0);
    Ckinen[c] = 0.01;
    Fint(78, 1) = 1;

    // Velocities restored exactly; the face fluxes keep the turned values.
    std::vector<double> u(Cxvel, Cxvel + NoCells + 1), v(Cyvel, Cyvel + NoCells + 1);
    faceFluxes(1, NoSurfaces);
    std::vector<double> plain(Fflux, Fflux + NoSurfaces + 1);
    deflectNearBedVelocities();
    for (int k = 1; k <= NoCells; ++k) {
        EXPECT_EQ(Cxvel[k], u[k]);
        EXPECT_EQ(Cyvel[k], v[k]);
    }
    const int east = Ccelle[c];
    ASSERT_GT(east, 0);
    const int f = faceBetween(c, east);
    EXPECT_GT(std::fabs(Fflux[f] - plain[f]), 1e-6);
    EXPECT_EQ(Cxvel_old[still], 0.0);
    EXPECT_EQ(Cyvel_old[still], 0.0);
}

// Three cells in a row (1 m3 each, time term 1000 / 10 s = 100 kg/s): an
// inflow group brings 6 kg/s into the first, which passes 5 kg/s to the
// second, which passes 2 kg/s to the third, an outlet cell. The first loses
// 1 kg/s more than its faces carry out, the second stores 3 kg/s: their
// central coefficients take -1 and -3, so each keeps the sediment of the
// water it holds back; the outlet cell's water leaves through the group and
// its coefficient stays. A net inflow larger than the coefficient leaves the
// time term.
TEST_F(SedimentEquations, CentralCoefficientsTakeTheNetWaterOutflow) {
    struct Case {
        double through12, through23;
        double first, second;  // central coefficients after
    } cases[] = {{5.0, 2.0, 150 + 6 - 1, 150 - 3}, {5.0, 200.0, 150 + 6 - 1, 150 + 195}, {5.0, -200.0, 155, 100}};
    for (const Case& c : cases) {
        build({3, 0, 1, 1, 1.0, 1.0, 1.0});
        resetDischargeGroups();
        for (int g : {1, 2}) {
            DischargeGroup& d = DischargeGroups[g];
            const int at = g == 1 ? cell(0, 0, 0) : cell(2, 0, 0);
            d.inflow = g == 1 ? 1 : 0;
            d.surfno = 1;
            d.surflist[0] = g == 1 ? Csurfw[at] : Csurfe[at];
            d.area = Fareas[d.surflist[0]];
            d.discharge = 6.0;
        }
        MCount = 1;
        MInflow[1].value[1] = 0.001;
        const int a = cell(0, 0, 0), b = cell(1, 0, 0), e = cell(2, 0, 0);
        const int fab = faceBetween(a, b), fbe = faceBetween(b, e);
        Fflux[fab] = Fcell1[fab] == a ? c.through12 : -c.through12;
        Fflux[fbe] = Fcell1[fbe] == b ? c.through23 : -c.through23;
        CellFirst = 1;
        CellLast = NoCells;
        for (int k = 0; k <= NoCells; ++k) Cap[k] = Csource[k] = 0.0;
        for (int k = 1; k <= NoCells; ++k) Cap[k] = 150.0;
        inflowConc();
        addNetWaterOutflow();
        EXPECT_NEAR(Cap[a], c.first, 1e-12);
        EXPECT_NEAR(Cap[b], c.second, 1e-12);
        EXPECT_NEAR(Cap[e], 150.0, 1e-12);
    }
}

TEST_F(SedimentEquations, RisingFractionMovesSettlingBetweenTopAndBottom) {
    build({1, 0, 1, 3, 1.0, 1.0, 0.5});
    FallVelocity[1] = -0.002;
    Fint(417) = 1;
    for (int c = 1; c <= NoCells; ++c) Cap[c] = 5.0;
    risingFractionCorrection();
    const int bottom = cell(0, 0, 0), middle = cell(0, 0, 1), top = cell(0, 0, 2);
    EXPECT_NEAR(Cap[top], 5.0 - 2.0 * Faz[Csurft[top]], 1e-12);
    EXPECT_NEAR(Cap[bottom], 5.0 + 2.0 * Faz[Csurfb[bottom]], 1e-12);
    EXPECT_EQ(Cap[middle], 5.0);
}

TEST_F(SedimentEquations, ErrorBreakAfterCoefficientsStopsTheStage) {
    build({2, 0, 1, 2, 1.0, 1.0, 0.5});
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = -7.0;
        Cconc_old[1][c] = 0.001;
    }
    ErrorBreak = 1;
    EXPECT_EQ(assembleSedimentEquations(), 1);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cap[c], -7.0);
    ErrorBreak = 0;
    EXPECT_EQ(assembleSedimentEquations(), 0);
    EXPECT_EQ(Equation, 7);
    for (int c = 1; c <= NoCells; ++c) EXPECT_GE(Cap[c], 1000.0 * Cvol[c] / 10.0);
}

TEST_F(SedimentEquations, SchemeChecksRefuseWhatTheEquationsCannotCarry) {
    struct Case {
        const char* message;
        std::function<void()> options;
    } cases[] = {
        {"Error: the second-order scheme for the sediment equation needs F 63 1 in the control file\n\n",
         [] { K6Scheme[7] = 1; }},
        {"Error: the second-order scheme for the sediment equation (F 63 1) works only with one size fraction and "
         "F 37 1 or 2\n\n",
         [] {
             Fint(63) = 1;
             nfractions = 2;
         }},
        {"Error: the second-order scheme for the sediment equation (F 63 1) works only with one size fraction and "
         "F 37 1 or 2\n\n",
         [] {
             Fint(63) = 1;
             Fint(37) = 3;
         }},
        {"Error: F 78 5 to 9 needs several size fractions or F 37 3\n\n", [] { Fint(78, 1) = 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        resetCaseState();
        logTruncate();
        Fint(37) = 1;
        c.options();
        BoxGridShape s{1, 0, 1, 1};
        buildBoxGrid(s);
        if (Fint(63) == 1) K6Scheme[7] = 1;
        EXPECT_EXIT(checkSedimentSchemes(), ::testing::ExitedWithCode(exitStatus(-1)), "");
        EXPECT_NE(log().find(oneLineEnd(c.message)), std::string::npos);
    }
}

TEST_F(SedimentEquations, SchemeCheckOnlyWarnsForFaceSlopeWithOneFraction) {
    Fint(37) = 2;
    Fint(78, 1) = 23;
    buildBoxGrid({1, 0, 1, 1});
    EXPECT_EQ(checkSedimentSchemes(), 0);
    EXPECT_NE(log().find("Warning: F 78 21 to 29 has no effect with one size fraction and F 37 1 or 2\n"),
              std::string::npos);
    Fint(78, 1) = 5;
    nfractions = 2;
    EXPECT_EQ(checkSedimentSchemes(), 0);
}
