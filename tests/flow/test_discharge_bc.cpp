// Inflow and outflow of the discharge groups in the assembled equation:
// discharges in time, the water balance of F 287 and the inflow profiles.
#include "core/flow/discharge_areas.h"
#include "core/flow/discharge_bc.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds a small box of cells with an inflow and an outflow group on opposite sides, calls
// dischargeBoundary() for one equation at a time and compares what it adds to Cap and Csource, and
// the marks it leaves in Cgroup, with values worked out by hand. The state is global, so the order
// counts: spec and the options that shape the tables first, then the grid, the group records,
// setDischargeAreas(), cleared sums, Equation and the call. DischargeSeriesTest adds discharges in
// time to the same fixture. Discharges are in kg/s, 1000 per m3/s, and an inflow's Cap adds up to
// its group's discharge.
class DischargeBoundaryTest : public CaseFolderTest {
protected:
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        spec.nx1 = 3;
        spec.ny = 3;
        spec.nz = 2;
        // The warnings that are logged once are remembered outside the fixture, so they are reset
        // here; otherwise a test that looks for one would depend on the tests run before it.
        resetDischargeNotes();
    }

    // Group 1 inflow along the west side, group 2 outflow along the east side.
    void build(double q1 = 3000.0, double q2 = 3000.0) {
        // The grid comes first because setDischargeAreas() turns the groups' side points into
        // lists of its faces. A test that changes spec must do so before this call.
        buildBoxGrid(spec);
        westGroup(1, q1);
        eastGroup(2, q2);
        setDischargeAreas();
        clearEquation();
    }

    // Fills a group record with one side point per column, at the middle of the column's edge on
    // the plane x. A negative `columns` means the whole width; fewer columns leave the rest of the
    // side closed. The level range 1 to 200 takes in every layer of these grids, and k 0.01 and
    // epsilon 0.002 are the values that equations 5 and 6 are checked against.
    void side(int g, double x, int inflow, double q, int columns = -1) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.firstlevel = 1;
        d.lastlevel = 200;
        d.discharge = q;
        d.kinflow = 0.01;
        d.epsinflow = 0.002;
        d.nosides = columns < 0 ? spec.ny : columns;
        for (int p = 0; p < d.nosides; ++p) {
            d.sidex[p] = x;
            d.sidey[p] = spec.y0 + (p + 0.5) * spec.dy;
        }
    }
    void westGroup(int g, double q, int columns = -1) { side(g, spec.x0, 1, q, columns); }
    void eastGroup(int g, double q, int columns = -1) {
        side(g, spec.x0 + (spec.nx1 + spec.nx2) * spec.dx, 0, q, columns);
    }

    // Needed before each call whose sums are checked, because the boundary adds to Cap and
    // Csource. Only cells up to NoCells are cleared, and Cgroup not at all, so the test of the
    // coarse levels clears its own range.
    void clearEquation() {
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    }

    // Cells of a group's faces, in list order.
    std::vector<int> cells(int g) const {
        // A boundary face has a cell on one side only and 0 on the other, so the cell is whichever
        // of the two is not 0. A column's cells come out from the top down, which several tests
        // rely on.
        std::vector<int> out;
        const DischargeGroup& d = DischargeGroups[g];
        for (int q = 0; q < d.surfno; ++q) {
            const int f = d.surflist[q];
            out.push_back(Fcell1[f] ? Fcell1[f] : Fcell2[f]);
        }
        return out;
    }
    // The total mass inflow in kg/s, as each inflow face adds its mass flux times its area to Cap.
    double capSum() const {
        double s = 0;
        for (int c = 1; c <= NoCells; ++c) s += Cap[c];
        return s;
    }
    // Counts the cells by their mark: the group number for an inflow, the negative group number
    // for an outflow.
    int marked(int mark) const {
        int n = 0;
        for (int c = 1; c <= NoCells; ++c) n += Cgroup[c] == mark;
        return n;
    }
    // The inflow through the group's faces from U's sources: velocity times
    // area times 1000.
    double inflowFromVelocities(int g) const {
        // Csource over Cap gives back the velocity put into the U equation, so this sum shows
        // whether velocity and mass flux agree. Cap must not be 0 in the group's cells, so call it
        // only after an inflow with Equation 1.
        double s = 0;
        const DischargeGroup& d = DischargeGroups[g];
        for (int q = 0; q < d.surfno; ++q) {
            const int f = d.surflist[q], c = Fcell1[f] ? Fcell1[f] : Fcell2[f];
            s += Csource[c] / Cap[c] * Fvecx[f] * Fsign[f] * Fareas[f] * 1000.0;
        }
        return s;
    }
};

