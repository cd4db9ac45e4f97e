// Discharge-group sources of the pressure correction: the discharges in time,
// the net discharge, the spread rules of outflow and inflow groups, the
// coarse-level form, the hand-over to the depth-averaged cells and the fixed
// outlet cells.
#include "core/flow/discharge_areas.h"
#include "core/flow/pressure_correction_equation.h"
#include "core/flow/pressure_group_sources.h"
#include "core/linsolve/equation_context.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_change_surface.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class PressureGroupSources : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetPressureGroupSourceNotes();
        spec.nx1 = 3;
        spec.ny = 3;
        spec.nz = 2;
    }

    // Group 1 inflow along the west side, group 2 outflow along the east side.
    void build(double q1 = 3000.0, double q2 = 3000.0) {
        Freal(17) = 1.0;  // transient: the time-series tables exist
        buildBoxGrid(spec);
        side(1, spec.x0, 1, q1);
        side(2, spec.x0 + (spec.nx1 + spec.nx2) * spec.dx, 0, q2);
        setDischargeAreas();
        clearSources();
    }

    void side(int g, double x, int inflow, double q) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.firstlevel = 1;
        d.lastlevel = 200;
        d.discharge = q;
        d.nosides = spec.ny;
        for (int p = 0; p < d.nosides; ++p) {
            d.sidex[p] = x;
            d.sidey[p] = spec.y0 + (p + 0.5) * spec.dy;
        }
    }

    void clearSources() {
        for (int c = 0; c <= NoCells; ++c) Csource[c] = 0.0;
    }

    std::vector<int> cells(int g) const {
        std::vector<int> out;
        const DischargeGroup& d = DischargeGroups[g];
        for (int q = 0; q < d.surfno; ++q) {
            const int f = d.surflist[q];
            out.push_back(Fcell1[f] ? Fcell1[f] : Fcell2[f]);
        }
        return out;
    }
    double sumOver(const std::vector<int>& cs) const {
        double s = 0.0;
        for (int c : cs) s += Csource[c];
        return s;
    }
    double gridSum() const {
        double s = 0.0;
        for (int c = 1; c <= NoCells; ++c) s += Csource[c];
        return s;
    }
    void setVelocity(double u, double v = 0.0) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
        }
    }
};

// Every spread rule hands out exactly the group's discharge: on a box at
// rest the continuity defect is 0 and the grid sum of the pressure source is
// inflow minus outflow.
TEST_F(PressureGroupSources, SpreadRulesHandOutExactlyTheDischarge) {
    struct Case {
        const char* name;
        void (*setup)();
        double inflowTotal;   // expected sum over group 1's cells
        double outflowTotal;  // expected sum over group 2's cells
    };
    const Case cases[] = {
        {"uniform", [] {}, 3000.0, -2000.0},
        {"F 524 depth-weighted", [] { Fint(524) = 1; }, 3000.0, -2000.0},
        {"F 202 1 logarithmic", [] { Fint(202, 1) = 1; Freal(202, 2) = 0.05; }, 3000.0, -2000.0},
        {"F 202 2 logarithmic per column", [] { Fint(202, 1) = 2; Freal(202, 2) = 0.05; }, 3000.0, -2000.0},
        {"zero gradient, outward velocity", [] { DischargeGroups[2].zerogradient = 1; }, 3000.0, -2000.0},
        {"cyclic profile (static discharge)",
         [] {
             Fint(174, 1) = 2;
             CyclicRead = 1;
             for (int l = 1; l <= 2; ++l) CyclicValue2[l] = 0.3 * l;
         },
         2500.0, -2000.0},
        {"recirculation (static discharge)",
         [] {
             Fint(174, 1) = 2;
             Iter = 5;
         },
         2500.0, -2000.0},
        {"inflow file (static discharge)",
         [] {
             InflowFileRows = 4;
             InflowFileCols = 3;
             for (int r = 1; r <= 4; ++r)
                 for (int m = 1; m <= 3; ++m) InflowU[r][m] = 0.1 * r + 0.05 * m;
         },
         2500.0, -2000.0},
    };
    for (const Case& k : cases) {
        resetCaseState();
        resetPressureGroupSourceNotes();
        CyclicRead = CyclicProfileReady = 0;
        InflowFileRows = InflowFileCols = 0;
        Iter = 0;
        k.setup();  // before the face lists: the levels of the faces depend on it
        build(2500.0, 2000.0);
        setVelocity(0.4, 0.1);
        // The discharge of the time series differs from the static one.
        TimeiFlag = 1;
        NoTimeiSteps = 1;
        TimeiTime[0] = 0.0;
        TimeiQ[0][1] = 3.0;
        TimeiQ[0][2] = 2.0;
        pressureSource();
        EXPECT_NEAR(sumOver(cells(1)), k.inflowTotal, 1e-9) << k.name;
        EXPECT_NEAR(sumOver(cells(2)), k.outflowTotal, 1e-9) << k.name;
        EXPECT_NEAR(gridSum(), k.inflowTotal + k.outflowTotal, 1e-9) << k.name;
        EXPECT_DOUBLE_EQ(NetGroupDischarge, 1000.0) << k.name;
        for (int c : cells(1)) EXPECT_GT(Csource[c], 0.0) << k.name << " cell " << c;
    }
}

