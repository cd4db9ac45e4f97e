// Body forces of the flow equations on box grids against their closed forms:
// wind shear and the surface k and epsilon, the Coriolis force, the weight of
// the water in W by F 181 and the slide rules, the surface and bed slopes,
// and the slide-block velocities of the fourth F 289 value.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/flow_sources.h"
#include "core/flow/pressure_correction.h"
#include "core/flow/wind.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <vector>

namespace {
namespace momentum_sources_test {

namespace {

std::vector<double> copyOf(const double* a) { return std::vector<double>(a, a + NoCells + 1); }

class MomentumSources : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void build(int nx, int ny, int nz) {
        shape.nx1 = nx;
        shape.ny = ny;
        shape.nz = nz;
        shape.dx = 2.0;
        shape.dy = 1.5;
        shape.dz = 0.5;
        buildBoxGrid(shape);
        // Start from a non-zero equation so that "nothing added" is seen.
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = 3.0 + c;
            Csource[c] = -1.0 + 0.5 * c;
        }
    }
    bool isTop(int c) const { return Ccellt[c] == 0; }
};

void expectUnchanged(const std::vector<double>& cap, const std::vector<double>& source) {
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cap[c], cap[c]) << c;
        EXPECT_EQ(Csource[c], source[c]) << c;
    }
}

}  // namespace

// ---------------------------------------------------------------- wind

TEST_F(MomentumSources, WindShearActsOnTheTopCellsOfUAndVOnly) {
    build(2, 2, 3);
    Freal(52, 1) = 10.0;
    Freal(52, 2) = 0.8;
    Freal(52, 3) = -0.6;
    const double w = 10.0, r = 1.0 - 5.6 / w;
    const double drag = w * w * (1.0 + 1.9 * r * r);
    const auto cap = copyOf(Cap), source = copyOf(Csource);
    for (int e : {0, 3, 4, 7}) {
        SCOPED_TRACE(e);
        windStress(e);
        expectUnchanged(cap, source);
    }
    const struct {
        int e;
        double direction;
    } cases[] = {{1, 0.8}, {2, -0.6}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.e);
        for (int c = 1; c <= NoCells; ++c) Csource[c] = source[c];
        windStress(k.e);
        for (int c = 1; c <= NoCells; ++c) {
            const double shear = isTop(c) ? k.direction * 0.0012 * drag * shape.dx * shape.dy : 0.0;
            EXPECT_NEAR(Csource[c], source[c] + shear, 1e-12) << c;
            EXPECT_EQ(Cap[c], cap[c]) << c;
        }
    }
    // A range: only its top cells.
    for (int c = 1; c <= NoCells; ++c) Csource[c] = source[c];
    CellFirst = 1;
    CellLast = shape.nz;  // the first column
    windStress(1);
    for (int c = 1; c <= NoCells; ++c)
        EXPECT_EQ(Csource[c] != source[c], c == shape.nz) << c;
}

TEST_F(MomentumSources, SurfaceTurbulenceIsPinnedByTheWind) {
    build(2, 1, 2);
    Freal(52, 1) = 4.0;
    const double ks = 1.9999799999999998e-6 * 16.0;
    const auto cap = copyOf(Cap), source = copyOf(Csource);
    windStress(5);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cap[c], isTop(c) ? cap[c] + 1e30 : cap[c]) << c;
        EXPECT_EQ(Csource[c], isTop(c) ? source[c] + 1e30 * ks : source[c]) << c;
        if (isTop(c)) {
            EXPECT_NEAR(Csource[c] / Cap[c], ks, 1e-12 * ks);
        }
    }
    for (int c = 1; c <= NoCells; ++c) Cap[c] = cap[c], Csource[c] = source[c];
    windStress(6);
    for (int c = 1; c <= NoCells; ++c) {
        if (!isTop(c)) {
            EXPECT_EQ(Csource[c], source[c]);
            continue;
        }
        const double eps = 0.164317 * 2.5 * std::pow(ks, 1.5) / (Ckdist[c] + 1e-20);
        EXPECT_NEAR(Csource[c] / Cap[c], eps, 1e-9 * eps) << c;
    }
}

