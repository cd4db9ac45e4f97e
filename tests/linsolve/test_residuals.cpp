// Residual measures, the per-cell residual arrays, the large-residual
// reports and the stops on a missing reference value.
#include "support/text_search.h"

#include "linsolve_fixture.h"

#include "core/linsolve/residuals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using Residuals = LinsolveTest;
using ResidualsDeathTest = LinsolveTest;

namespace {

// A chain of seven cells holding the Laplace solution c - 1, ends pinned.
void exactChain() {
    laplace(1, 7);
    // Each inner value is the mean of its two neighbours, so the residual is zero: at cell 3, 1 +
    // 3 - 2 * 2 = 0. The pinned values 0 and 6 are those of the same line.
    for (int c = 1; c <= 7; ++c) Cf[c] = c - 1.0;
    pin(1, 0.0);
    pin(7, 6.0);
}

// Indexed by equation number 1 to 6, with no range check. Slot 0 is a null placeholder so that the
// numbers need no shift, and the returned array is itself indexed by cell number.
double* residualArrayOf(int e) {
    double* arrays[] = {nullptr, Cres_u, Cres_v, Cres_w, Cpres_res, Cres_k, Cres_eps};
    return arrays[e];
}

// std::getline gives no extra element for a final newline, so "a\n" yields one line and "a\n\n"
// yields two, the second empty. The dump test counts on that.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST_F(Residuals, MomentumAndTurbulenceResidualsAddTheirNormalisedSum) {
    buildChain(7);
    // Equation 4 is left out because its measure sums the sources instead of the imbalance of the
    // field.
    for (int e : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(e);
        Equation = e;
        ResidualScale[e] = 4.0;
        exactChain();
        double* perCell = residualArrayOf(e);
        // 99 is a marker that no measure here produces, so a write to a pinned cell would show.
        perCell[1] = perCell[7] = 99.0;

        // A field that solves the equation adds nothing.
        MaxResidual[e] = 0.25;
        computeResidual(1, 7);
        // computeResidual adds to MaxResidual instead of replacing it. Starting from 0.25 shows
        // both that the old value survives and that the exact field contributes exactly zero.
        EXPECT_EQ(MaxResidual[e], 0.25);

        // Raising cell 4 by one: r = -2 there and +1 at cells 3 and 5.
        Cf[4] += 1.0;
        computeResidual(1, 7);
        // The sum of |r| is 1 + 2 + 1 = 4 over cells 3, 4 and 5, and the scale 4 turns it into
        // 1.0.
        EXPECT_DOUBLE_EQ(MaxResidual[e], 0.25 + 4.0 / 4.0);
        EXPECT_EQ(perCell[4], -1.0);  // r / Cap
        EXPECT_EQ(perCell[3], 0.5);
        EXPECT_EQ(perCell[5], 0.5);
        EXPECT_EQ(perCell[2], 0.0);
        // Pinned cells keep what their array had.
        EXPECT_EQ(perCell[1], 99.0);
        EXPECT_EQ(perCell[7], 99.0);
        // The part form returns the normalised sum of its range, without the 0.25 already gathered
        // in MaxResidual.
        EXPECT_DOUBLE_EQ(computeResidualPart(1, 7), 1.0);
    }
}