TEST_F(PressureGroupSources, ProfilesShapeTheInflow) {
    build();
    const std::vector<int> in = cells(1);
    auto bedAndTop = [&](double& bed, double& top) {
        bed = top = 0.0;
        for (int c : in) (Ccellb[c] == 0 ? bed : top) += Csource[c];
    };
    double bed, top;

    pressureGroupSources();  // uniform: equal faces take equal shares
    for (int c : in) EXPECT_NEAR(Csource[c], 500.0, 1e-9);

    clearSources();
    Fint(524) = 1;  // depth-weighted: the upper half falls off toward the surface
    pressureGroupSources();
    bedAndTop(bed, top);
    EXPECT_NEAR(bed / top, 1.0 / 0.5, 1e-9);  // weights min(1, 2 (1 - 0.25)) and min(1, 2 (1 - 0.75))

    clearSources();
    Fint(524) = 0;
    Fint(202, 1) = 1;
    Freal(202, 2) = 0.01;  // logarithmic: ln(30 z / ks) over the bed
    pressureGroupSources();
    bedAndTop(bed, top);
    EXPECT_NEAR(bed / top, std::log(30 * 0.25 / 0.01) / std::log(30 * 0.75 / 0.01), 1e-9);
}

TEST_F(PressureGroupSources, NetDischargeCountsGroupsWithFacesAndDischarge) {
    build(3000.0, 1000.0);
    side(3, spec.x0, 1, 700.0);  // group 3: no faces yet
    pressureGroupSources();
    EXPECT_DOUBLE_EQ(GroupDischarge[3], 700.0);  // copied although it has no faces
    EXPECT_DOUBLE_EQ(NetGroupDischarge, 2000.0);

    DischargeGroups[2].discharge = 1e-9;  // below the limit: not counted
    pressureGroupSources();
    EXPECT_DOUBLE_EQ(NetGroupDischarge, 3000.0);

    Fint(308) = 1;  // partitioned run
    pressureGroupSources();
    EXPECT_DOUBLE_EQ(NetGroupDischarge, 0.0);
}