// The drag law of F 73 as the shear on U shows it.
TEST_F(MomentumSources, WindDragLawsOfF73) {
    const struct {
        int f73;
        double speed, drag;
    } cases[] = {
        {0, 5.6, 31.36},
        {0, 8.0, 64.0 * (1.0 + 1.9 * 0.09)},
        {0, 2.0, 4.0},
        {1, 3.0, 9.9},
        {2, 0.5, 1.25 * std::pow(0.5, 1.5)},
        {2, 4.0, 0.5 * std::pow(4.0, 2.5)},
        {2, 15.0, 2.6 * 225.0},
        {3, 7.0, 7.0},
        {50, 7.0, 7.0},
    };
    build(1, 1, 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 73 " << k.f73 << " at " << k.speed);
        Fint(73) = k.f73;
        Freal(52, 1) = k.speed;
        Freal(52, 2) = 1.0;
        Csource[1] = 0.0;
        windStress(1);
        EXPECT_NEAR(Csource[1], 0.0012 * k.drag * shape.dx * shape.dy, 1e-12 * (1.0 + k.drag));
    }
}

TEST_F(MomentumSources, WindFromTheSeriesAtTheCurrentTime) {
    Freal(17) = 1.0;  // a transient case holds the series
    build(1, 1, 1);
    ASSERT_NE(TimeiWind, nullptr);
    Fint(73) = 3;  // D = W: the shear shows the wind speed itself
    Freal(52, 1) = 99.0;
    Freal(52, 2) = 1.0;
    const double area = shape.dx * shape.dy;
    const struct {
        const char* name;
        int records;
        double time, speed;
    } cases[] = {
        {"between two records", 2, 50.0, 5.0},
        {"at the second record", 2, 100.0, 10.0},
        {"after the last record", 2, 400.0, 10.0},
        {"a single record", 1, 50.0, 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        NoTimeiSteps = k.records;
        TimeiTime[0] = 0.0, TimeiTime[1] = 100.0;
        TimeiWind[0][0] = 0.0, TimeiWind[0][1] = 1.0, TimeiWind[0][2] = 0.0;
        TimeiWind[1][0] = 10.0, TimeiWind[1][1] = 1.0, TimeiWind[1][2] = 0.0;
        stimet = k.time;
        Csource[1] = 0.0;
        windStress(1);
        EXPECT_NEAR(Csource[1], 0.0012 * k.speed * area, 1e-12);
    }
    // A single record gives its own values, whatever the time.
    NoTimeiSteps = 1;
    TimeiWind[0][0] = 3.0;
    for (double t : {0.0, 1e6}) {
        stimet = t;
        Csource[1] = 0.0;
        windStress(1);
        EXPECT_NEAR(Csource[1], 0.0012 * 3.0 * area, 1e-12) << t;
    }
}

// ---------------------------------------------------------------- Coriolis

TEST_F(MomentumSources, CoriolisTurnsTheVelocity) {
    build(2, 2, 2);
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.4 + 0.01 * c;
        Cyvel[c] = -0.3 + 0.02 * c;
    }
    const auto cap = copyOf(Cap), source = copyOf(Csource);

    // No Coriolis parameter and no damping: nothing, in any equation.
    for (int e = 1; e <= 6; ++e) {
        Equation = e;
        coriolisSource();
        expectUnchanged(cap, source);
    }

    const double f = 1.0e-4;
    Freal(51) = f;
    const struct {
        int equation;
        double sign;
        const double* across;
    } cases[] = {{1, 1.0, Cyvel}, {2, -1.0, Cxvel}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.equation);
        for (int c = 1; c <= NoCells; ++c) Cap[c] = cap[c], Csource[c] = source[c];
        Equation = k.equation;
        coriolisSource();
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NEAR(Csource[c], source[c] + k.sign * Cvol[c] * 1000.0 * f * k.across[c], 1e-12) << c;
            EXPECT_EQ(Cap[c], cap[c]) << c;
        }
    }
    // W and the other equations get nothing.
    for (int c = 1; c <= NoCells; ++c) Cap[c] = cap[c], Csource[c] = source[c];
    Equation = 3;
    coriolisSource();
    expectUnchanged(cap, source);
}