TEST_F(DischargeBoundaryTest, SteadyUniformInflowByEquation) {
    build(3000.0);
    DischargeGroups[5].discharge = 123.0;  // a group without faces
    // Three columns of two faces of 0.5 m2 make 3 m2, so m = 3000 / 3 = 1000 kg/s per m2 and v = 1
    // m/s. Each inflow cell then gets Cap 500, and in the U equation a source of 500 * 1.
    const double A = 0.5, m = 3000.0 / (6 * A), v = m / 1000.0;
    struct Case {
        int equation;
        double p;
    } cases[] = {{1, v}, {2, 0.0}, {3, 0.0}, {4, 0.0}, {5, 0.01}, {6, 0.002}, {7, 0.0}, {9, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.equation);
        clearEquation();
        Equation = k.equation;
        dischargeBoundary();
        // The discharge in use is copied for all nine groups, the ones without faces too; the
        // balance of F 287 counts on that.
        for (int g = 1; g <= 9; ++g) EXPECT_EQ(GroupDischarge[g], DischargeGroups[g].discharge);
        for (int c : cells(1)) {
            EXPECT_DOUBLE_EQ(Cap[c], m * A);
            EXPECT_NEAR(Csource[c], m * A * k.p, 1e-12);
            EXPECT_EQ(Cgroup[c], 1);
        }
        // An outflow adds nothing to Cap; its cells are only marked with the negative group
        // number.
        for (int c : cells(2)) {
            EXPECT_EQ(Cap[c], 0.0);
            EXPECT_EQ(Cgroup[c], -2);
        }
        EXPECT_DOUBLE_EQ(capSum(), 3000.0);
    }
    Equation = 1;
    clearEquation();
    dischargeBoundary();
    EXPECT_NEAR(inflowFromVelocities(1), 3000.0, 1e-9);
}

TEST_F(DischargeBoundaryTest, UniformOptions) {
    build(3000.0);
    Equation = 1;
    Fint(366) = 1;  // no inflow momentum
    dischargeBoundary();
    // Only the momentum goes: the mass inflow stays in Cap, which pulls the velocity in these
    // cells towards 0.
    for (int c : cells(1)) EXPECT_EQ(Csource[c], 0.0);
    EXPECT_DOUBLE_EQ(capSum(), 3000.0);

    Fint(366) = 0;
    Freal(513) = 6.0;  // extra force on group 1's cells in the U equation
    clearEquation();
    dischargeBoundary();
    // The force is shared out by area: 6.0 * 0.5 / 3.0 = 1 on each face, on top of the momentum
    // source of 500, so 501 in all. F 115 1 below leaves the force out again.
    for (int c : cells(1)) EXPECT_NEAR(Csource[c], 500.0 * 1.0 + 6.0 * 0.5 / 3.0, 1e-9);
    Fint(115) = 1;
    clearEquation();
    dischargeBoundary();
    for (int c : cells(1)) EXPECT_NEAR(Csource[c], 500.0, 1e-9);
}

TEST_F(DischargeBoundaryTest, FaceListedTwiceGetsItsInflowTwice) {
    build(1000.0);
    DischargeGroup& d = DischargeGroups[1];
    const int f = d.surflist[0];
    d.surfno = 2;
    d.surflist[1] = f;
    // The area is set by hand because setDischargeAreas() would build the list anew. With 2 * 0.5
    // = 1 m2, m is 1000, and each of the two visits adds 500 to the same cell.
    d.area = 2 * Fareas[f];
    Equation = 5;
    dischargeBoundary();
    const int c = cells(1)[0];
    EXPECT_DOUBLE_EQ(Cap[c], 1000.0);
    EXPECT_DOUBLE_EQ(Csource[c], 1000.0 * 0.01);
}