// What a group's faces gave their cells is booked per group, apart from
// what the cells held before (the continuity defect): the area spread hands
// out the group's discharge, the level outlet its own total (here more), an
// outlet fixed by F 181 nothing, a group without faces nothing.
TEST_F(PressureGroupSources, GroupSourceDischargeIsWhatTheFacesGave) {
    struct Case {
        const char* name;
        void (*setup)();
        bool ownTotal;  // group 2 hands out its rule's total, not its discharge
        bool fixed;     // group 2 gives nothing
    };
    const Case cases[] = {
        {"by area", [] {}, false, false},
        {"level outlet above the reference", [] { Fint(234) = 4; }, true, false},
        {"F 181 fixed outlet", [] { Fint(181) = 1; Fint(234) = 1; }, false, true},
    };
    for (const Case& k : cases) {
        resetCaseState();
        build(3000.0, 3000.0);
        side(3, spec.x0, 1, 700.0);  // no faces
        k.setup();
        TimeiFlag = 1;
        NoTimeiSteps = 1;
        TimeiTime[0] = 0.0;
        TimeiQ[0][1] = TimeiQ[0][2] = 3.0;
        TimeiLevel[0] = 0.5;  // the top cells reach 1 m
        const std::vector<int> out = cells(2);
        for (int c : out) Cxvel[c] = Ccellb[c] == 0 ? 0.5 : 6.0;
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 5.0;
        pressureGroupSources();
        double given = 0.0;
        for (int c : out) given += Csource[c] - (k.fixed ? 0.0 : 5.0);
        EXPECT_NEAR(groupSourceDischarge(1), 3000.0, 1e-9) << k.name;
        EXPECT_NEAR(groupSourceDischarge(2), k.fixed ? 0.0 : given, 1e-9) << k.name;
        if (k.ownTotal) {
            EXPECT_LT(groupSourceDischarge(2), -3000.0 - 1.0) << k.name;
        } else if (!k.fixed) {
            EXPECT_NEAR(groupSourceDischarge(2), -3000.0, 1e-9) << k.name;
        }
        EXPECT_EQ(groupSourceDischarge(3), 0.0) << k.name;
    }
}

TEST_F(PressureGroupSources, DischargesFollowTheTimeSeries) {
    build();
    DischargeGroups[5].discharge = 77.0;  // no faces: keeps its previous value under a series
    GroupDischarge[5] = 11.0;
    TimeiFlag = 1;
    NoTimeiSteps = 3;
    const double t[3] = {100.0, 200.0, 400.0}, q[3] = {1.0, 2.0, 6.0};
    for (int r = 0; r < 3; ++r) {
        TimeiTime[r] = t[r];
        TimeiQ[r][1] = q[r];
        TimeiQ[r][2] = q[r];
        TimeiQ[r][5] = 9.0;
    }
    struct Case {
        double time, discharge;
    };
    const Case cases[] = {
        {0.0, 0.0},       // before the first record: the line through records 0 and 1
        {100.0, 1000.0},  // at a record
        {300.0, 4000.0},  // between records
        {400.0, 6000.0},  // at the last
        {900.0, 6000.0},  // after the last the last value holds
    };
    for (const Case& k : cases) {
        stimet = k.time;
        clearSources();
        pressureGroupSources();
        EXPECT_NEAR(GroupDischarge[1], k.discharge, 1e-9) << k.time;
        EXPECT_NEAR(GroupDischarge[2], k.discharge, 1e-9) << k.time;
        EXPECT_NEAR(sumOver(cells(1)), k.discharge, 1e-9) << k.time;
    }
    EXPECT_DOUBLE_EQ(GroupDischarge[5], 11.0);
}

TEST_F(PressureGroupSources, ZeroGradientOutflowFollowsTheOutwardFlux) {
    build();
    DischargeGroups[2].zerogradient = 1;
    const std::vector<int> out = cells(2);
    // The lower cells leave twice as fast as the upper ones.
    for (int c : out) Cxvel[c] = Ccellb[c] == 0 ? 0.2 : 0.1;
    pressureGroupSources();
    double bed = 0.0, top = 0.0;
    for (int c : out) (Ccellb[c] == 0 ? bed : top) += Csource[c];
    EXPECT_NEAR(bed + top, -3000.0, 1e-9);
    EXPECT_NEAR(bed / top, 2.0, 1e-6);

    // Every outlet cell flowing inward: nothing is taken out.
    clearSources();
    for (int c : out) Cxvel[c] = -0.3;
    pressureGroupSources();
    for (int c : out) EXPECT_NEAR(Csource[c], 0.0, 1e-12);
}

