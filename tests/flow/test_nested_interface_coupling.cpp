// Coupling of a nested block through its interface faces: parent weights and
// fluxes, the inflow terms of the transport equations (sediment fractions
// included) and the interface balance of the pressure correction, by hand and
// through the pressure-correction phase.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/flow_sources.h"
#include "core/flow/pressure_correction.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <vector>

namespace {

// Parent velocity (block 1) and values carried through the interface.
constexpr double ParentU = 0.5, ParentV = 0.1, ParentW = 0.02, ParentK = 0.003, ParentEps = 0.0004;
constexpr double FaceArea = 0.5;  // dy 1 x dz 0.5
constexpr int Entries = 8;        // 1-4 inflow on the nested block's west side, 5-8 outflow on its east side

std::vector<double> copyOf(const double* a, int n) { return std::vector<double>(a, a + n + 1); }

}  // namespace

class NestedInterface : public CaseFolderTest {
protected:
    void TearDown() override {
        NoInterfaceFaces = 0;
        for (double& q : GroupDischarge) q = 0;
        CaseFolderTest::TearDown();
    }

    // Blocks 1 (3 columns) and 2 (2 columns, nested) side by side, 2 x 2
    // cells per section; `prepare` sets options that size the arrays.
    void build(int nested = 1, void (*prepare)() = nullptr) {
        resetCaseState();
        resetEquationContext();
        Fint(65, 4) = 20;
        if (prepare) prepare();
        spec_ = BoxGridShape{3, 2, 2, 2, 1.0, 1.0, 0.5};
        buildBoxGrid(spec_);
        ensureDischargeGroups();
        BlockTable[2].nested = nested;
        NoInterfaceFaces = Entries;
        int l = 0;
        for (int side = 0; side < 2; ++side)
            for (int iy = 0; iy < 2; ++iy)
                for (int iz = 0; iz < 2; ++iz) {
                    ++l;
                    const int c = boxCell(spec_, side == 0 ? 3 : 4, iy, iz);
                    InterfaceFace[l] = side == 0 ? Csurfw[c] : Csurfe[c];
                    InterfaceCell[l] = c;
                    InterfaceBlock[l] = 2;
                    // Two parent cells upstream of the face, two empty slots.
                    InterfaceSourceCells[l][0] = boxCell(spec_, 2, iy, iz);
                    InterfaceSourceCells[l][1] = boxCell(spec_, 1, iy, iz);
                    InterfaceSourceCells[l][2] = InterfaceSourceCells[l][3] = 0;
                    for (int k = 0; k < 4; ++k)
                        for (int d = 0; d < 3; ++d) InterfaceVectors[l][k][d] = d == 0 && k < 2 ? -1.0 : 0.0;
                    InterfaceCell[l] = c;
                }
        setFields(ParentU, ParentU);
        Cf = Cpcorr;
    }

    void setFields(double parentU, double nestedU) {
        for (int c = 1; c <= NoCells; ++c) {
            const bool nested = c >= BlockTable[2].cellstart;
            Cxvel[c] = nested ? nestedU : parentU;
            Cyvel[c] = nested ? 0.0 : ParentV;
            Czvel[c] = nested ? 0.0 : ParentW;
            Ckinen[c] = nested ? 0.0 : ParentK;
            Cepsilon[c] = nested ? 0.0 : ParentEps;
        }
    }

    static void clearEquation() {
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    }
    static void run(int eq) {
        Equation = eq;
        nestedInterfaceCoupling();
    }
    static double weightSum(int l) {
        return InterfaceWeights[l][0] + InterfaceWeights[l][1] + InterfaceWeights[l][2] + InterfaceWeights[l][3];
    }

    BoxGridShape spec_;
};