// Every profile but the cyclic one treats an inflow group with a negative
// discharge as an outflow group.
TEST_F(DischargeBoundaryTest, NegativeInflowIsOutflowExceptInTheCyclicProfile) {
    spec.nz = 2;
    Fint(152) = 2;
    buildBoxGrid(spec);
    // Each cell is made its own coarse cell, so the level 2 case writes to the same cell numbers
    // as the fine grid and the same counts hold for it.
    for (int c = 1; c <= NoCells; ++c) F152list[c][0] = c;
    struct Case {
        const char* what;
        void (*set)();
        bool inflow;
    } cases[] = {
        {"uniform", [] {}, false},
        {"depth-weighted", [] { Fint(524) = 1; }, false},
        {"logarithmic", [] { Fint(202, 1) = 1; Freal(202, 2) = 0.01; }, false},
        {"inflow file", [] { InflowFileRows = 3; InflowFileCols = 3; }, false},
        {"coarse level", [] { CurrentLevel = 2; }, false},
        {"cyclic", [] { Fint(174, 1) = 1; CyclicRead = 1; }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The options of the case before are taken back first, so that each case has one profile
        // alone. The groups are set anew as well, and k.set() comes after setDischargeAreas().
        Fint(524) = Fint(202, 1) = Fint(174, 1) = 0;
        InflowFileRows = InflowFileCols = CyclicRead = 0;
        CurrentLevel = 1;
        westGroup(1, -3000.0);
        eastGroup(2, 0.0);
        setDischargeAreas();
        k.set();
        clearEquation();
        Equation = 1;
        dischargeBoundary();
        // As an outflow, group 1 marks its six cells -1 and adds no Cap. The cyclic profile keeps
        // them as inflow cells with mark 1 and a negative Cap, -500 in each.
        EXPECT_EQ(marked(-1), k.inflow ? 0 : 6);
        EXPECT_EQ(marked(1), k.inflow ? 6 : 0);
        EXPECT_DOUBLE_EQ(capSum(), k.inflow ? -3000.0 : 0.0);
    }
}

class DischargeSeriesTest : public DischargeBoundaryTest {
protected:
    void SetUp() override {
        DischargeBoundaryTest::SetUp();
        Freal(17) = 10.0;  // transient: the series tables exist
        Fint(81) = 10;
        Fint(170) = 1;
    }
    // Call it after build(), as it writes to tables it does not allocate, with as many discharges
    // as times. The values are in m3/s. Group 2 gets twice group 1, so a mixed-up column shows,
    // and group 3 gets 7, which must not turn up since that group has no faces.
    void series(std::vector<double> times, std::vector<double> q1) {
        TimeiFlag = 1;
        NoTimeiSteps = static_cast<int>(times.size());
        for (int r = 0; r < NoTimeiSteps; ++r) {
            TimeiTime[r] = times[r];
            TimeiQ[r][1] = q1[r];
            TimeiQ[r][2] = 2 * q1[r];
            TimeiQ[r][3] = 7.0;
        }
    }
};

TEST_F(DischargeSeriesTest, DischargesInterpolatedInTime) {
    build();
    struct Case {
        std::vector<double> times, q;
        double t, expected;
    } cases[] = {
        {{0, 10, 20}, {1, 2, 4}, 5, 1.5},
        {{0, 10, 20}, {1, 2, 4}, 15, 3},
        {{0, 10, 20}, {1, 2, 4}, 10, 2},
        {{0, 10, 20}, {1, 2, 4}, -5, 0.5},  // the line through the first two records
        {{0, 10, 20}, {1, 2, 4}, 25, 4},    // the last record holds
        {{30}, {2.5}, 0, 2.5},              // a single record
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        series(k.times, k.q);
        stimet = k.t;
        // A marker value: were the series read for group 3, it would become 7000.
        GroupDischarge[3] = 42.0;
        dischargeBoundary();
        // At t = 5 between the records (0, 1) and (10, 2) the series gives 1.5 m3/s, which is 1500
        // kg/s. At t = -5 the same line is carried back to 0.5, while after the last record there
        // is no extrapolation.
        EXPECT_DOUBLE_EQ(GroupDischarge[1], 1000.0 * k.expected);
        EXPECT_DOUBLE_EQ(GroupDischarge[2], 2000.0 * k.expected);
        EXPECT_EQ(GroupDischarge[3], 42.0) << "a group without faces keeps its discharge";
        EXPECT_EQ(DischargeGroups[1].discharge, 3000.0) << "F 435 is 0";
    }
}

TEST_F(DischargeSeriesTest, F435StoresTheDischargeAndF1HLogsIt) {
    build();
    series({0, 10}, {1, 2});
    stimet = 5;
    Fint(435) = 1;
    Fletter(1) = 'H';
    // The discharges are stored with any equation but logged only with the U equation, so this
    // first call must leave the log without them. Otherwise the line would come once for each
    // equation.
    Equation = 2;
    dischargeBoundary();
    EXPECT_DOUBLE_EQ(DischargeGroups[1].discharge, 1500.0);
    EXPECT_DOUBLE_EQ(DischargeGroups[2].discharge, 3000.0);
    EXPECT_EQ(DischargeGroups[3].discharge, 0.0);
    EXPECT_EQ(log().find("Discharge for group"), std::string::npos);
    Equation = 1;
    clearEquation();
    dischargeBoundary();
    EXPECT_NE(log().find("Discharge for group 1 = 1500.000000, stimet = 5.000000\n"
                         "Discharge for group 2 = 3000.000000, stimet = 5.000000\n"),
              std::string::npos)
        << log();
    // m from the new discharge of group 1
    EXPECT_DOUBLE_EQ(capSum(), 1500.0);
}

TEST_F(DischargeBoundaryTest, BalanceDischarge) {
    buildBoxGrid(spec);
    for (int g = 1; g <= 9; ++g) GroupDischarge[g] = 0;
    GroupDischarge[1] = 5000;
    GroupDischarge[2] = 1000;
    GroupDischarge[3] = 2000;
    struct Case {
        int g7group;  // group whose G 7 data set has a first integer 1 (0: none)
        double storage, f17, span, expected;
    } cases[] = {
        {0, 0, 1, 0, 7000},
        {3, 0, 1, 0, 3000},
        {1, 0, 1, 0, 0},               // never below 0
        {0, 0.5, 10, 5, 7000 + 50},    // F 17 longer than the update interval
        {0, 0.5, 1, 5, 7000 + 100},    // the interval longer
        {0, -10, 1, 0, 0},
    };
    for (const Case& k : cases) {
        G7Count = 0;
        if (k.g7group) {
            G7Count = k.g7group;
            for (int j = 1; j <= G7Count; ++j) G7List[j].i[0] = j == k.g7group;
        }
        StorageChange = k.storage;
        Freal(17) = k.f17;
        PrevSurfaceUpdateTime = 100;
        SurfaceUpdateTime = 100 + k.span;
        // The balance for group 2 adds up the other groups, 5000 + 2000, and leaves out its own
        // 1000. A group whose G 7 data set starts with 1 counts as outflow: 5000 - 2000 = 3000 for
        // group 3. The storage change in m3 is spread over the longer of the time step and the
        // update interval: 0.5 * 1000 / 10 = 50, or 0.5 * 1000 / 5 = 100.
        EXPECT_DOUBLE_EQ(balanceDischarge(2), k.expected) << k.g7group << " " << k.storage;
    }
}

TEST_F(DischargeBoundaryTest, F287SetsOutflowDischarges) {
    build(5000.0, 1000.0);
    DischargeGroups[3].discharge = 2000.0;  // no faces, still counted
    struct Case {
        int option;
        double low, high, expected;
    } cases[] = {
        {0, 0.5, 2, 1000},  {1, 0.5, 2, 1000}, {2, 0.5, 2, 7000},   {3, 0.5, 2, 7000},
        {7, 0.5, 2, 7000},  {4, 0.5, 2, 1000}, {5, 0.5, 2, 7000},   {6, 0.5, 2, 7000},
        {6, 1.5, 10, 10500}, {6, 1.5, 3, 7000},
    };
    // Option 4 follows option 7 and expects 1000 again, so the balance may change only
    // GroupDischarge and not the group's stored discharge. The balance is 5000 + 2000 = 7000, and
    // the 10500 of option 6 is 1.5 times that.
    for (const Case& k : cases) {
        Fint(287, 1) = k.option;
        Freal(287, 2) = k.low;
        Freal(287, 3) = k.high;
        dischargeBoundary();
        EXPECT_DOUBLE_EQ(GroupDischarge[2], k.expected) << k.option << " " << k.low << " " << k.high;
        EXPECT_EQ(GroupDischarge[1], 5000.0);
    }
}

TEST_F(DischargeBoundaryTest, DepthWeightedProfile) {
    spec.nz = 4;
    buildBoxGrid(spec);
    westGroup(1, 3000.0, 1);
    setDischargeAreas();
    clearEquation();
    Fint(524) = 1;
    // Letter R and iteration 1 are set for the log lines checked at the end of the test.
    Fletter(1) = 'R';
    Iter = 1;
    Equation = 1;
    dischargeBoundary();
    // Centres 0.25 .. 1.75 of a 2 m column: weights 1, 1, 0.75, 0.25 from the bed up.
    const std::vector<int> c = cells(1);  // top first
    ASSERT_EQ(c.size(), 4u);
    // The weight is 1 up to half the depth and then falls linearly to 0 at the surface: at 1.25 m
    // of 2 m it is 2 * (1 - 0.625) = 0.75. The weights add up to 3, so b = 3000 / (3 * 0.5) =
    // 2000, and the Cap values from the top down are 250, 750, 1000 and 1000.
    const double w[4] = {0.25, 0.75, 1, 1}, b = 3000.0 / (3.0 * 0.5);
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(Cap[c[q]], w[q] * b * 0.5, 1e-9);
    EXPECT_NEAR(capSum(), 3000.0, 1e-9);
    EXPECT_NEAR(inflowFromVelocities(1), 3000.0, 1e-9);
    // The lines describe the first face of the list, the top one: m = 0.25 * 2000 = 500, so the
    // velocity is 0.5 m/s and the source 500 * 0.5 * 0.5 = 125. This profile shares the wording of
    // the logarithmic one.
    EXPECT_NE(log().find("Boundary condition, logarithmic inflow. uplus = 500.000000\n"
                         "levbed = 0.000000, k = -1, Vel = 0.500000, Area = 0.500000\n"
                         "source = 125.000000, Equation = 1\n"),
              std::string::npos)
        << log();
}

// Logarithmic weights over the lowest bed (option 1) or each column's bed
// (option 2), on a sloping bed; both distribute exactly the discharge.
TEST_F(DischargeBoundaryTest, LogarithmicProfile) {
    spec.nz = 3;
    spec.slope = 0.2;
    buildBoxGrid(spec);
    // Filled by hand, because side() can only place points along a plane of constant x.
    DischargeGroup& d = DischargeGroups[1];
    d.inflow = 1;
    d.firstlevel = 1;
    d.lastlevel = 200;
    d.discharge = 4000.0;
    d.nosides = 3;
    for (int p = 0; p < 3; ++p) {  // along the south side: three different beds
        d.sidex[p] = 0.5 + p;
        d.sidey[p] = 0.0;
    }
    setDischargeAreas();
    const double ks = 0.05;
    for (int option : {1, 2}) {
        SCOPED_TRACE(option);
        Fint(202, 1) = option;
        Freal(202, 2) = ks;
        clearEquation();
        Equation = 1;
        dischargeBoundary();
        EXPECT_NEAR(capSum(), 4000.0, 1e-9);
        double lowest = 1e9;
        for (int c : cells(1))
            if (Ccellb[c] == 0) lowest = std::fmin(lowest, Czcenter[c] - Ckdist[c]);
        // m per face is proportional to its weight.
        const std::vector<int> c = cells(1);
        // Walks down through Ccellb to the cell that has none below it; its centre less Ckdist is
        // the bed level of the column. With ks 0.05 a centre 0.25 m above that level weighs ln(30
        // * 0.25 / 0.05) = ln 150, about 5.01.
        auto weight = [&](int cell) {
            int bed = cell;
            while (Ccellb[bed]) bed = Ccellb[bed];
            const double zb = option == 2 ? Czcenter[bed] - Ckdist[bed] : lowest;
            return std::log(30 * (Czcenter[cell] - zb) / ks);
        };
        const int f0 = DischargeGroups[1].surflist[0];
        for (size_t q = 1; q < c.size(); ++q) {
            const int f = DischargeGroups[1].surflist[q];
            // Taken relative to the first face, the factor that scales the weights to the
            // discharge drops out; the sum checked above covers that factor.
            EXPECT_NEAR(Cap[c[q]] / Fareas[f] / (Cap[c[0]] / Fareas[f0]), weight(c[q]) / weight(c[0]), 1e-9);
        }
    }
}

TEST_F(DischargeBoundaryTest, LogarithmicProfileLogAndGroupWithoutBedCell) {
    build(3000.0);
    Fint(202, 1) = 1;
    Freal(202, 2) = 0.01;
    Fletter(1) = 'R';
    Iter = 1;
    Equation = 2;
    dischargeBoundary();
    EXPECT_NE(log().find("Boundary condition, logarithmic inflow. uplus = "), std::string::npos);
    EXPECT_NE(log().find("levbed = 0.000000, k = -1, Vel = "), std::string::npos);
    EXPECT_NE(log().find("source = 0.000000, Equation = 2\n"), std::string::npos) << log();

    // Only the upper cells listed: no bed level, uniform inflow instead, said once.
    DischargeGroups[1].firstlevel = 2;
    // The face lists must be made anew after a change of the level range. Three upper faces of 0.5
    // m2 remain, so m = 3000 / 1.5 = 2000 and each gets the whole group's share of 1000.
    setDischargeAreas();
    for (int pass = 0; pass < 2; ++pass) {
        clearEquation();
        dischargeBoundary();
    }
    const double A = 0.5, m = 3000.0 / (3 * A);
    for (int c : cells(1)) EXPECT_DOUBLE_EQ(Cap[c], m * A);
    const std::string line =
        "Warning: discharge group 1 has no bed cell, uniform inflow used instead of the logarithmic profile\n";
    const size_t at = log().find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(log().find(line, at + 1), std::string::npos);
}

// Neither the depth-weighted profile nor the inflow file is doubled by F 202.
TEST_F(DischargeBoundaryTest, LogarithmicProfileOnlyInPlaceOfTheUniformOne) {
    build(3000.0);
    Fint(202, 1) = 1;
    Freal(202, 2) = 0.01;
    Fint(524) = 1;
    Equation = 1;
    dischargeBoundary();
    // Were both profiles added, the sum would be 6000.
    EXPECT_NEAR(capSum(), 3000.0, 1e-9);
}

TEST_F(DischargeBoundaryTest, RecirculationPairsGroupsOneAndTwo) {
    build(3000.0);
    Fint(174, 1) = 3;
    // An inflow cell takes the mean of its own value and that of the outflow cell at the same list
    // position: (1 + 3) / 2 = 2 for U, and (0 + 0.5) / 2 = 0.25 for k. The mass flux stays that of
    // group 1's discharge, 500 per face.
    for (int c : cells(1)) Cxvel[c] = 1.0;
    for (int c : cells(2)) Cxvel[c] = 3.0;
    for (int c : cells(2)) Ckinen[c] = 0.5;
    struct Case {
        int iter, equation;
        double cap, p;
    } cases[] = {
        {4, 1, 500.0, 2.0},
        {4, 5, 500.0, 0.25},
        {4, 2, 500.0, 0.0},
        {3, 1, 0.0, 0.0},      // neither recirculation nor, from iteration F 174 on, uniform
        {2, 1, 500.0, 1.0},    // uniform before
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.iter);
        Iter = k.iter;
        Equation = k.equation;
        clearEquation();
        dischargeBoundary();
        for (int c : cells(1)) {
            EXPECT_DOUBLE_EQ(Cap[c], k.cap);
            EXPECT_DOUBLE_EQ(Csource[c], k.cap * k.p);
        }
    }
    // Group 2 shorter: only the first positions are paired, said once.
    eastGroup(2, 3000.0, 2);
    setDischargeAreas();
    Iter = 4;
    Equation = 1;
    for (int pass = 0; pass < 2; ++pass) {
        clearEquation();
        dischargeBoundary();
    }
    EXPECT_EQ(marked(1), 4);
    EXPECT_EQ(marked(-2), 4);
    const std::string line =
        "Warning: discharge groups 1 and 2 list 6 and 4 faces, the recirculation pairs the first 4\n";
    const size_t at = log().find(line);
    ASSERT_NE(at, std::string::npos) << log();
    EXPECT_EQ(log().find(line, at + 1), std::string::npos);
}