// Relaxing and measuring in one pass gives the bits of relaxing first and
// measuring after, for both relaxation forms, with and without a pin limit,
// on the plain measure and on the per-cell-array form (F 153 1).
TEST_F(Residuals, RelaxingAndMeasuringInOnePassKeepsTheBits) {
    buildChain(9);
    struct Case {
        const char* name;
        int equation, f153;
        bool divide;
        // Cells whose Cap is not below this limit are left unrelaxed. At 1e20 that holds for cell
        // 5 with its 2e20, while 1e300 lets the same cell be relaxed.
        double pinned;
    };
    const Case cases[] = {
        {"k, divided", 5, 0, true, 1e300},
        {"epsilon, divided, pinned at 1e20", 6, 0, true, 1e20},
        {"U, multiplied", 1, 0, false, 1e300},
        {"V, per-cell arrays", 2, 1, false, 1e300},
        {"epsilon, per-cell arrays, pinned", 6, 1, true, 1e20},
    };
    std::vector<double> phi(10);
    for (int c = 0; c <= 9; ++c) phi[c] = 0.1 * c * c - 0.3;
    // Rebuilds the whole equation, because relaxing changes Cap and Csource in place. Without a
    // fresh start the next form would relax an already relaxed equation.
    auto setUp = [&](int e) {
        Equation = e;
        ResidualScale[e] = 3.0;
        laplace(1, 9);
        for (int c = 1; c <= 9; ++c) {
            Cf[c] = std::sin(1.7 * c);
            Csource[c] = 0.01 * c;
            Cap[c] *= 1.0 + 0.1 * c;
        }
        // Both pins come after the loop that scales Cap, so their coefficients are not scaled with
        // the others.
        pin(1, 0.5);
        Cap[5] = 2e20;  // pinned by a wall law: kept under a pin limit
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Fint(153) = k.f153;
        // Dividing by 0.7 and multiplying by 1 / 0.7 can round differently. The separate passes
        // must therefore use the same form as the combined one for the exact comparisons to hold.
        const double alpha = 0.7, factor = k.divide ? 0.7 : 1.0 / 0.7;
        setUp(k.equation);
        for (int c = 1; c <= 9; ++c) {
            if (!(Cap[c] < k.pinned)) continue;
            Cap[c] = k.divide ? Cap[c] / factor : Cap[c] * factor;
            // Uses Cap after its relaxation, so the order of these two lines matters. With Cap = 2
            // and the divided form, Cap becomes 2.857 and the source gains 0.3 * phi * 2.857.
            Csource[c] += (1.0 - alpha) * phi[c] * Cap[c];
        }
        double* const perCell = residualArrayOf(k.equation);
        // -7 marks entries that the measure does not write, so the comparison also covers which
        // cells are skipped.
        for (int c = 0; c <= 9; ++c) perCell[c] = -7.0;
        const double expected = computeResidualPart(1, 9);
        // Ten entries are copied from index 0, so the copies keep the cell numbers as their index.
        const std::vector<double> cap(Cap, Cap + 10), source(Csource, Csource + 10), kept(perCell, perCell + 10);
        // Puts the marker back. Otherwise results of the first pass would remain and hide a value
        // that the combined pass failed to write.
        for (int c = 0; c <= 9; ++c) perCell[c] = -7.0;

        setUp(k.equation);
        const CellRelaxation relaxation{alpha, factor, k.divide, phi.data(), k.pinned};
        // EXPECT_EQ on doubles is meant here: the requirement is the same bits, not a close value,
        // so the combined pass has to keep the order of its operations.
        EXPECT_EQ(relaxAndResidualPart(1, 9, relaxation), expected);
        for (int c = 1; c <= 9; ++c) {
            EXPECT_EQ(Cap[c], cap[c]) << c;
            EXPECT_EQ(Csource[c], source[c]) << c;
            EXPECT_EQ(perCell[c], kept[c]) << c;
        }
        setUp(k.equation);
        MaxResidual[k.equation] = 0.5;
        relaxAndComputeResidual(1, 9, relaxation);
        // This form adds to MaxResidual as computeResidual does, hence the starting 0.5 in the
        // expected sum.
        EXPECT_EQ(MaxResidual[k.equation], 0.5 + expected);
    }
}

TEST_F(Residuals, PinnedCellsAddNothing) {
    buildChain(5);
    Equation = 2;
    ResidualScale[2] = 1.0;
    for (int f153 : {1, 0}) {
        Fint(153) = f153;
        laplace(1, 5);
        for (int c = 1; c <= 5; ++c) {
            pin(c, c);
            // The field is far from the pinned values c, so a pinned cell that was measured after
            // all would add a very large amount.
            Cf[c] = 100.0 * c;
        }
        MaxResidual[2] = 0.0;
        computeResidual(1, 5);
        EXPECT_EQ(MaxResidual[2], 0.0) << f153;
    }
    // Checked after both modes, since a pinned cell must not be reported as a large residual
    // either.
    EXPECT_EQ(log().find("Large residual"), std::string::npos);
}

