// The diagnostics after a divergence: the log report of the worst cell, the
// grid and state files of F 257, and the plan file with the diagnostic letters.
#include "results/results_fixture.h"

#include "core/flow/convergence_monitor.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f3.h"
#include "core/model/params_g.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_files.h"
#include "core/results/residual_diagnostics.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>

namespace {

// Calls residualDiagnostics() on a small grid with made-up residuals and checks what it leaves
// behind: log text, letter list, switches and files. SetUp puts known values in the globals the
// report prints and hooks an observer into the output writers, so planFileWritten() can look the
// plan file up among the recorded calls. The tests then vary the time step, the letters already
// present and the F switches before the call.
class ResidualDiagnosticsTest : public ResultsTest {
protected:
    void SetUp() override {
        ResultsTest::SetUp();
        build();
        setOutputWriterObserver(recordWriter);
        writerCalls().clear();
        std::fill(F329Switches, F329Switches + F329SwitchCount, 0);
        // Cleared so that the 91 checked after a run is known to come from the diagnostics.
        Fint(48) = 0;
        Iter = 7;
        // Six different values, 1.00e+03 to 6.00e+03, so a swapped order in the report would show.
        for (int e = 1; e <= 6; ++e) MaxResidual[e] = e * 1e3;
        Cont = 0.125;
        DefMax = 0.5;
        DefMaxCell = 3;
        Gint(24) = 0;
    }
    void TearDown() override {
        // The observer is global, so it is taken out before the base class cleans up and cannot
        // reach into the next test.
        setOutputWriterObserver(nullptr);
        ResultsTest::TearDown();
    }
    std::string letters() const {
        std::string s;
        for (int v = 0; v < Gint(24); ++v) s += ExportVariables[v].letter;
        return s;
    }
    bool planFileWritten() const {
        // rfind from position 0 matches at the start alone, so whatever the record holds after the
        // name does not matter.
        return std::any_of(writerCalls().begin(), writerCalls().end(),
                           [](const std::string& c) { return c.rfind("writeParaView2D", 0) == 0; });
    }
};

TEST_F(ResidualDiagnosticsTest, SteadyRunReportAndDefaultLetters) {
    Freal(17) = 0;
    Fint(153) = 0;
    residualDiagnostics();
    const std::string text = log();
    char cell[256];
    std::snprintf(cell, sizeof cell, "Cont: %14.8e, DefMax: %4.8e, U,V,W(%d): %14.8e %14.8e %14.8e\n", 0.125, 0.5, 3,
                  Cxvel[3], Cyvel[3], Czvel[3]);
    const std::string first = "Iter: 7, Resid: 1.00e+03 2.00e+03 3.00e+03 4.00e+03 5.00e+03 6.00e+03\n";
    // Joined into one text, so the cell line must follow the residual line directly.
    ASSERT_TRUE(contains(text, first + cell));
    char where[128];
    std::snprintf(where, sizeof where, "Largest residual is in cell b=%d, c=3, i=%d, j=%d\n", Cbedcell[3],
                  Bkooi[Cbedcell[3]], Bkooj[Cbedcell[3]]);
    EXPECT_TRUE(contains(text, std::string(where) +
                                   "Please look at the ParaView2.vtk file to find out where the problem is\n\n"
                                   "Debugging information: Cell height: "));
    EXPECT_FALSE(contains(text, "Time: "));
    EXPECT_FALSE(contains(text, "Water discharge"));
    char height[96];
    std::snprintf(height, sizeof height, "Debugging information: Cell height: %lf meters\n", 2 * Ckdist[3]);
    EXPECT_TRUE(contains(text, height));
    EXPECT_TRUE(contains(text, "Bed area components: "));
    // No grid or state file with F 257 0, but the plan file with the nine letters.
    EXPECT_FALSE(fileExists("unstruc.dbg"));
    EXPECT_FALSE(fileExists("alldata.0"));
    EXPECT_TRUE(planFileWritten());
    // With no letters of its own and F 153 at 0, the run gets the full default list, in this
    // order.
    EXPECT_EQ(letters(), "yvmpsuwiz");
    EXPECT_EQ(Fint(48), 91);
}

TEST_F(ResidualDiagnosticsTest, TransientRunStopsTheDischargeLinesAtTheFirstEmptyGroup) {
    Freal(17) = 2;
    stimet = 30;
    GroupDischarge[1] = 10;
    GroupDischarge[2] = 0;
    // Group 3 has a discharge, but the empty group 2 ends the list before it, so one line is
    // expected.
    GroupDischarge[3] = 5;
    residualDiagnostics();
    const std::string text = log();
    EXPECT_TRUE(contains(text, "\n\nTime: 30.000000 seconds\nWater discharge (l/s), group 1: 10.000000\n"
                               "Debugging information"));
    EXPECT_EQ(countOf(text, "Water discharge"), 1);
}

TEST_F(ResidualDiagnosticsTest, KeptLettersGainResidualsAndFilesOfF257) {
    Gint(24) = 2;
    // The letter is the last member of the record, after three integers.
    ExportVariables[0] = {0, 0, 0, 'u'};
    ExportVariables[1] = {0, 0, 0, 'v'};
    Fint(153) = 1;
    Fint(257) = 1;
    StatusText.set("Solution diverged  ");
    residualDiagnostics();
    // The two letters present are kept and, with F 153 at 1, R and K are added behind them.
    EXPECT_EQ(letters(), "uvRK");
    EXPECT_EQ(ExportVariables[2].level, 1);
    // The call raises the switch from 1 to 2.
    EXPECT_EQ(Fint(257), 2);
    EXPECT_TRUE(fileExists("unstruc.dbg"));
    EXPECT_TRUE(fileExists("alldata.0"));
    EXPECT_TRUE(planFileWritten());
    // The files written on the way must not replace the message about the divergence.
    EXPECT_EQ(StatusText.get(), "Solution diverged  ");
}

TEST_F(ResidualDiagnosticsTest, FullLetterListAndCellZero) {
    // At 295 letters the list takes no more: R and K, added in the test before, are left out and
    // the count stays.
    Gint(24) = 295;
    for (int v = 0; v < 295; ++v) ExportVariables[v] = {0, 0, 0, 'u'};
    Fint(153) = 1;
    DefMaxCell = 0;
    residualDiagnostics();
    EXPECT_EQ(Gint(24), 295);
    EXPECT_TRUE(contains(log(), "U,V,W(0): "));
}

TEST_F(ResidualDiagnosticsTest, LogThatCannotBeOpenedEndsTheRun) {
    // The log file has to go first, since mkdir fails on a name in use. A directory in its place
    // cannot be opened for writing.
    std::remove("ravavu");
    ::mkdir("ravavu", 0755);
    EXPECT_EXIT(residualDiagnostics(), ::testing::ExitedWithCode(exitStatus(-3)), "");
}

}  // namespace