TEST_F(DischargeBoundaryTest, CyclicProfileByFaceLevel) {
    // Has to stand before build(), since setDischargeAreas() fills surflevel only with this option
    // on.
    Fint(174, 1) = 1;  // face levels are filled
    build(3000.0);
    CyclicRead = 1;
    CyclicValue2[1] = 0.4;
    CyclicValue2[2] = 1.6;
    CyclicValue3[1] = 0.03;
    CyclicValue3[2] = 0.05;
    for (int equation : {1, 5}) {
        Equation = equation;
        clearEquation();
        dischargeBoundary();
        const DischargeGroup& d = DischargeGroups[1];
        for (int q = 0; q < d.surfno; ++q) {
            const int c = cells(1)[q], L = d.surflevel[q];
            EXPECT_DOUBLE_EQ(Cap[c], 500.0);
            // Only the velocity and k follow the level. The mass flux stays even over the faces,
            // 500 each, so the discharge does not depend on the values read.
            EXPECT_DOUBLE_EQ(Csource[c], 500.0 * (equation == 1 ? CyclicValue2[L] : CyclicValue3[L]));
        }
        EXPECT_EQ(marked(-2), 6);
    }
}

TEST_F(DischargeBoundaryTest, CyclicProfileGatheredFromTheOutflow) {
    Fint(174, 1) = -1;
    build(3000.0);
    // Values made from the cell number differ in every cell, so a mean over the wrong cells or the
    // wrong level would show.
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = c;
        Ckinen[c] = 0.1 * c;
        Cepsilon[c] = 0.01 * c;
    }
    Equation = 1;
    Iter = 100;
    // The profile is gathered only once the residuals are small. At 0.5 the run counts as not
    // converged and the recirculation still supplies the whole 3000; at 0.001 the gathering takes
    // place.
    for (int e = 1; e <= 6; ++e) MaxResidual[e] = 0.5;
    dischargeBoundary();  // not converged: recirculation
    EXPECT_EQ(CyclicProfileReady, 0);
    EXPECT_DOUBLE_EQ(capSum(), 3000.0);

    for (int e = 1; e <= 6; ++e) MaxResidual[e] = 0.001;
    clearEquation();
    dischargeBoundary();
    EXPECT_EQ(CyclicPasses, 1);
    EXPECT_EQ(CyclicProfileReady, 1);
    double bed = 0, top = 0;
    // Adds each outflow cell's number to the sum of its layer. Divided by the three columns, these
    // are the means expected as the profile's values at levels 1 and 2.
    for (int c : cells(2)) (Ccellb[c] == 0 ? bed : top) += c;
    bed /= 3;
    top /= 3;
    EXPECT_DOUBLE_EQ(CyclicValue2[1], bed);
    EXPECT_DOUBLE_EQ(CyclicValue2[2], top);
    EXPECT_DOUBLE_EQ(CyclicValue3[2], 0.1 * top);
    EXPECT_DOUBLE_EQ(CyclicValue4[1], 0.01 * bed);
    char line[100];
    std::snprintf(line, sizeof line, "U, K, E (1) = %lf %lf %lf\n", bed, 0.1 * bed, 0.01 * bed);
    EXPECT_NE(log().find(std::string("Cyclic values, stimet = 0.000000\n") + line), std::string::npos) << log();
    // Level 4 does not exist in this grid of two layers, so its values are logged as zeros.
    EXPECT_NE(log().find("U, K, E (4) = 0.000000 0.000000 0.000000\n"), std::string::npos);
    // Afterwards neither the recirculation nor the uniform profile acts.
    EXPECT_EQ(capSum(), 0.0);
    clearEquation();
    dischargeBoundary();
    EXPECT_EQ(CyclicPasses, 1);
    EXPECT_EQ(capSum(), 0.0);
}