TEST_F(Residuals, PressureCorrectionSumsTheSources) {
    buildChain(4);
    Equation = 4;
    ResidualScale[4] = 2.0;
    NetGroupDischarge = 1.5;
    // The leading 0 fills index 0, as cells are numbered from 1.
    const double sources[] = {0, 1.0, -2.0, 3.0, -0.5};
    for (int c = 1; c <= 4; ++c) {
        Csource[c] = sources[c];
        Cap[c] = 1.0;
    }
    Cap[2] = 1e30;  // pinned cells count in the continuity sum
    MaxResidual[4] = 0.0;
    computeResidual(1, 4);
    // The absolute sources add up to 1 + 2 + 3 + 0.5 = 6.5. The net group discharge 1.5 is taken
    // off before dividing by the scale 2, which gives 2.5.
    EXPECT_DOUBLE_EQ(MaxResidual[4], (6.5 - 1.5) / 2.0);
    // The per-cell array holds the source with its sign, although the sum uses its size.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(Cpres_res[c], sources[c]) << c;
    // The chunk form returns the plain sum.
    EXPECT_DOUBLE_EQ(computeResidualPart(1, 2) + computeResidualPart(3, 4), 6.5 / 2.0);
    // The part form leaves MaxResidual alone and does not subtract the net discharge: its two
    // chunks return 1.5 and 1.75. Subtracting it in each chunk would count it once per chunk.
    EXPECT_DOUBLE_EQ(MaxResidual[4], 2.5);
}