TEST_F(PressureGroupSources, GroupsWithAnOddInflowFlagTakeOnlyTheLastRows) {
    build();
    setVelocity(0.3);
    DischargeGroups[2].inflow = 2;
    Fint(234) = 3;  // an earlier row that must not apply
    pressureGroupSources();
    EXPECT_NEAR(sumOver(cells(2)), -3000.0, 1e-9);  // zerogradient 0: by area
    for (int c : cells(2)) EXPECT_NEAR(Csource[c], -500.0, 1e-9);

    clearSources();
    DischargeGroups[2].zerogradient = 1;
    pressureGroupSources();
    for (int c : cells(2)) EXPECT_EQ(Csource[c], 0.0);
}

TEST_F(PressureGroupSources, CriticalFlowRatingOfTheOutlet) {
    // East side: six faces of 0.5 m2, first and last face cells 2 m apart
    // with half widths 0.5: r = 1000 sqrt(9.81 A / W) / D with A = W = 3.
    const double root = 1000.0 * std::sqrt(9.81);
    struct Case {
        double D, Q;
    };
    const Case cases[] = {
        {500.0, 1.316 * 500.0},                           // r > 3
        {20000.0, 0.74 * 20000.0},                        // r < 0.3
        {3000.0, 3000.0 * std::pow(root / 3000.0, 0.25)},  // between
    };
    for (const Case& k : cases) {
        resetCaseState();
        build(1000.0, k.D);
        Fint(36) = 17;
        Fint(180) = 1;
        TimeiFlag = 0;
        pressureGroupSources();
        EXPECT_NEAR(sumOver(cells(2)), -k.Q, 1e-9 * k.Q) << k.D;
        for (int c : cells(2)) EXPECT_NEAR(Csource[c], -k.Q / 6.0, 1e-9 * k.Q) << k.D;
    }
}

TEST_F(PressureGroupSources, F180ThreeTakesTheCellVelocityFlux) {
    build();
    Fint(36) = 1;
    Fint(180) = 3;
    const std::vector<int> out = cells(2);
    for (int c : out) Cxvel[c] = Ccellb[c] == 0 ? 0.2 : -0.1;  // upper cells flow back in
    pressureGroupSources();
    for (int c : out) EXPECT_NEAR(Csource[c], Ccellb[c] == 0 ? -1000.0 * 0.2 * 0.5 : 0.0, 1e-9) << c;
}

// F 234 3 and 4: each face takes the larger (subcritical, level above the
// reference) or smaller of its cell's outflux and the mean-velocity share.
TEST_F(PressureGroupSources, FroudeAndLevelRulesOfTheOutlet) {
    struct Case {
        const char* name;
        int option;
        double Q;         // outflow (kg/s); the mean velocity is Q / 3000
        double level;     // reference level from the series (F 234 4)
        bool larger;
    };
    const Case cases[] = {
        {"subcritical", 3, 3000.0, 0.0, true},     // V 1, V^2/g 0.10 < depth 1
        {"supercritical", 3, 12000.0, 0.0, false},  // V 4, V^2/g 1.63 > depth 1
        {"level above the reference", 4, 3000.0, 0.5, true},
        {"level below the reference", 4, 3000.0, 2.0, false},
    };
    for (const Case& k : cases) {
        resetCaseState();
        build(k.Q, k.Q);
        Fint(234) = k.option;
        TimeiFlag = 1;
        NoTimeiSteps = 1;
        TimeiTime[0] = 0.0;
        TimeiQ[0][1] = TimeiQ[0][2] = k.Q / 1000.0;
        TimeiLevel[0] = k.level;
        const std::vector<int> out = cells(2);
        for (int c : out) Cxvel[c] = Ccellb[c] == 0 ? 0.5 : 6.0;
        pressureGroupSources();
        const double share = k.Q / 3000.0 * 0.5;
        for (int c : out) {
            const double own = Cxvel[c] * 0.5;
            const double taken = k.larger ? std::fmax(own, share) : std::fmin(own, share);
            EXPECT_NEAR(Csource[c], -1000.0 * taken, 1e-6) << k.name << " cell " << c;
        }
    }
}