// The damping of the second F 80 value takes the x velocity in both
// equations, as the method has it.
TEST_F(MomentumSources, CoriolisDampingUsesTheXVelocityInBothEquations) {
    build(1, 1, 2);
    const double f = 2.0e-4, r = 0.3;
    Freal(51) = f;
    Freal(80, 2) = r;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5 * c;
        Cyvel[c] = -0.2 * c;
    }
    const auto cap = copyOf(Cap);
    for (int e : {1, 2}) {
        SCOPED_TRACE(e);
        for (int c = 1; c <= NoCells; ++c) Cap[c] = cap[c];
        Equation = e;
        coriolisSource();
        for (int c = 1; c <= NoCells; ++c) {
            const double s = 1000.0 * f * (e == 1 ? Cyvel[c] : Cxvel[c]);
            const double length = std::sqrt(2.0 * Cvol[c] * Ckdist[c]);
            EXPECT_NEAR(Cap[c], cap[c] + length * std::fabs(s - 1000.0 * Cxvel[c]) * r, 1e-9) << c;
        }
    }
}

// ---------------------------------------------------------------- gravity

// The weight of the water in W by F 181, on columns of one, two and four cells.
TEST_F(MomentumSources, WeightOfTheWaterInWByF181) {
    struct Case {
        const char* name;
        int f181, cells;
        double (*weight)(int c);  // the term subtracted from Csource
    };
    const Case cases[] = {
        {"F 181 1, one cell", 1, 1, [](int c) { return 9810.0 * Cvol[c]; }},
        {"F 181 1, two cells", 1, 2,
         [](int c) { return 4905.0 * (Cvol[c] + Cvol[Ccellb[c] == 0 ? Ccellt[c] : Ccellb[c]]); }},
        {"F 181 1, four cells", 1, 4,
         [](int c) {
             if (Ccellb[c] == 0) return 4905.0 * (Cvol[c] + Cvol[Ccellt[c]]);
             if (Ccellt[c] == 0) return 4905.0 * (Cvol[c] + Cvol[Ccellb[c]]);
             return 9810.0 * Cvol[c];
         }},
        {"F 181 3, four cells", 3, 4,
         [](int c) {
             if (Ccellb[c] == 0) return 4905.0 * (Cvol[c] + Cvol[Ccellt[c]]);
             if (Ccellt[c] == 0) return 4905.0 * (Cvol[c] + Cvol[Ccellb[c]]);
             return 2452.5 * (2.0 * Cvol[c] + Cvol[Ccellt[c]] + Cvol[Ccellb[c]]);
         }},
        {"F 181 2, four cells", 2, 4, [](int c) { return 9810.0 * Cvol[c]; }},
        {"F 181 4 has no weight term", 4, 2, [](int) { return 0.0; }},
        {"F 181 7 has no weight term", 7, 2, [](int) { return 0.0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        shape = BoxGridShape{};
        shape.slope = 0.05;  // unequal cell volumes along x
        build(2, 1, k.cells);
        // Unequal heights up the column too.
        for (int c = 1; c <= NoCells; ++c) Cvol[c] *= 1.0 + 0.1 * c;
        Fint(181) = k.f181;
        const auto source = copyOf(Csource);
        Equation = 3;
        buoyancySource(3, CellFirst, CellLast);
        for (int c = 1; c <= NoCells; ++c)
            EXPECT_NEAR(Csource[c], source[c] - k.weight(c), 1e-9 * (1.0 + std::fabs(source[c]))) << c;
        // U and V get no weight.
        for (int e : {1, 2}) {
            const auto after = copyOf(Csource);
            Equation = e;
            buoyancySource(e, CellFirst, CellLast);
            if (k.f181 == 4 && e == 1) continue;
            for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], after[c]) << e << " " << c;
        }
    }
}