// Weights from a uniform parent flow sum to 1000 q on every inflow entry and
// are 0 on outflow entries; equations 2, 3 and 6 keep those of the last
// call with 1, 4, 5 or 8; each equation carries its own parent value.
TEST_F(NestedInterface, InflowTermsByEquation) {
    struct Case {
        int eq;
        bool recomputes;
        double phi;  // parent value carried in
    };
    const double newU = 1.0;
    const Case cases[] = {{1, true, newU}, {2, false, ParentV}, {3, false, ParentW}, {5, true, ParentK},
                          {6, false, ParentEps}, {8, true, 0.0}, {4, true, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.eq);
        build();
        run(1);
        for (int l = 1; l <= 4; ++l) {
            EXPECT_NEAR(InterfaceFlux[l], ParentU * FaceArea, 1e-15);
            EXPECT_NEAR(weightSum(l), 1000 * ParentU * FaceArea, 1e-12);
        }
        for (int l = 5; l <= Entries; ++l) {
            EXPECT_NEAR(InterfaceFlux[l], -ParentU * FaceArea, 1e-15);
            EXPECT_EQ(weightSum(l), 0.0);
        }
        setFields(newU, newU);
        clearEquation();
        if (k.eq == 4) BlockTable[2].nested = 0;  // no balance: only the weights
        run(k.eq);
        const double u = k.recomputes ? newU : ParentU;
        for (int l = 1; l <= Entries; ++l) {
            const int c = InterfaceCell[l];
            const double mass = l <= 4 ? 1000 * u * FaceArea : 0.0;
            EXPECT_NEAR(weightSum(l), mass, 1e-12) << l;
            const bool transfers = k.eq != 8 && k.eq != 4;
            EXPECT_NEAR(Cap[c], transfers ? mass : 0.0, 1e-12) << l;
            EXPECT_NEAR(Csource[c], transfers ? mass * k.phi : 0.0, 1e-12) << l;
        }
    }
}

// Before any weights exist, or with F 126 > 0, nothing is added or changed.
TEST_F(NestedInterface, NothingWithoutWeightsOrWithF126) {
    build();
    clearEquation();
    for (int eq : {2, 3, 6}) run(eq);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cap[c], 0.0);
        EXPECT_EQ(Csource[c], 0.0);
    }

    build();
    Fint(126) = 1;
    for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 1.0;
    for (int l = 1; l <= Entries; ++l) InterfaceFlux[l] = 0.25;
    for (int eq = 1; eq <= 9; ++eq) run(eq);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cap[c], 1.0);
        EXPECT_EQ(Csource[c], 1.0);
    }
    for (int l = 1; l <= Entries; ++l) {
        EXPECT_EQ(InterfaceFlux[l], 0.25);
        EXPECT_EQ(weightSum(l), 0.0);
    }
}

// Sediment equations: one fraction in the equation arrays, several in the
// fraction's rows n = Equation - 6; rows beyond the fractions and F 37 <= 0
// get nothing.
TEST_F(NestedInterface, SedimentFractions) {
    struct Case {
        const char* name;
        int fractions, f37, eq;
        int row;  // 0: the equation arrays, -1: nothing anywhere
    };
    const Case cases[] = {
        {"one fraction", 1, 1, 7, 0},
        {"no sediment", 1, 0, 7, -1},
        {"first of three", 3, 1, 7, 1},
        {"third of three", 3, 1, 9, 3},
        {"beyond the fractions", 3, 1, 10, -1},
        {"several, no sediment", 3, 0, 8, -1},
    };
    static int fractions, f37;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fractions = k.fractions, f37 = k.f37;
        build(1, [] { nfractions = fractions, Fint(37) = f37; });
        for (int n = 0; n <= nfractions; ++n)
            for (int c = 1; c <= NoCells; ++c) Cconc[n][c] = 0.1 * (n + 1);
        run(1);
        clearEquation();
        run(k.eq);
        for (int l = 1; l <= 4; ++l) {
            const int c = InterfaceCell[l];
            const double mass = 1000 * ParentU * FaceArea;
            const double conc = 0.1 * ((k.row == 0 ? 1 : k.row) + 1);
            EXPECT_NEAR(Cap[c], k.row == 0 ? mass : 0.0, 1e-12);
            EXPECT_NEAR(Csource[c], k.row == 0 ? mass * conc : 0.0, 1e-12);
            if (!Capm) continue;
            for (int n = 0; n <= nfractions; ++n) {
                EXPECT_NEAR(Capm[n][c], n == k.row ? mass : 0.0, 1e-12) << n;
                EXPECT_NEAR(Csourcem[n][c], n == k.row ? mass * conc : 0.0, 1e-12) << n;
            }
        }
    }
}