// The point counter of the inflow file grows at every top cell, so a list
// starting with a top cell gives its first column the table's row 2.
TEST_F(DischargeBoundaryTest, InflowFileRowsAndLevels) {
    InflowFileRows = 2;
    InflowFileCols = 3;
    build(3000.0);
    // The second index is the cell's level plus 1, so the top cell at level 2 reads column 3. With
    // m = 1000 and a face of 0.5 m2, its U source has the size 0.7 * 1000 * 0.5 = 350.
    InflowU[2][3] = 0.7;  // row 2, top cell (level 2)
    InflowU[2][2] = 0.4;  // row 2, bed cell (level 1)
    InflowK[2][3] = 0.02;
    const std::vector<int> c = cells(1);  // column 1 top, bed, column 2 top, ...
    const int f0 = DischargeGroups[1].surflist[0], f1 = DischargeGroups[1].surflist[1];
    const double m = 3000.0 / 3.0;
    struct Case {
        int equation, cols;
        double top, bed;
    } cases[] = {
        {1, 3, 0.7 * m * Fax[f0], 0.4 * m * Fax[f1]},
        {5, 3, 0.02 * m * Fareas[f0], 0.0},
        {1, 2, 0.0, 0.4 * m * Fax[f1]},  // level 2 + 1 beyond the file's verticals
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.equation);
        InflowFileCols = k.cols;
        Equation = k.equation;
        clearEquation();
        dischargeBoundary();
        EXPECT_DOUBLE_EQ(Csource[c[0]], k.top);
        EXPECT_DOUBLE_EQ(Csource[c[1]], k.bed);
        // The Cap stays even where the file has no value for the level; only the source is 0
        // there. Columns after the table's last row get no inflow at all, so the group brings in
        // less than its discharge here.
        EXPECT_DOUBLE_EQ(Cap[c[0]], m * 0.5);
        EXPECT_DOUBLE_EQ(Cap[c[1]], m * 0.5);
        for (size_t q = 2; q < c.size(); ++q) {
            EXPECT_EQ(Cap[c[q]], 0.0) << "past the file's last point";
            EXPECT_EQ(Cgroup[c[q]], 0);
        }
        EXPECT_EQ(marked(-2), 6);
    }
}