TEST_F(MomentumSources, SlopesOfTheSurfaceAndTheBedDriveUAndV) {
    // The bed slope: F 181 4 adds 9810 V S to U only.
    build(2, 2, 2);
    Fint(181) = 4;
    Freal(505) = 0.002;
    auto source = copyOf(Csource);
    Equation = 1;
    buoyancySource(1, CellFirst, CellLast);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], source[c] + 9810.0 * Cvol[c] * 0.002, 1e-9) << c;
    source = copyOf(Csource);
    Equation = 2;
    buoyancySource(2, CellFirst, CellLast);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], source[c]) << c;

    // The surface slope (F 135): a tilted top face drives its whole column
    // with 9810 times the normal's component.
    Fint(181) = 0;
    Fint(135) = 1;
    const double nx = 0.01, ny = -0.02;
    for (int c = 1; c <= NoCells; ++c)
        if (isTop(c)) Fvecx[Csurft[c]] = nx * (1 + Cxcenter[c]), Fvecy[Csurft[c]] = ny;
    for (int e : {1, 2, 3}) {
        SCOPED_TRACE(e);
        source = copyOf(Csource);
        Equation = e;
        buoyancySource(e, CellFirst, CellLast);
        for (int c = 1; c <= NoCells; ++c) {
            int top = c;
            while (Ccellt[top] > 0) top = Ccellt[top];
            const double n = e == 1 ? Fvecx[Csurft[top]] : e == 2 ? Fvecy[Csurft[top]] : 0.0;
            EXPECT_NEAR(Csource[c], source[c] + 9810.0 * Cvol[c] * n, 1e-9) << c;
        }
    }
}

// A slide case outside its slide steps, and the slide blocks' own rules.
TEST_F(MomentumSources, WeightInSlideBlocks) {
    Fint(236, 1) = 1;  // the slide arrays
    shape.nx2 = 2;
    build(2, 1, 3);
    ASSERT_EQ(NoBlocks, 2);
    Fint(181) = 1;
    Fint(135) = 1;
    for (int f = 1; f <= NoSurfaces; ++f) Fvecx[f] += 0.01;
    const auto source = copyOf(Csource);

    // F 236 > 0 with SlideMode 0: nothing at all, in any equation.
    SlideMode = 0;
    for (int e = 1; e <= 3; ++e) {
        Equation = e;
        buoyancySource(e, CellFirst, CellLast);
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], source[c]) << e << " " << c;
    }

    // F 236 1: block 1's cells, s its first cell (1): bed cells share with the
    // cell above, the others carry their own weight (t < s only for none).
    SlideMode = 1;
    Fint(135) = 0;
    Equation = 3;
    buoyancySource(3, CellFirst, CellLast);
    const BlockRecord& b1 = BlockTable[1];
    for (int c = 1; c <= NoCells; ++c) {
        double w = 0.0;
        if (c >= b1.cellstart && c <= b1.cellend) {
            const int t = Ccellt[c], b = Ccellb[c];
            if (t > b1.cellstart && b == 0) w = 4905.0 * (Cvol[c] + Cvol[t]);
            else if (b > 0 && t < b1.cellstart) w = 4905.0 * (Cvol[c] + Cvol[b]);
            else w = 9810.0 * Cvol[c];
        }
        EXPECT_NEAR(Csource[c], source[c] - w, 1e-9) << c;
    }

    // F 236 2 with block 2 sliding: cells at or below their column's bed cell
    // get nothing; the bed cell is raised to the middle cell in one column.
    for (int c = 1; c <= NoCells; ++c) Csource[c] = source[c];
    Fint(236, 1) = 2;
    BlockTable[2].slide = 1;
    const BlockRecord& b2 = BlockTable[2];
    const int raised = Cbedcell[b2.cellstart];
    Bcellb[raised] = b2.cellstart + 1;
    buoyancySource(3, CellFirst, CellLast);
    for (int c = 1; c <= NoCells; ++c) {
        double w = 0.0;
        if (c >= b2.cellstart && c <= b2.cellend && c > Bcellb[Cbedcell[c]]) {
            const int t = Ccellt[c];
            // Cells above a bed cell have a cell below: 9810 V inside, 4905 (V + Vb) at the top.
            w = t == 0 ? 4905.0 * (Cvol[c] + Cvol[Ccellb[c]]) : 9810.0 * Cvol[c];
        }
        EXPECT_NEAR(Csource[c], source[c] - w, 1e-9) << c;
    }
    EXPECT_EQ(Csource[b2.cellstart], source[b2.cellstart]);
    EXPECT_EQ(Csource[b2.cellstart + 1], source[b2.cellstart + 1]);
}