// The pressure correction's balance per option: inflow and outflow fluxes of
// the entries afterwards (in units of the face area), each reaching Csource
// as 1000 F. Parent flow 0.5 m/s through the block; its own cells at u.
TEST_F(NestedInterface, PressureCorrectionBalance) {
    struct Case {
        const char* name;
        int nested, f280;
        double nestedU;
        double in, out;
    };
    const Case cases[] = {
        {"o 0, equal fluxes stay", 1, 0, 0.5, 0.5, -0.5},
        {"o 0, mean of parent and nested", 1, 0, 0.3, 0.4, -0.4},
        {"nesting level 1 takes o 0", 1, 3, 0.3, 0.4, -0.4},
        {"o 1, nested outflow scaled to the parent inflow", 2, 1, 0.3, 0.5, -0.5},
        {"o 1, nested flow reversed", 2, 1, -0.3, 0.5, -0.5},
        {"o 2, nested outflow scaled", 2, 2, 0.3, 0.5, -0.5},
        {"o 2, nested flow reversed: no inflow left", 2, 2, -0.3, 0.0, 0.0},
        {"o 3, outflow against group 1", 2, 3, 0.3, 0.4, -0.25},
        {"o outside 0-3: outflows 0", 2, 7, 0.3, 0.5, 0.0},
        {"not nested: nothing", 0, 0, 0.3, 0.5, -0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build(k.nested);
        Fint(280) = k.f280;
        GroupDischarge[1] = 1600.0;  // 1.6 m3/s: ratio 0.8 / 1.6 for o 3
        setFields(ParentU, k.nestedU);
        clearEquation();
        run(4);
        double sum = 0.0;
        for (int l = 1; l <= Entries; ++l) {
            const double want = (l <= 4 ? k.in : k.out) * FaceArea;
            EXPECT_NEAR(InterfaceFlux[l], want, 1e-12) << l;
            EXPECT_NEAR(Csource[InterfaceCell[l]], k.nested ? 1000 * want : 0.0, 1e-9) << l;
            sum += Csource[InterfaceCell[l]];
            EXPECT_EQ(Cap[InterfaceCell[l]], 0.0);
        }
        if (k.in == -k.out) {
            EXPECT_NEAR(sum, 0.0, 1e-9);
        }
    }
}

// Through the pressure-correction phase of the flow loops: the nested
// block's interface inflow stays the parent flux, and its interface sources
// balance.
TEST_F(NestedInterface, PressureCorrectionPhaseKeepsTheParentInflow) {
    struct Case {
        const char* name;
        int nested, f280;
        double nestedU;
    };
    const Case cases[] = {{"o 0, uniform flow", 1, 0, ParentU}, {"o 1, slower nested flow", 2, 1, 0.3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build(k.nested);
        Fint(280) = k.f280;
        setFields(ParentU, k.nestedU);
        Freal(17) = 2.0;
        Fint(206) = 0;
        Fint(181) = 1;
        Fint(258) = 0;
        PressureRelaxation = 0.5;
        for (int e = 1; e < MaxEquations; ++e) ResidualScale[e] = 1.0, MaxResidual[e] = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            CinvAp[c] = 0.01;
            Cpres[c] = 9810.0 * (Bdepth[Cbedcell[c]] - Czcenter[c]);
        }
        const std::vector<double> before = copyOf(Cxvel, NoCells);
        pressureCorrectionPhase(1, true);
        double balance = 0.0;
        for (int l = 1; l <= Entries; ++l) {
            if (l <= 4) {
                EXPECT_NEAR(InterfaceFlux[l], ParentU * FaceArea, 1e-9) << l;
            }
            balance += InterfaceFlux[l];
        }
        EXPECT_NEAR(balance, 0.0, 1e-9);
        EXPECT_NE(copyOf(Cxvel, NoCells), before);  // the phase did correct the flow
    }
}