// The level outlet says once per run (not at every time step) what it holds
// the outlet to: the level of timei, or, without a series, a level of 0 m
// with a warning. A transient run that writes no results shows the rule only
// by this line.
TEST_F(PressureGroupSources, LevelRuleSaysOnceWhatItHoldsTheOutletTo) {
    struct Case {
        const char* name;
        int option;
        bool series;
        const char* line;  // nullptr: neither line
    };
    const Case cases[] = {
        {"level outlet with the levels of timei", 4, true,
         "Level outlet (F 234 4): outflow group 2 keeps its level near the outlet level of timei (0.5000 m at "
         "t = 0.000 s): above it its faces take the larger of their cells' outflux and their share of the group's "
         "discharge, below it the smaller\n"},
        {"level outlet without a series", 4, false,
         "Warning: F 234 4 (the level outlet) finds no outlet level in timei (the fifth value of the I lines): "
         "outflow group 2 is held to a level of 0 m"},
        {"Froude outlet", 3, true, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        resetPressureGroupSourceNotes();
        resetLevelOutletNote();
        logTruncate();
        build();
        Fint(234) = k.option;
        TimeiFlag = k.series ? 1 : 0;
        NoTimeiSteps = k.series ? 1 : 0;
        TimeiTime[0] = 0.0;
        TimeiQ[0][1] = TimeiQ[0][2] = 3.0;
        TimeiLevel[0] = 0.5;
        stimet = 0.0;
        pressureGroupSources();
        pressureGroupSources();
        const std::string text = log();
        EXPECT_EQ(occurrences(text, "F 234 4"), k.line ? 1 : 0) << text;
        if (k.line) {
            EXPECT_TRUE(contains(text, k.line)) << text;
        }
        resetPressureGroupSourceNotes();  // the next time step's initFlow: not again
        pressureGroupSources();
        EXPECT_EQ(occurrences(log(), "F 234 4"), k.line ? 1 : 0);
        resetLevelOutletNote();  // a new run says it again
        pressureGroupSources();
        EXPECT_EQ(occurrences(log(), "F 234 4"), k.line ? 2 : 0);
    }
}

// F 234 4 near the reference level: within 5 mm of it the face takes a
// linear blend of the smaller and the larger flux, so that the outlet's
// total passes through every value between the two sums and a constant
// inflow finds a level to stay at; from 5 mm on the rule is the plain one.
TEST_F(PressureGroupSources, LevelRuleBlendsTheFluxesNearTheReference) {
    struct Case {
        double above;        // outlet level above the reference (m)
        double largerShare;  // weight of the larger flux
    };
    const Case cases[] = {{0.0, 0.5}, {0.0025, 0.75}, {-0.0025, 0.25}, {0.004, 0.9}, {0.005, 1.0},
                          {-0.005, 0.0}, {0.05, 1.0}, {-0.05, 0.0}};
    for (const Case& k : cases) {
        resetCaseState();
        build();
        Fint(234) = 4;
        const std::vector<int> out = cells(2);
        double tops = 0.0;
        int topCount = 0;
        for (int c : out) {
            Cxvel[c] = Ccellb[c] == 0 ? 0.5 : 6.0;
            if (Ccellt[c] == 0) tops += Czcenter[c] + Ckdist[c], ++topCount;
        }
        ASSERT_GT(topCount, 0);
        TimeiFlag = 1;
        NoTimeiSteps = 1;
        TimeiTime[0] = 0.0;
        TimeiQ[0][1] = TimeiQ[0][2] = 3.0;
        TimeiLevel[0] = tops / topCount - k.above;
        pressureGroupSources();
        for (int c : out) {
            const double own = Cxvel[c] * 0.5, share = 0.5;
            const double larger = std::fmax(own, share), smaller = std::fmin(own, share);
            EXPECT_NEAR(Csource[c], -1000.0 * (smaller + k.largerShare * (larger - smaller)), 1e-6)
                << "level " << k.above << " m above the reference, cell " << c;
        }
    }
}

// F 234 4 when the top cells store the water of a transient step (F 36 50,
// F 419 2): the outlet's level is the grid's (1 m) plus what its columns
// stored since the step began (their top-cell pressure rise); without that
// storage the grid level alone decides.
TEST_F(PressureGroupSources, LevelRuleCountsTheWaterStoredInTheStep) {
    struct Case {
        const char* name;
        int f419;
        double rise;  // stored in the step (m)
        bool larger;  // reference 1.2 m
    };
    const Case cases[] = {
        {"stored 0.3 m: above the reference", 2, 0.3, true},
        {"stored 0.1 m: below it", 2, 0.1, false},
        {"no top-cell storage: the grid level", 1, 0.3, false},
    };
    for (const Case& k : cases) {
        resetCaseState();
        build();
        Fint(234) = 4;
        Fint(36) = 50;
        Fint(419) = k.f419;
        TimeiFlag = 1;
        NoTimeiSteps = 1;
        TimeiTime[0] = 0.0;
        TimeiQ[0][1] = TimeiQ[0][2] = 3.0;
        TimeiLevel[0] = 1.2;
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = 50.0 * c;
        keepStepStartTopPressures();
        const std::vector<int> out = cells(2);
        for (int c : out) {
            Cxvel[c] = Ccellb[c] == 0 ? 0.5 : 6.0;
            if (Ccellt[c] == 0) Cpres[c] += 9810.0 * k.rise;
        }
        pressureGroupSources();
        for (int c : out) {
            const double own = Cxvel[c] * 0.5, share = 0.5;
            EXPECT_NEAR(Csource[c], -1000.0 * (k.larger ? std::fmax(own, share) : std::fmin(own, share)), 1e-6)
                << k.name << " cell " << c;
        }
    }
}

TEST_F(PressureGroupSources, FroudeAndLevelRulesWithoutBedOrTopCellsSpreadByArea) {
    struct Case {
        int option, firstlevel, lastlevel;
        const char* note;
    };
    const Case cases[] = {
        {3, 2, 200, "outflow group 2 has no bed cell for the depth of F 234 3"},
        {4, 1, 2, "outflow group 2 has no top cell for the water level of F 234 4"},
    };
    for (const Case& k : cases) {
        resetCaseState();
        resetPressureGroupSourceNotes();
        spec.nz = 3;
        buildBoxGrid(spec);
        side(1, spec.x0, 1, 3000.0);
        side(2, spec.x0 + spec.nx1 * spec.dx, 0, 3000.0);
        DischargeGroups[2].firstlevel = k.firstlevel;
        DischargeGroups[2].lastlevel = k.lastlevel;
        setDischargeAreas();
        clearSources();
        setVelocity(0.7);
        Fint(234) = k.option;
        pressureGroupSources();
        pressureGroupSources();
        const std::vector<int> out = cells(2);
        ASSERT_FALSE(out.empty());
        for (int c : out) EXPECT_NEAR(Csource[c], 2 * -3000.0 / out.size(), 1e-9) << k.option;
        const std::string text = log();
        const std::size_t at = text.find(k.note);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(k.note, at + 1), std::string::npos) << "noted once";
    }
}