TEST_F(Residuals, LargeResidualReports) {
    buildChain(5);
    struct Case {
        const char* name;
        int f153, equation;
        // f38 goes into Freal(38), the reporting limit. The rows show that 1e12 does not silence a
        // momentum residual of 20000 but does silence the same value for the pressure correction,
        // and that with 0 a residual of 0.02 is reported and 0.005 is not.
        double f38, residual;
        bool reported;
    };
    const Case cases[] = {
        {"limit above 20000, above 10000 is reported", 0, 1, 1e12, 20000, true},
        {"limit above 20000, 5000 is not", 0, 1, 1e12, 5000, false},
        {"limit 0.01 reports small residuals", 0, 5, 0, 0.02, true},
        {"limit 0.01 keeps smaller ones", 0, 5, 0, 0.005, false},
        {"per-cell arrays kept: never reported", 1, 1, 0, 20000, false},
        {"pressure correction above the limit", 0, 4, 0, 0.5, true},
        {"pressure correction below the limit", 0, 4, 1e12, 20000, false},
        {"pressure correction with per-cell arrays", 1, 4, 0, 0.5, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The log is a file that is appended to, so it is removed before each case to keep earlier
        // reports out of the count.
        std::remove("ravavu");
        Fint(153) = k.f153;
        Freal(38) = k.f38;
        Equation = k.equation;
        ResidualScale[k.equation] = 1.0;
        for (int c = 1; c <= 5; ++c) {
            clearCell(c);
            Cap[c] = 1.0;
            Cf[c] = 0.0;
        }
        // Only cell 3 is off: r = Csource there.
        Csource[3] = k.residual;
        Cf[3] = k.residual;
        // With Cf equal to the source x and Cap = 2, the balance is x - 2x, of size x. Residual,
        // source and field value thus agree, and the expected line carries the same number twice.
        Cap[3] = 2.0;
        computeResidual(1, 5);
        char line[128];
        std::snprintf(line, sizeof line, "Large residual for f(3,%d) : %lg, value: %lf\n", k.equation, k.residual,
                      k.residual);
        const std::string text = log();
        EXPECT_EQ(occurrences(text, "Large residual"), k.reported ? 1 : 0) << text;
        if (k.reported) {
            EXPECT_EQ(text, line);  // no dump without F 1 'E'
        }
    }
}

TEST_F(Residuals, DumpOfAReportedCellWithF1E) {
    Fint(137) = 0;
    // Set before build so that the arrays are there for the twelve-term case, even though the
    // cases below switch the scheme on and off.
    K6Scheme[1] = 1;  // second-neighbour arrays exist
    BoxGridShape s;
    s.nx1 = 5;
    s.ny = 5;
    s.nz = 5;
    build(s);
    Fletter(1) = 'E';
    Fint(153) = 0;
    Freal(38) = 0;
    const int c = boxCell(s, 2, 2, 2);
    struct Case {
        const char* name;
        int equation, k6;
        // A count of 0 means that just the prefix of the line is compared, not the number of
        // values after it.
        std::vector<std::pair<std::string, int>> lines;  // prefix and number of values
    };
    const std::vector<std::pair<std::string, int>> tail = {
        {"TurbDensFlag:", 0},       {"Eps-data central:", 10}, {"Eps-data west:", 10},
        {"Eps-data east:", 10},     {"Eps-data north:", 10},   {"Eps-data south:", 10}};
    // Appends the closing lines that the three reports share, so each case spells out just the
    // part that depends on equation and scheme.
    auto with = [&](std::vector<std::pair<std::string, int>> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The twelve-term scheme adds the "anbb" and "epsilon,nbb" lines. The pressure correction
    // prints five values where momentum prints seven, and has no pressure line.
    const Case cases[] = {
        {"momentum, six terms", 1, 0,
         with({{"Large residual", 0}, {"Source, ap, anb =", 8}, {"Vol, Ckdist, areas:", 6}, {"InvAp:", 7},
               {"Fluxes:", 6}, {"X-velocities:", 7}, {"Y-velocities:", 7}, {"Z-velocities:", 7}, {"kinen:", 7},
               {"epsilon:", 7}, {"gamma:", 7}, {"Pressure:", 7}})},
        {"momentum, twelve terms", 1, 1,
         with({{"Large residual", 0}, {"Source, ap, anb =", 8}, {"anbb =", 6}, {"Vol, Ckdist, areas:", 6},
               {"InvAp:", 7}, {"Fluxes:", 6}, {"X-velocities:", 7}, {"Y-velocities:", 7}, {"Z-velocities:", 7},
               {"kinen:", 7}, {"epsilon:", 7}, {"epsilon,nbb:", 6}, {"gamma:", 7}, {"Pressure:", 7}})},
        {"pressure correction", 4, 0,
         with({{"Large residual", 0}, {"Source, ap, anb =", 8}, {"Vol, Ckdist, areas:", 6}, {"InvAp:", 5},
               {"Fluxes:", 6}, {"X-velocities:", 5}, {"Y-velocities:", 5}, {"Z-velocities:", 5}, {"kinen:", 5},
               {"epsilon:", 5}, {"gamma:", 5}})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::remove("ravavu");
        Equation = k.equation;
        K6Scheme[1] = k.k6;
        ResidualScale[k.equation] = 1.0;
        // Clearing every cell leaves c as the one cell with a residual, so exactly one report is
        // written.
        for (int i = 1; i <= NoCells; ++i) {
            clearCell(i);
            Cap[i] = 1.0;
            Cf[i] = 0.0;
        }
        Csource[c] = 123.0;
        Cap[c] = 3.0;
        // A nonzero velocity in the west neighbour pins down the order of the values: the cell
        // itself comes first and its west neighbour second.
        Cxvel[Ccellw[c]] = 0.25;
        computeResidual(1, NoCells);
        const std::string text = log();
        const std::vector<std::string> got = lines(text);
        ASSERT_EQ(got.size(), k.lines.size() + 1) << text;  // the report ends with an empty line
        for (std::size_t i = 0; i < k.lines.size(); ++i) {
            // rfind with position 0 matches at the start of the line and nowhere else, so it is a
            // prefix test.
            EXPECT_EQ(got[i].rfind(k.lines[i].first, 0), 0u) << got[i];
            if (k.lines[i].second == 0) continue;
            // Cuts off the prefix first, because words and numbers within it would otherwise be
            // counted as values.
            std::istringstream values(got[i].substr(got[i].find(k.lines[i].first) + k.lines[i].first.size()));
            int count = 0;
            for (std::string v; values >> v;) ++count;
            EXPECT_EQ(count, k.lines[i].second) << got[i];
        }
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
        EXPECT_NE(text.find("Source, ap, anb = 123 3 0 0 0 0 0 0\n"), std::string::npos);
        // The line searched for has seven values, and the pressure correction report has five.
        if (k.equation != 4) {
            EXPECT_NE(text.find("X-velocities: 0 0.25 0 0 0 0 0\n"), std::string::npos);
        }
    }
}

TEST_F(Residuals, SideListsCountOnlyWithoutPerCellArrays) {
    Fint(137) = 1;
    BoxGridShape s;
    s.nx1 = 6;
    s.ny = 6;
    s.nz = 3;
    build(s);
    Equation = 1;
    ResidualScale[1] = 1.0;
    const int c = boxCell(s, 2, 2, 1);
    // Each cell holds its own number, so the measured sum tells which neighbours were read.
    for (int i = 1; i <= NoCells; ++i) Cf[i] = i;
    clearCell(c);
    Cap[c] = 1.0;
    Cf[c] = 0.0;
    CnoEast[c] = 2;
    // Just the first neighbour is given. The second list entry belongs to the next cell number,
    // 101, so the grid must have at least that many cells.
    CnbEast[c][0] = 100;
    CaEast[c][0] = 1.0;
    CaEast[c][1] = 2.0;
    for (int f153 : {1, 0}) {
        Fint(153) = f153;
        MaxResidual[1] = 0.0;
        computeResidual(c, c);
        // With Cf[c] = 0 the list terms alone remain: 1 * 100 + 2 * 101 = 302. With F 153 set to 1
        // the side lists are ignored and the result is 0.
        EXPECT_EQ(MaxResidual[1], f153 == 1 ? 0.0 : 100.0 + 2 * 101.0) << f153;
    }
    // The list form reports nothing even above every limit.
    EXPECT_EQ(log().find("Large residual"), std::string::npos);
}

TEST_F(Residuals, FastResidualsMeasureTheJacobiChanges) {
    Fint(170) = 1;
    buildChain(4);
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 2.0;
    Equation = 1;
    laplace(1, 4);
    for (int l = 0; l < 5; ++l)
        for (int c = 1; c <= 4; ++c) {
            FastSolverWork[l][c] = 0.0;
            Csourcem[l][c] = 0.0;
            // The fast solver data hold the inverse of the main coefficient, so a change is a
            // product instead of a division.
            FastCoeff[l][c] = 1.0 / Cap[c];
        }
    // Field l: cell 2 would change by (l + 1) / Cap = (l + 1) / 2.
    for (int l = 0; l < 5; ++l) Csourcem[l][2] = l + 1.0;
    // A cell with a tiny inverse coefficient (pinned) is left out.
    Csourcem[0][3] = 1e20;
    // If this cell were counted, its change of 1e20 * 1e-20 = 1 would add 0.5 to the first
    // residual, which is expected to be 0.25.
    FastCoeff[0][3] = 1e-20;
    MaxResidual[4] = 7.0;
    computeResidualsFast();
    // Maps field numbers 0 to 4 to equation numbers. Equation 4 has no field here, so its 7.0 must
    // survive.
    const int equations[] = {1, 2, 3, 5, 6};
    double* perCell[] = {Cres_u, Cres_v, Cres_w, Cres_k, Cres_eps};
    for (int l = 0; l < 5; ++l) {
        SCOPED_TRACE(l);
        // The change (l + 1) / 2 is divided by the scale 2: field 2 gives 1.5 and then 0.75.
        EXPECT_DOUBLE_EQ(MaxResidual[equations[l]], (l + 1.0) / 2.0 / 2.0);
        EXPECT_DOUBLE_EQ(perCell[l][2], (l + 1.0) / 2.0);
        EXPECT_EQ(FastSolverWork[l][2], 0.0);  // the fields stay
    }
    EXPECT_EQ(MaxResidual[4], 7.0);
}

TEST_F(ResidualsDeathTest, MissingReferenceValueEndsTheRun) {
    buildChain(3);
    Equation = 2;
    // A small nonzero value, which shows that the check uses a threshold and does not compare with
    // zero.
    ResidualScale[2] = 5e-11;
    // The statement runs in a child process. The message can still be read afterwards because it
    // goes to the log file, and the empty pattern accepts whatever is on stderr.
    EXPECT_EXIT(computeResidual(1, 3), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error, residual not set for Equation no. 2\n"
                         "This error often occur when inflow discharges are not set.\n"),
              std::string::npos);
}

TEST_F(ResidualsDeathTest, MissingReferenceValueInParallelChunksIsReportedOnce) {
    buildChain(8);
    Equation = 4;
    ResidualScale[4] = 0.0;
    auto failTogether = [] {
        omp_set_num_threads(4);
#pragma omp parallel
        {
            // Four threads take cells 1-2, 3-4, 5-6 and 7-8, and each of them meets the missing
            // value. The thread count is set inside the lambda, so it applies in the child
            // process.
            const int t = omp_get_thread_num();
            computeResidualPart(1 + 2 * t, 2 + 2 * t);
        }
    };
    std::remove("ravavu");
    EXPECT_EXIT(failTogether(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    const std::string message =
        "Error residual not set for equation 4\n"
        "This error often occurs when the inflow discharge is not set\n"
        "The discharge can be set in the DischargeEditor or on the F 237 data set in the control file\n"
        "Default discharge groups can be set on the F 314 data set in the control file\n";
    // Comparing the whole log, instead of searching in it, is what proves that the message was
    // written once.
    EXPECT_EQ(log(), message);
}

TEST_F(ResidualsDeathTest, FastResidualsNameTheFirstMissingReferenceValue) {
    Fint(170) = 1;
    buildChain(3);
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
    ResidualScale[3] = 0.0;
    ResidualScale[4] = 0.0;  // tested too, although not used
    std::remove("ravavu");
    EXPECT_EXIT(computeResidualsFast(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    // Equations 3 and 4 both lack a value, and the lower number is the one named. Giving 3 a value
    // below makes 4 the first one.
    EXPECT_EQ(log(), "Error, residual not set for equation no. 3\n");

    ResidualScale[3] = 1.0;
    std::remove("ravavu");
    EXPECT_EXIT(computeResidualsFast(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_EQ(log(), "Error, residual not set for equation no. 4\n");
}

TEST_F(ResidualsDeathTest, UnwritableLogDuringAReportEndsWithMinusThree) {
    buildChain(3);
    Equation = 1;
    ResidualScale[1] = 1.0;
    Fint(153) = 0;
    Freal(38) = 0;
    Cap[2] = 1.0;
    // The source 50 is well above the limit used with Freal(38) = 0, so the measure has to write a
    // report and therefore open the log.
    Csource[2] = 50.0;
    std::remove("ravavu");
    ASSERT_EQ(mkdir("ravavu", 0755), 0);  // a folder cannot be opened for appending
    EXPECT_EXIT(computeResidual(1, 3), ::testing::ExitedWithCode(exitStatus(-3)), "");
    // A missing reference value normally ends with -1. When its message cannot be written, the log
    // failure decides and the code is -3.
    EXPECT_EXIT(
        {
            ResidualScale[1] = 0.0;
            computeResidual(1, 3);
        },
        ::testing::ExitedWithCode(exitStatus(-3)), "");
    // Removes the folder again, since later tests need this name for the log file.
    rmdir("ravavu");
}

namespace {

// Places kept for the length of a test, as a flow driver keeps them in its
// last outer iteration.
struct KeptPlaces {
    // Clears before switching on, so places from earlier tests cannot appear. The destructor
    // switches off before clearing, and it also runs when an ASSERT leaves the test early. Places
    // must be read while the object lives.
    KeptPlaces() {
        clearResidualPlaces();
        keepResidualPlaces(true);
    }
    ~KeptPlaces() {
        keepResidualPlaces(false);
        clearResidualPlaces();
    }
};

}  // namespace

// Every form records the cell of the largest |r| of the equation while places
// are kept: ranges measured apart merge into one, and an outer iteration of
// its own starts afresh (the not-converged end line names that cell).
TEST_F(Residuals, TheCellOfTheLargestResidualIsKeptPerEquationAndIteration) {
    buildChain(7);
    KeptPlaces kept;
    struct Case {
        const char* name;
        int equation;
        bool relaxed;
        bool split;  // measured as two ranges
    };
    const Case cases[] = {{"k whole", 5, false, false},
                          {"epsilon in two ranges", 6, false, true},
                          {"epsilon relaxed in two ranges", 6, true, true},
                          {"velocity relaxed", 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearResidualPlaces();
        Equation = c.equation;
        ResidualScale[c.equation] = 1.0;
        exactChain();
        Iter = 40;
        // Cell 6 off by one: r = -2 there, +1 at cells 5 and 7 (7 pinned).
        Cf[6] += 1.0;
        auto measure = [&] {
            // A relaxation that changes nothing: Cap is divided by 1 and the source gains (1 - 1)
            // * phi * Cap = 0. The relaxed forms must therefore find the same cell as the plain
            // ones.
            const CellRelaxation none{1.0, 1.0, true, Cf, 1e15};
            if (c.split) {
                if (c.relaxed) {
                    // The range with the largest residual is measured first, so the smaller one
                    // measured afterwards must not replace its place.
                    relaxAndResidualPart(4, 7, none);
                    relaxAndResidualPart(1, 3, none);
                } else {
                    computeResidualPart(4, 7);
                    computeResidualPart(1, 3);
                }
            } else if (c.relaxed) {
                relaxAndResidualPart(1, 7, none);
            } else {
                computeResidualPart(1, 7);
            }
        };
        measure();
        ResidualPlace p = largestResidualPlace(c.equation);
        EXPECT_EQ(p.cell, 6);
        EXPECT_DOUBLE_EQ(p.value, 2.0);
        EXPECT_EQ(p.iteration, 40);
        // Cell 0 stands for no place, as real cells start at 1.
        EXPECT_EQ(largestResidualPlace(c.equation == 5 ? 6 : 5).cell, 0) << "other equations untouched";

        // Later in the same iteration a smaller residual elsewhere leaves it.
        Cf[6] -= 1.0;
        // Off by 0.25 at cell 2 gives |r| = 2 * 0.25 = 0.5, below the 2 already kept for iteration
        // 40 but the largest for iteration 41.
        Cf[2] += 0.25;
        measure();
        EXPECT_EQ(largestResidualPlace(c.equation).cell, 6);
        // The next iteration takes its own.
        Iter = 41;
        measure();
        p = largestResidualPlace(c.equation);
        EXPECT_EQ(p.cell, 2);
        EXPECT_DOUBLE_EQ(p.value, 0.5);
    }
    // Iter is global, so it is put back for the tests that follow.
    Iter = 0;
}

// Places are noted only while kept, and keeping them leaves every form's
// measure, per-cell array and relaxed equation as they are without them.
TEST_F(Residuals, PlacesAreNotedOnlyWhileKeptAndLeaveTheMeasureAsItIs) {
    buildChain(9);
    struct Case {
        const char* name;
        int equation, f153;
        bool relaxed;
        int cell;  // of the largest |r|
    };
    const Case cases[] = {
        {"k", 5, 0, false, 6},
        {"epsilon relaxed, pinned at 1e20", 6, 0, true, 6},
        {"pressure correction, |Csource| of every cell", 4, 0, false, 3},
        {"U, per-cell arrays", 1, 1, false, 6},
        {"V relaxed, per-cell arrays", 2, 1, true, 6},
        {"pressure correction, per-cell arrays", 4, 1, false, 3},
    };
    std::vector<double> phi(10);
    for (int c = 0; c <= 9; ++c) phi[c] = 0.05 * c;
    auto setUp = [&](const Case& k) {
        Fint(153) = k.f153;
        Equation = k.equation;
        ResidualScale[k.equation] = 2.0;
        laplace(1, 9);
        for (int c = 1; c <= 9; ++c) Cf[c] = 0.1 * c;
        // The linear field balances inside the chain, so this step is the source of the largest
        // residual. In the relaxed cases Cap goes from 2 to 2.5 and r at cell 6 from -2 to 1.2 +
        // 0.15 - 4 = -2.65, which keeps cell 6 the largest.
        Cf[6] += 1.0;  // |r| 2 at cell 6, 1 beside it
        if (k.equation == 4) {
            // Its measure sums |Csource| over every cell.
            for (int c = 1; c <= 9; ++c) Csource[c] = 0.1 * std::cos(c);
            // The other sources are at most 0.1 in size, so -0.75 stands out by its size despite
            // its sign.
            Csource[3] = -0.75;
        } else {
            pin(1, 0.1);
        }
        Cap[8] = 2e20;  // pinned by a wall law: kept under a pin limit
    };
    auto measure = [&](const Case& k) {
        const CellRelaxation relaxation{0.8, 0.8, true, phi.data(), 1e20};
        return k.relaxed ? relaxAndResidualPart(1, 9, relaxation) : computeResidualPart(1, 9);
    };
    Iter = 12;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        clearResidualPlaces();
        setUp(k);
        // The reference run below is meaningless if places are already being kept, so the test
        // stops here in that case.
        ASSERT_FALSE(placesKept());
        const double plain = measure(k);
        const std::vector<double> cap(Cap, Cap + 10), source(Csource, Csource + 10);
        double* const perCell = residualArrayOf(k.equation);
        const std::vector<double> cells(perCell, perCell + 10);
        EXPECT_EQ(largestResidualPlace(k.equation).cell, 0) << "nothing noted while not kept";

        // Starts from the unrelaxed equation again, since the plain run may have changed Cap and
        // Csource.
        setUp(k);
        {
            // The inner block ends the keeping before the next case takes its plain reference.
            KeptPlaces kept;
            EXPECT_EQ(measure(k), plain);
            const ResidualPlace p = largestResidualPlace(k.equation);
            EXPECT_EQ(p.cell, k.cell);
            EXPECT_EQ(p.iteration, 12);
        }
        for (int c = 1; c <= 9; ++c) {
            EXPECT_EQ(Cap[c], cap[c]) << c;
            EXPECT_EQ(Csource[c], source[c]) << c;
            EXPECT_EQ(perCell[c], cells[c]) << c;
        }
    }
    Fint(153) = 0;
    Iter = 0;
}

// Ranges measured on several threads at once, as the assembly's chunks are,
// name the cell one thread measuring them in order names: the largest, and
// of equal ones the first. Each thread notes its own ranges without a lock.
TEST_F(Residuals, RangesOnThreadsNameTheCellOfOneThreadInOrder) {
    // 24 / 4 gives ranges of six cells: 1-6, 7-12, 13-18 and 19-24.
    constexpr int Threads = 4, Cells = 24, PerThread = Cells / Threads;
    buildChain(Cells);
    struct Case {
        const char* name;
        double spikeLow, spikeHigh;  // at cells 8 and 20, in the second and fourth range
        int cell;
    };
    const Case cases[] = {
        {"larger in the fourth range", 1.0, 1.5, 20},
        {"larger in the second range", 1.5, 1.0, 8},
        {"equal: the first", 1.0, 1.0, 8},
    };
    Equation = 6;
    ResidualScale[6] = 1.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        laplace(1, Cells);
        for (int c = 1; c <= Cells; ++c) Cf[c] = 0.0;
        Cf[8] = k.spikeLow;
        Cf[20] = k.spikeHigh;
        KeptPlaces kept;
        // Repeated because threads may finish in a different order each time. A new Iter makes
        // every round start its own record instead of passing on the place found before.
        for (int it = 1; it <= 20; ++it) {
            Iter = it;
            omp_set_num_threads(Threads);
#pragma omp parallel
            {
                const int t = omp_get_thread_num(), team = omp_get_num_threads();
                // If the runtime grants fewer threads, the stride shares out the ranges: in a team
                // of two, thread 0 takes the first and third. Each range is still measured exactly
                // once.
                for (int r = t; r < Threads; r += team) computeResidualPart(1 + r * PerThread, (r + 1) * PerThread);
            }
            omp_set_num_threads(1);
            // Read after the parallel region, whose closing barrier ensures that each thread has
            // finished its notes.
            const ResidualPlace p = largestResidualPlace(6);
            EXPECT_EQ(p.cell, k.cell) << "iteration " << it;
            EXPECT_EQ(p.iteration, it);
            // A lone spike s leaves r = -2s in its cell and s beside it, so spikes of 1.0 and 1.5
            // give 3.0.
            EXPECT_DOUBLE_EQ(p.value, 2.0 * std::max(k.spikeLow, k.spikeHigh));
        }
    }
    Iter = 0;
}