TEST_F(DischargeBoundaryTest, F367AddsToTheBedCellsOfRowTwoThatExist) {
    build(3000.0);
    Freal(367) = 2.5;
    Equation = 3;
    dischargeBoundary();
    for (int ix = 0; ix < 3; ++ix)
        for (int iy = 0; iy < 3; ++iy) {
            // The first cells across the flume, iy = 0, are row two of the grid, and only their
            // bed cells get the 2.5. The inflow adds nothing to the W equation, so the other cells
            // must stay at 0.
            const int c = boxCell(spec, ix, iy, 0);
            EXPECT_DOUBLE_EQ(Csource[c], iy == 0 ? 2.5 : 0.0) << ix << " " << iy;
        }
    Equation = 1;
    clearEquation();
    dischargeBoundary();
    // The cell at ix = 1 does not touch the inflow side, so any source found in it would come from
    // F 367, which must not act in the U equation.
    EXPECT_NEAR(Csource[boxCell(spec, 1, 0, 0)], 0.0, 1e-12);
}

TEST_F(DischargeBoundaryTest, CoarseLevelsActOnTheContainingCells) {
    Fint(152) = 2;
    build(3000.0);
    // Every column is one coarse cell on level 2; level 3 holds one cell.
    const int columns = 9;
    // The cells of a column are numbered one after another, so (c - 1) / nz is the column: cells 1
    // and 2 go to 19, cells 3 and 4 to 20. The nine columns then all lead to cell 28 on level 3.
    for (int c = 1; c <= NoCells; ++c) F152list[c][0] = NoCells + 1 + (c - 1) / spec.nz;
    for (int k = 1; k <= columns; ++k) F152list[NoCells + k][0] = NoCells + columns + 1;
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        CurrentLevel = level;
        // Covers the coarse cells beyond NoCells, which clearEquation() leaves alone, and the
        // marks of the level before.
        for (int c = 1; c <= NoCells + columns + 1; ++c) Cap[c] = Csource[c] = Cgroup[c] = 0;
        Equation = 1;
        dischargeBoundary();
        double sum = 0;
        for (int c = 1; c <= NoCells + columns + 1; ++c) sum += Cap[c];
        EXPECT_DOUBLE_EQ(sum, 3000.0);
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cap[c], 0.0);
        if (level == 2) {
            // The column's two faces add up in its coarse cell, 2 * 500. On level 3 all six land
            // in the same cell, which is also the outflow's.
            EXPECT_DOUBLE_EQ(Cap[NoCells + 1], 1000.0);
            EXPECT_DOUBLE_EQ(Csource[NoCells + 1], 1000.0 * 1.0);
            EXPECT_EQ(Cgroup[NoCells + 1], 1);
            EXPECT_EQ(Cgroup[NoCells + 7], -2);
        } else {
            EXPECT_EQ(Cgroup[NoCells + columns + 1], -2);  // group 2 marks last
        }
    }
}