TEST_F(PressureGroupSources, CyclicOutflowUsesTheGatheredProfile) {
    build();
    DischargeGroups[2].zerogradient = 1;
    Fint(174, 1) = -3;
    setDischargeAreas();  // with F 174 set, the faces' levels are stored
    clearSources();
    CyclicProfileReady = 1;
    CyclicValue2[1] = 0.6;  // bed level
    CyclicValue2[2] = 0.2;  // top level
    setVelocity(-1.0);      // the cells' own velocity does not count
    pressureGroupSources();
    double bed = 0.0, top = 0.0;
    for (int c : cells(2)) (Ccellb[c] == 0 ? bed : top) += Csource[c];
    EXPECT_NEAR(bed + top, -3000.0, 1e-9);
    EXPECT_NEAR(bed / top, 3.0, 1e-9);
}

TEST_F(PressureGroupSources, RecirculationPairsTheCommonListPositions) {
    build(2500.0, 2000.0);
    DischargeGroups[2].nosides = 2;  // group 2 lists four faces, group 1 six
    setDischargeAreas();
    clearSources();
    Fint(174, 1) = 2;
    Iter = 3;
    setVelocity(0.5);
    pressureGroupSources();
    pressureGroupSources();
    const std::vector<int> in = cells(1);
    ASSERT_EQ(in.size(), 6u);
    double paired = 0.0;
    for (std::size_t q = 0; q < in.size(); ++q) {
        if (q < 4) paired += Csource[in[q]];
        else EXPECT_EQ(Csource[in[q]], 0.0) << q;
    }
    EXPECT_NEAR(paired, 2 * 2500.0, 1e-9);
    const std::string note = "Warning: discharge groups 1 and 2 list 6 and 4 faces, the recirculation pairs the first 4\n";
    EXPECT_TRUE(contains(log(), note)) << log();
    EXPECT_EQ(log().find(note), log().rfind(note));
}