// ---------------------------------------------------------------- slide-block velocities

TEST_F(MomentumSources, BlockedSlideCellsByTheFourthF289Value) {
    Fint(236, 1) = 1;
    shape.nx2 = 2;
    build(2, 2, 2);
    ASSERT_NE(Cwet, nullptr);
    ASSERT_NE(Bwaterlevel, nullptr);

    struct Case {
        const char* name;
        int option;
        double (*factor)(int c);  // what each velocity of the sliding block is multiplied by
    };
    const Case cases[] = {
        {"1 dry cells", 1, [](int c) { return Cwet[c] < 1 ? 0.0 : 1.0; }},
        {"2 negative fraction", 2, [](int c) { return Cwaterfrac[c] < 0 ? 0.0 : 1.0; }},
        {"3 partly filled", 3, [](int c) { return Cwaterfrac[c] < 1 ? 0.0 : 1.0; }},
        {"4 by the fraction", 4, [](int c) { return std::fmin(1.0, Cwaterfrac[c]); }},
        {"6 below the water table", 6, [](int c) { return Bwaterlevel[Cbedcell[c]] > Czcenter[c] ? 0.0 : 1.0; }},
        {"7 bed cells", 7, [](int c) { return Ccellb[c] == 0 ? 0.0 : 1.0; }},
        {"0 nothing", 0, [](int) { return 1.0; }},
        {"8 nothing", 8, [](int) { return 1.0; }},
    };
    for (int sliding : {1, 2}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "block " << sliding << ", option " << k.name);
            for (int c = 1; c <= NoCells; ++c) {
                Cxvel[c] = 1.0 + 0.1 * c;
                Cyvel[c] = -0.5;
                Czvel[c] = 0.02 * c;
                Cwet[c] = c % 3 == 0 ? 0 : 1 + c % 2;
                Cwaterfrac[c] = (c % 4) * 0.45 - 0.2;  // -0.2, 0.25, 0.7, 1.15
            }
            for (int b = 1; b <= NoBedCells; ++b) Bwaterlevel[b] = b % 2 ? 0.6 : 0.1;  // above one or no centre
            BlockTable[1].slide = sliding == 1 ? 1 : 0;
            BlockTable[2].slide = 1;
            Fint(289, 4) = k.option;
            const auto u = copyOf(Cxvel), v = copyOf(Cyvel), w = copyOf(Czvel);
            blockedCellVelocities();
            const BlockRecord& block = BlockTable[sliding];
            for (int c = 1; c <= NoCells; ++c) {
                const double a = c >= block.cellstart && c <= block.cellend ? k.factor(c) : 1.0;
                EXPECT_DOUBLE_EQ(Cxvel[c], u[c] * a) << c;
                EXPECT_DOUBLE_EQ(Cyvel[c], v[c] * a) << c;
                EXPECT_DOUBLE_EQ(Czvel[c], w[c] * a) << c;
            }
        }
    }
    // Neither block sliding: nothing.
    BlockTable[1].slide = BlockTable[2].slide = 0;
    Fint(289, 4) = 1;
    const auto u = copyOf(Cxvel);
    blockedCellVelocities();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cxvel[c], u[c]) << c;
}