TEST_F(DischargeSeriesTest, FastVariantFillsTheFiveRows) {
    build(3000.0);
    for (int k = 0; k < 5; ++k)
        for (int c = 0; c <= NoCells; ++c) FastCoeff[k][c] = Csourcem[k][c] = 0;
    const double A = 0.5;
    struct Case {
        bool series;
        double q;  // series discharge of group 1 in m3/s
        double m;
    } cases[] = {
        {false, 0, 3000.0 / 3.0},
        {true, 1.5, 1500.0 / 3.0},
        {true, -1.0, 3000.0 / 3.0},  // negative: the stored discharge
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.q);
        TimeiFlag = 0;
        if (k.series) series({0.0}, {k.q});
        // The fast variant adds to these rows too, so they are cleared between the cases.
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c <= NoCells; ++c) FastCoeff[r][c] = Csourcem[r][c] = 0;
        dischargeBoundaryFast();
        for (int c : cells(1)) {
            // The rows 0 to 4 are U, V, W, k and epsilon, filled in a single call without
            // Equation. The U source is the mass inflow m * A times the velocity 0.001 * m: with
            // 1.5 m3/s, m = 500, so 250 * 0.5 = 125.
            for (int r = 0; r < 5; ++r) EXPECT_DOUBLE_EQ(FastCoeff[r][c], k.m * A);
            EXPECT_DOUBLE_EQ(Csourcem[0][c], 0.001 * k.m * k.m * A);
            EXPECT_DOUBLE_EQ(Csourcem[1][c], 0.0);
            EXPECT_DOUBLE_EQ(Csourcem[2][c], 0.0);
            EXPECT_DOUBLE_EQ(Csourcem[3][c], 0.01 * k.m * A);
            EXPECT_DOUBLE_EQ(Csourcem[4][c], 0.002 * k.m * A);
            EXPECT_EQ(Cgroup[c], 1);
        }
        for (int c : cells(2)) {
            EXPECT_EQ(FastCoeff[0][c], 0.0);
            EXPECT_EQ(Cgroup[c], -2);
        }
    }
}

// A list length beyond the record (an edit in progress) and stale face
// numbers are read safely.
TEST_F(DischargeBoundaryTest, ListLengthIsClampedAndStaleFacesSkipped) {
    build(3000.0);
    DischargeGroup& d = DischargeGroups[1];
    // With the length set past the record, the loop runs over all its entries, so the ones after
    // the real faces are set to 0, which stands for no face. Entry 7 gets a number above
    // NoSurfaces. Both kinds must be skipped, leaving the sum at 3000.
    std::fill(d.surflist + d.surfno, d.surflist + MaxGroupFaces, 0);
    d.surflist[7] = NoSurfaces + 100;
    d.surfno = MaxGroupFaces + 10;
    Equation = 1;
    dischargeBoundary();
    EXPECT_DOUBLE_EQ(capSum(), 3000.0);
    // A negative length counts as an empty list, so the group brings in nothing although its
    // discharge is still 3000.
    d.surfno = -3;
    clearEquation();
    dischargeBoundary();
    EXPECT_EQ(capSum(), 0.0);
}

}  // namespace