TEST_F(PressureGroupSources, InflowFileTakesOneTablePointPerColumn) {
    InflowFileRows = 3;
    InflowFileCols = 3;
    build(2400.0, 2400.0);
    // Points 2 and 3 (the first column counts from 2), levels 2 (bed) and 3 (top).
    InflowU[2][2] = 0.2;
    InflowU[2][3] = 0.4;
    InflowU[3][2] = 0.6;
    InflowU[3][3] = 0.8;
    InflowU[4][2] = InflowU[4][3] = 9.0;  // beyond the table's last point: never read
    pressureGroupSources();
    const std::vector<int> in = cells(1);
    ASSERT_EQ(in.size(), 6u);
    // Lists run column by column from the top cell down.
    const double weights[6] = {0.4, 0.2, 0.8, 0.6, 0.0, 0.0};
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(Csource[in[q]], 2400.0 * weights[q] / 2.0, 1e-9) << q;
}

TEST_F(PressureGroupSources, LogarithmicInflowWithoutBedCellsSpreadsByArea) {
    spec.nz = 3;
    buildBoxGrid(spec);
    side(1, spec.x0, 1, 3000.0);
    DischargeGroups[1].firstlevel = 2;  // faces stop above the bed
    setDischargeAreas();
    clearSources();
    Fint(202, 1) = 1;
    Freal(202, 2) = 0.05;
    pressureGroupSources();
    pressureGroupSources();
    const std::vector<int> in = cells(1);
    ASSERT_EQ(in.size(), 6u);
    for (int c : in) EXPECT_NEAR(Csource[c], 1000.0, 1e-9);
    const std::string note = "Warning: discharge group 1 has no bed cell, uniform inflow used instead of the "
                             "logarithmic profile\n";
    EXPECT_NE(log().find(note), std::string::npos) << log();
    EXPECT_EQ(log().find(note), log().rfind(note));
}

TEST_F(PressureGroupSources, OutletCellsOfF181) {
    build();
    Fint(181) = 1;
    Fint(234) = 1;
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = -1.0;
    pressureGroupSources();
    for (int c : cells(2)) {
        EXPECT_EQ(Csource[c], 0.0);
        // 9810 times the depth of the cell centre below the top (cells 0.5 high).
        EXPECT_NEAR(Cpres[c], 9810.0 * (Ccellt[c] == 0 ? 0.25 : 0.75), 1e-9) << c;
    }
    EXPECT_NEAR(sumOver(cells(1)), 3000.0, 1e-9);  // the inflow is untouched

    clearSources();
    for (int c = 1; c <= NoCells; ++c) Cpres[c] = -1.0;
    Fint(234) = 2;
    pressureGroupSources();
    for (int c : cells(2)) {
        EXPECT_EQ(Csource[c], 0.0);
        EXPECT_EQ(Cpres[c], -1.0);
    }
}