// Option 5: the fraction a of the cell, lowered to the upstream neighbour's
// across the west face and to the side neighbours'; velocities times a^4.
// Missing neighbours at the block's edges do not lower it.
TEST_F(MomentumSources, PassableFractionOfSlideCells) {
    Fint(236, 1) = 1;
    build(3, 3, 1);
    BlockTable[1].slide = 1;
    Fint(289, 4) = 5;
    const int centre = boxCell(shape, 1, 1, 0);
    const int east = Ccelle[centre], west = Ccellw[centre], south = Ccells[centre], north = Ccelln[centre];
    const struct {
        const char* name;
        int cell;
        double westFlux;
        double own, eastF, westF, southF, northF;
        double a;
    } cases[] = {
        {"own fraction above 1 counts as 1", centre, 0.0, 1.4, 1.0, 1.0, 1.0, 1.0, 1.0},
        {"flow from the east", centre, -2.0, 0.9, 0.5, 0.1, 1.0, 1.0, 0.5},
        {"flow from the west", centre, 2.0, 0.9, 0.1, 0.5, 1.0, 1.0, 0.5},
        {"no flow: sides only", centre, 0.0, 0.9, 0.1, 0.1, 0.8, 1.0, 0.8},
        {"north side lowest", centre, 2.0, 0.9, 0.1, 0.7, 0.8, 0.3, 0.3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        for (int c = 1; c <= NoCells; ++c) Cwaterfrac[c] = 1.0, Cxvel[c] = Cyvel[c] = Czvel[c] = 1.0;
        Cwaterfrac[k.cell] = k.own;
        Cwaterfrac[east] = k.eastF, Cwaterfrac[west] = k.westF;
        Cwaterfrac[south] = k.southF, Cwaterfrac[north] = k.northF;
        Fflux[Csurfw[k.cell]] = k.westFlux;
        blockedCellVelocities();
        const double a4 = std::pow(k.a, 4);
        EXPECT_NEAR(Cxvel[k.cell], a4, 1e-15);
        EXPECT_NEAR(Cyvel[k.cell], a4, 1e-15);
        EXPECT_NEAR(Czvel[k.cell], a4, 1e-15);
    }
    // The south-west corner cell: no west or south neighbour; the missing
    // ones do not lower a, the east and north ones do.
    for (int c = 1; c <= NoCells; ++c) Cwaterfrac[c] = 1.0, Cxvel[c] = 1.0;
    const int corner = boxCell(shape, 0, 0, 0);
    Cwaterfrac[corner] = 0.9;
    Fflux[Csurfw[corner]] = 5.0;  // inflow from the (missing) west
    blockedCellVelocities();
    EXPECT_NEAR(Cxvel[corner], std::pow(0.9, 4), 1e-15);
    for (int c = 1; c <= NoCells; ++c) Cwaterfrac[c] = 1.0, Cxvel[c] = 1.0;
    Cwaterfrac[Ccelln[corner]] = 0.6;
    Fflux[Csurfw[corner]] = -5.0;
    Cwaterfrac[Ccelle[corner]] = 0.7;
    blockedCellVelocities();
    EXPECT_NEAR(Cxvel[corner], std::pow(0.6, 4), 1e-15);
}

}  // namespace momentum_sources_test
}  // namespace