// Held outlet cells (F 181 with F 234 1 or 2) let out what their faces
// bring in from the rest of the grid: the net flux over the faces between
// held and other cells, each cell once even when two outflow groups list
// it; outlets that are not held leave it to their groups' sources.
TEST_F(PressureGroupSources, HeldOutletCellsLetOutWhatTheirFacesBringIn) {
    build();
    side(3, spec.x0 + spec.nx1 * spec.dx, 0, 3000.0);  // the same east faces again
    setDischargeAreas();
    ASSERT_EQ(cells(3), cells(2));
    const std::vector<int> held = cells(2);
    auto isHeld = [&](int c) { return std::find(held.begin(), held.end(), c) != held.end(); };
    // Interior faces carry fluxes of both signs; boundary faces none, as in a run.
    double expected = 0.0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int a = Fcell1[f], b = Fcell2[f];
        Fflux[f] = a > 0 && b > 0 ? 37.0 * std::sin(1.7 * f) + 11.0 : 0.0;
        if (a > 0 && b > 0 && isHeld(b) && !isHeld(a)) expected += Fflux[f];
        if (a > 0 && b > 0 && isHeld(a) && !isHeld(b)) expected -= Fflux[f];
    }
    ASSERT_GT(std::fabs(expected), 1.0);
    struct Case {
        int f181, f234;
        bool held;
    };
    const Case cases[] = {{1, 1, true}, {1, 2, true}, {0, 1, false}, {1, 4, false}};
    for (const Case& k : cases) {
        Fint(181) = k.f181;
        Fint(234) = k.f234;
        EXPECT_EQ(outletCellsHeld(), k.held) << k.f181 << " " << k.f234;
        EXPECT_NEAR(heldOutletOutflow(), k.held ? expected : 0.0, 1e-9) << k.f181 << " " << k.f234;
    }
}

TEST_F(PressureGroupSources, CoarseLevelSourcesAddUpToTheDischarge) {
    Fint(152) = 3;  // the coarse-cell lists exist
    build();
    ASSERT_NE(F152list, nullptr);
    // Level 2: two fine columns per coarse cell; level 3: one coarse cell per level 2 pair.
    const int base = NoCells + 10;
    for (int c = 1; c <= NoCells; ++c) F152list[c][0] = base + (c - 1) / 4;
    for (int c = base; c <= base + NoCells / 4; ++c) F152list[c][0] = base + 100 + (c - base) / 2;
    CurrentLevel = 3;
    DischargeGroups[2].zerogradient = 1;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = -1.0;  // fine cells flow back in
    for (int c = base + 100; c <= base + 110; ++c) Cxvel[c] = 0.1 + 0.01 * c;
    pressureGroupSources();
    double in = 0.0, out = 0.0;
    for (int c = base + 100; c <= base + 110; ++c) (Csource[c] > 0 ? in : out) += Csource[c];
    EXPECT_NEAR(in, 3000.0, 1e-9);
    EXPECT_NEAR(out, -3000.0, 1e-9);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0);
}

TEST_F(PressureGroupSources, DepthAveragedPartTakesTheColumnSums) {
    spec.nx2 = 3;  // block 2 stands in for the depth-averaged layer
    build(3000.0, 0.0);
    BlockTable[2].kind = 1;
    const int first = BlockTable[2].cellstart, last = BlockTable[2].cellend;
    for (int c = first; c <= last; ++c) Ckind[c] = 1;
    CellFirst = first;
    CellLast = last;
    for (int c = 1; c < first; ++c) Csource[c] = 5.0;  // left over in the 3D cells
    pressureGroupSources();
    // The 3D cells hold only the group sources (the west column's six cells).
    for (int c = 1; c < first; ++c) EXPECT_EQ(Csource[c], c <= 6 ? 500.0 : 0.0) << c;
    // Block 1's columns in cell order: the west column (the inflow) first.
    for (int k = 0; k < spec.nx1 * spec.ny; ++k)
        EXPECT_NEAR(Csource[first + k], k < spec.ny ? 1000.0 : 0.0, 1e-9) << k;
}

}  // namespace
