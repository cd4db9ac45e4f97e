// Combination checks after the first pass: stopping tests with their lines
// and exit codes (a refused combination ends as an input error, never with
// 0), warnings that let reading go on, and the N sum check.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/control_checks.h"
#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/case_params.h"

#include <cstdio>
#include <cstring>
#include <string>

using ::testing::ExitedWithCode;

namespace {
const std::string Grid = "G 1 10 5 11 1\n";

// Parameters are set directly so that each case shows one condition.
struct StopCase {
    const char* name;
    void (*setup)();
    void (*check)();
    int exitCode;
    const char* lastWords;
};

const StopCase StopCases[] = {
    {"F 493 5 without F 488", [] { Fint(493) = 5; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 493 5 is only used with F 488 > 0\n\n"},
    {"F 37 with fractions and no N data sets", [] { Fint(37) = 1; nfractions = 3; NDistribution[0][1] = 1; },
     checkControlFirstGroup, InputErrorExit,
     "For sediment computations (F 37) it is necessary to specify N data sets\n"
     "in the control file, or use a 'fracres' file with an 'O' in the F 2 data set\n"},
    {"F 168 with F 36 13", [] { Fint(168) = 1; Fint(36) = 13; }, checkControlFirstGroup, InputErrorExit,
     "The combination of values on the F 168 and F 36 data sets in the control file \n"
     "will not work. It is recommended to set the F 168 data set to zero when using \n"
     "your choise of F 36 data set.\n\n"},
    {"F 168 with F 36 19", [] { Fint(168) = 2; Fint(36) = 19; Fint(357) = 0; }, checkControlFirstGroup,
     InputErrorExit,
     "your choise of F 36 data set.\n\n"},
    {"F 296 with threads", [] { Fint(296) = 1; Fint(206) = 2; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 296 data set only works for F 206 0\n\n"},
    {"F 419 with threads", [] { Fint(419) = 1; Fint(206) = 2; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 419 data set only works with F 206 = 0 and F 328 = 0\n\n"},
    {"F 419 with F 328", [] { Fint(419) = 1; Fint(328) = 1; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 419 data set only works with F 206 = 0 and F 328 = 0\n\n"},
    {"F 104 with threads", [] { Fint(104) = 1; Fint(206) = 2; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 104 data set only works with F 206 = 0\n\n"},
    {"F 316 with threads", [] { Fint(316) = 1; Fint(206) = 2; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 316 only works with F 206 = 0\n\n"},
    {"F 373 without threads", [] { Fint(373) = 1; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 373 data set will only work with F 206 > 0 and F 328 = 0\n\n"},
    {"F 373 with F 328", [] { Fint(373) = 1; Fint(206) = 2; Fint(328) = 1; }, checkControlFirstGroup,
     InputErrorExit,
     "Error in control file: F 373 data set will only work with F 206 > 0 and F 328 = 0\n\n"},
    {"F 202 with F 174", [] { Fint(202) = 1; Fint(174) = -1; }, checkControlFirstGroup, InputErrorExit,
     "Error in control file: F 202 and (F 174 1st integer != 0) must not be used together\n\n"},
    {"F 37 without F 64", [] { Fint(37) = 1; Fint(64) = 0; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: When the F 37 data set is used, the F 64 data set must also be given\n"
     "Often F 64 11 is used in combination with F 37\n"},
    {"F 37 3 without F 255", [] { Fint(37) = 3; }, checkControlSecondGroup, InputErrorExit,
     "Error: Use F 255 5 data set with F 37 3\n"},
    {"F 202 with F 524", [] { Fint(202) = 1; Fint(524) = 1; }, checkControlSecondGroup, InputErrorExit,
     "Error: Both F 524 and F 202 are used in the control file. Only one can be used\n\n"},
    {"F 130 with the default F 64 11", [] { Fint(130, 1) = 3; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: the refined block of F 130 needs F 64 0 or F 64 30 (fixed horizontal levels); "
     "F 64 is 11\n\n"},
    {"F 130 with F 64 1", [] { Fint(130, 1) = 3; Fint(64) = 1; }, checkControlSecondGroup, InputErrorExit,
     "needs F 64 0 or F 64 30 (fixed horizontal levels); F 64 is 1\n\n"},
    {"F 130 with F 64 2", [] { Fint(130, 1) = 3; Fint(64) = 2; }, checkControlSecondGroup, InputErrorExit,
     "F 64 is 2\n\n"},
    {"F 64 39", [] { Fint(64) = 39; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 64 39 names no vertical grid algorithm, so the grid would get no cells. Use F 64 0 "
     "to 15, 30 to 33, 35 to 38 or 100 to 500\n\n"},
    {"F 130 with F 137", [] { Fint(130, 1) = 3; Fint(64) = 0; Fint(137) = 1; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: the refined block of F 130 does not work with F 137\n\n"},
    {"F 130 with F 488", [] { Fint(130, 1) = 3; Fint(64) = 0; Fint(488) = 1; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: the refined block of F 130 does not work with F 488\n\n"},
    // Surface methods that cannot give a steady run (no F 17, no F 37) a surface.
    {"F 36 20 in a steady run", [] { Fint(36) = 20; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 36 20 names no surface method of a steady run: the water surface would stay where "
     "koosurf puts it. Use F 36 0 with G 6 (the pressure rule), or 2, 3, 4, 7, 8, 9, 21 or 30\n\n"},
    {"F 36 5 in a steady run", [] { Fint(36) = 5; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 36 5 moves each column by its continuity defect over a time step (F 17), which a "
     "steady run does not have: the levels run away. Use F 36 0 with G 6 in a steady run, or F 36 5 with F 17\n\n"},
    {"F 36 6 in a steady run", [] { Fint(36) = 6; }, checkControlSecondGroup, InputErrorExit,
     "the run ends at its first surface update. Use F 36 0 with G 6 in a steady run, or F 36 6 with F 17\n\n"},
    {"F 36 11 in a steady run", [] { Fint(36) = 11; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 36 11 moves each column by the flow through its top cell over a time step (F 17), "
     "which a steady run does not have: the surface would stay where koosurf puts it. Use F 36 0 with G 6 in a "
     "steady run, or F 36 11 with F 17\n\n"},
    {"F 36 19 in a steady run", [] { Fint(36) = 19; }, checkControlSecondGroup, InputErrorExit,
     "the surface would stay where koosurf puts it. Use F 36 0 with G 6 in a steady run, or F 36 19 with F 17\n\n"},
    {"F 36 10 in a steady run", [] { Fint(36) = 10; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 36 10 lowers its reference level by the pressure of the reference cell at every "
     "surface update, and in a steady run nothing gives it back: the reference column dries. Use F 36 0 with G 6 in "
     "a steady run\n\n"},
    // The top-cell levels have no downstream level in a steady run: the flow
    // does not converge under them, and on grids of several layers diverges.
    {"F 36 1 in a steady run", [] { Fint(36) = 1; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 36 1 moves each column by the pressure head of its top cell, which a steady run leaves "
     "without a downstream level: the flow does not converge under it, and on grids of more than a few layers it "
     "diverges. Use F 36 0 with G 6 in a steady run, or F 36 1 with F 17, the downstream level of the time series "
     "and F 357 -1 1, F 179 0 0 and F 234 1\n\n"},
    {"F 36 1 with its settings and F 323 1 in a steady run",
     [] { Fint(36) = 1; Fint(323) = 1; Fint(357, 1) = -1; Fint(179, 1) = 0; Fint(234) = 1; }, checkControlSecondGroup,
     InputErrorExit, "Use F 36 0 with G 6 in a steady run, or F 36 1 with F 17, the downstream level of the time "
                     "series and F 357 -1 1, F 179 0 0 and F 234 1\n\n"},
    {"F 36 50 in a steady run, surface off", [] { Fint(36) = 50; Kint(2, 2) = 0; }, checkControlSecondGroup,
     InputErrorExit,
     "Error in control file: F 36 50 moves the surface by the water the top cells take in over a time step (F 17), "
     "and a steady run has none: the surface would stay where koosurf puts it. Use F 36 0 with G 6 in a steady run, "
     "or F 36 50 with F 17 and F 419 2\n\n"},
    // What the depth-averaged drivers do not do. F 413 2 and 3 act in the main
    // flow loop only: a run under F 68 1 or 3 went through as without them.
    {"F 413 2 with F 68 1", [] { Fint(413) = 2; Fint(68) = 1; }, checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 413 2 forces the discharge of the sections in the main flow loop (F 68 0), which the "
     "depth-averaged flow of F 68 1 does not run: the run would go on as without it. Use F 68 0 with F 413 2\n\n"},
    {"F 413 3 with F 68 3 and sediment", [] { Fint(413) = 3; Fint(68) = 3; Fint(37) = 2; }, checkControlSecondGroup,
     InputErrorExit,
     "which the depth-averaged flow of F 68 3 does not run: the run would go on as without it. Use F 68 0 with F 413 "
     "3, or F 413 1 (the sections' fluxes scaled to the discharge before the sediment of each step)\n\n"},
    // Letter U reads a grid without the layer these drivers need: a flow run
    // stopped at its first step, a sediment run at reading its result.
    {"letter U with F 68 3", [] { std::strcpy(RunLetters, " UWX"); Fint(68) = 3; }, checkControlSecondGroup,
     InputErrorExit,
     "Error in control file: letter U of F 2 reads the grid from 'unstruc', which holds no depth-averaged layer, and "
     "the flow of F 68 3 needs one (it is appended to a grid the run generates). Use letter Y in place of U under F 68 "
     "3, or F 68 0 with U\n\n"},
    {"letter U with F 68 1 and sediment", [] { std::strcpy(RunLetters, " UROSX"); Fint(68) = 1; Fint(37) = 2; },
     checkControlSecondGroup, InputErrorExit, "Use letter Y in place of U under F 68 1, or F 68 0 with U\n\n"},
    // The top-cell levels and the level change read what the layer's flow
    // does not give the top cells: a sediment run's surface would not follow.
    {"F 36 1 with F 68 1 and sediment", [] { Fint(36) = 1; Fint(68) = 1; Fint(37) = 2; Kint(2, 2) = 1; },
     checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 36 1 moves the water surface by the pressure head of the top cells, which the "
     "depth-averaged flow of F 68 1 does not give them (every cell of a column takes the pressure of its "
     "depth-averaged cell, and no pressure correction of the 3D cells runs): the surface of the sediment run would "
     "not follow its flow. Use F 36 0 with G 6 (or 2, 3, 4, 7, 8, 9, 21 or 30) under F 68 1, or F 68 0 with F 36 "
     "1\n\n"},
    {"F 36 13 with F 68 3 and sediment", [] { Fint(36) = 13; Fint(68) = 3; Fint(37) = 1; Kint(2, 2) = 1; },
     checkControlSecondGroup, InputErrorExit,
     "Error in control file: F 36 13 moves the water surface by the water through the top cells' faces, which the "
     "depth-averaged flow of F 68 3 does not give them (every cell of a column takes the pressure of its "
     "depth-averaged cell, and no pressure correction of the 3D cells runs): the surface of the sediment run would "
     "not follow its flow. Use F 36 0 with G 6 (or 2, 3, 4, 7, 8, 9, 21 or 30) under F 68 3, or F 68 0 with F 36 "
     "13\n\n"},
    {"F 36 50 with F 68 1 and sediment", [] { Fint(36) = 50; Fint(68) = 1; Fint(37) = 2; }, checkControlSecondGroup,
     InputErrorExit, "or F 68 0 with F 36 50\n\n"},
    {"N sum 0.8", [] { nfractions = 2; NCount = 2; NDistribution[0][1] = 0.5; NDistribution[0][2] = 0.3; },
     checkControlSecondGroup, InputErrorExit, "Error, N - data sets : Sum of fractions = 8.000000e-01\nNumber of N data sets read: 2\n\n"},
    {"N sum of no fractions", [] { nfractions = 0; }, checkControlSecondGroup, InputErrorExit,
     "Error, N - data sets : Sum of fractions = 0.000000e+00\nNumber of N data sets read: 0\n\n"},
};
}  // namespace

using ControlChecks = CaseFolderTest;

TEST_F(ControlChecks, StoppingTests) {
    for (const StopCase& c : StopCases) {
        resetCaseState();
        c.setup();
        EXPECT_EXIT(c.check(), ExitedWithCode(exitStatus(c.exitCode)), "") << c.name;
        EXPECT_TRUE(endsWith(log(), asLogEnd(c.lastWords))) << c.name << "\n--- log ---\n" << log();
    }
}

TEST_F(ControlChecks, PassingCombinations) {
    struct PassCase { const char* name; void (*setup)(); };
    const PassCase cases[] = {
        {"defaults", [] {}},
        {"F 104, F 296, F 316 without threads", [] { Fint(104) = 1; Fint(296) = 1; Fint(316) = 1; }},
        {"F 373 with threads", [] { Fint(373) = 1; Fint(206) = 4; }},
        // F 319 is not the tested value.
        {"F 319 with threads", [] { Fint(319) = 1; Fint(206) = 4; Fint(328) = 1; }},
        {"F 168 with F 357 -1", [] { Fint(168) = 1; Fint(36) = 15; Fint(357) = -1; Freal(17) = 1; }},
        {"F 168 with F 36 12", [] { Fint(168) = 1; Fint(36) = 12; Freal(17) = 1; }},
        {"F 37 with fracres", [] { Fint(37) = 1; nfractions = 3; NCount = -1; Fint(255) = 5; }},
        {"F 37 3 with F 255", [] { Fint(37) = 3; Fint(255) = 5; }},
        {"letter U under F 68 0", [] { std::strcpy(RunLetters, " UROSX"); Fint(37) = 2; }},
        {"letter Y under F 68 3", [] { std::strcpy(RunLetters, " YROSX"); Fint(68) = 3; Fint(37) = 2; }},
        {"N sum within 1e-4", [] { nfractions = 2; NDistribution[0][1] = 0.6; NDistribution[0][2] = 0.40005; }},
        {"F 202 with F 174 0", [] { Fint(202) = 1; }},
        {"F 130 with F 64 0", [] { Fint(130, 1) = 3; Fint(64) = 0; }},
        {"F 130 with F 64 30", [] { Fint(130, 1) = 3; Fint(64) = 30; }},
        {"F 64 1 without F 130", [] { Fint(64) = 1; }},
        {"F 64 0 with a rigid lid", [] { Fint(64) = 0; Gint(6, 1) = 1; Kint(2, 2) = 0; }},
        // The same surface methods where a time step, the sediment run or a rigid lid gives them their use.
        {"F 36 50 in a transient run", [] { Fint(36) = 50; Freal(17) = 1; }},
        {"F 36 5 in a transient run", [] { Fint(36) = 5; Freal(17) = 1; }},
        {"F 36 6 with sediment", [] { Fint(36) = 6; Fint(37) = 1; nfractions = 3; NCount = -1; Fint(255) = 5; }},
        {"F 36 20 with a rigid lid", [] { Fint(36) = 20; Kint(2, 2) = 0; }},
        {"F 36 10 with a rigid lid", [] { Fint(36) = 10; Kint(2, 2) = 0; }},
        {"F 36 16 in a transient run", [] { Fint(36) = 16; Freal(17) = 1; }},
        {"F 36 17 with slides", [] { Fint(36) = 17; Fint(236, 1) = 2; }},
        // Another driver computes the flow (F 170, F 328, F 152 come first),
        // or the surface methods of the depth-averaged drivers' own runs.
        {"F 413 2 with F 68 1 under F 170", [] { Fint(413) = 2; Fint(68) = 1; Fint(170) = 1; }},
        {"F 413 3 with F 68 3 under F 152", [] { Fint(413) = 3; Fint(68) = 3; Fint(152) = 2; }},
        {"F 413 1 with F 68 1 and sediment", [] { Fint(413) = 1; Fint(68) = 1; Fint(37) = 2; }},
        {"F 36 1 with F 68 3, transient", [] { Fint(36) = 1; Fint(68) = 3; Freal(17) = 1; Fint(357, 1) = -1;
                                               Fint(179, 1) = 0; Fint(234) = 1; }},
        {"F 36 13 with F 68 1 and sediment under F 170", [] { Fint(36) = 13; Fint(68) = 1; Fint(37) = 1;
                                                             Fint(170) = 1; }},
        {"F 36 2 with F 68 3 and sediment", [] { Fint(36) = 2; Fint(68) = 3; Fint(37) = 2; }},
        {"F 36 1 in a transient run", [] { Fint(36) = 1; Freal(17) = 1; Fint(357, 1) = -1; Fint(179, 1) = 0; Fint(234) = 1; }},
        {"F 36 1 in a sediment run", [] { Fint(36) = 1; Fint(37) = 1; nfractions = 3; NCount = -1; Fint(255) = 5;
                                          Fint(357, 1) = -1; Fint(179, 1) = 0; Fint(234) = 1; }},
        {"F 36 1 with a rigid lid", [] { Fint(36) = 1; Kint(2, 2) = 0; Fint(357, 1) = -1; Fint(179, 1) = 0; Fint(234) = 1; }},
        {"F 36 1 with slides", [] { Fint(36) = 1; Fint(236, 1) = 2; Fint(357, 1) = -1; Fint(179, 1) = 0; Fint(234) = 1; }},
    };
    for (const PassCase& c : cases) {
        resetCaseState();
        writeFile("ravavu", "");
        c.setup();
        checkControlFirstGroup();
        checkControlSecondGroup();
        EXPECT_EQ(log(), "") << c.name;
    }
}

TEST_F(ControlChecks, WarningsLetReadingGoOn) {
    struct WarnCase { void (*setup)(); const char* line; };
    const WarnCase cases[] = {
        {[] { Fint(36) = 9; }, "Using F 36 9 in the control file should only be done in combination with F 323 1\n\n"},
        {[] { Fint(488) = 1; },
         "Warning: possible problem in control file: F 493 0 (corner smoothing) in combination with F 488 > 0\n"},
        {[] { Fint(255) = 1; Fint(266) = 2; },
         "Warning: possible problem in control file: combination of the F 255 data with one of the F 144, F 205 or "
         "F 266 data sets\n\n"},
        {[] { Freal(14) = -0.5; }, "Warning: using artificial viscosity of -5.000000e-01\n"},
        {[] { Freal(23) = 0.5; }, "Using accellertated deposition routine\n"},
        // The uniform shift's reference in a steady run is the surface itself.
        {[] { Fint(36) = 3; },
         "Warning: F 36 3 shifts the whole water surface by the change of its reference level, which a steady run "
         "takes from the surface itself: the surface stays where koosurf puts it, and the run converges only when "
         "the flow's pressure asks for that surface. Use F 36 0 with G 6 to compute the surface\n\n"},
        // Fixed horizontal levels hold the grid's surface at the top G 3 level.
        {[] { Fint(64) = 0; Gint(6, 1) = 1; },
         "Warning: F 64 0 keeps every grid level at its G 3 level: the water surface computed by F 36 0 does not "
         "move the grid, whose surface stays at the top G 3 level\n\n"},
        {[] { Fint(64) = 30; Fint(36) = 50; Freal(17) = 1; },
         "Warning: F 64 30 keeps every grid level at its G 3 level: the water surface computed by F 36 50 does not "
         "move the grid, whose surface stays at the top G 3 level\n\n"},
    };
    for (const WarnCase& c : cases) {
        resetCaseState();
        writeFile("ravavu", "");
        c.setup();
        checkControlFirstGroup();
        checkControlSecondGroup();
        EXPECT_EQ(log(), c.line);
    }
    resetCaseState();
    writeFile("ravavu", "");
    Fint(36) = 9;
    Fint(323) = 1;
    checkControlFirstGroup();
    EXPECT_EQ(log(), "");
}

// F 36 1 reads the surface from the top cells' pressure: each setting that
// keeps it from following the level gets its line, and the working set none.
TEST_F(ControlChecks, TopCellPressureSurfaceNamesWhatHoldsIt) {
    const std::string tie = "Warning: F 36 1 moves the surface by the pressure of the top cells, which F 357 0 ties "
                            "hydrostatic to the cell below: their heads do not show the level the flow asks for, and "
                            "the surface moves by what the pressure correction leaves in them and may run away. Use "
                            "F 357 -1 with F 36 1\n";
    const std::string weights = "Warning: F 36 1 with F 179 1 gives each grid line the change of one column, and the "
                                "surface grows a sawtooth along the flow. Use F 179 0 0 with F 36 1\n";
    const std::string outlet = "Warning: F 36 1 without F 234 1: the outlet cells' pressure is not held to the "
                               "outflow level, so the heads of the top cells have no level to be read against. Use "
                               "F 234 1 with F 36 1\n";
    // A steady run with F 36 1 is refused (StoppingTests), so the runs here
    // are transient.
    struct TopCellCase { const char* name; void (*setup)(); std::string lines; };
    const TopCellCase cases[] = {
        {"defaults", [] { Freal(17) = 1; }, tie + weights + outlet},
        {"free top cells", [] { Fint(357, 1) = -1; Fint(234) = 1; Freal(17) = 1; }, weights},
        {"F 357 -5 does nothing", [] { Fint(357, 1) = -5; Fint(234) = 1; Freal(17) = 1; }, weights},
        {"F 234 2 zeroes the outlet sources only", [] { Fint(357, 1) = -1; Fint(234) = 2; Freal(17) = 1; },
         weights + outlet},
        {"equal weights, transient", [] { Fint(179, 1) = 0; Fint(234) = 1; Freal(17) = 1; }, tie},
        {"working set", [] { Fint(357, 1) = -1; Fint(179, 1) = 0; Fint(234) = 1; Freal(17) = 1; }, ""},
    };
    for (const TopCellCase& c : cases) {
        resetCaseState();
        writeFile("ravavu", "");
        Fint(36) = 1;
        c.setup();
        checkControlFirstGroup();
        EXPECT_EQ(log(), c.lines) << c.name;
    }
    // The flux rules of F 36 11..19 read no top-cell pressure.
    resetCaseState();
    writeFile("ravavu", "");
    Fint(36) = 11;
    checkControlFirstGroup();
    EXPECT_EQ(log(), "");
}

// A uniform roughness below the least one the flow computes with (1e-5 m) is
// raised to it, as it always was, and now said with the line that gave it:
// F 16 0 gave a bed as smooth as the flow allows without a word. A Strickler
// coefficient of W 1 above about 177 gives less than the least roughness too.
TEST_F(ControlChecks, RoughnessBelowTheLeastIsSaidWithItsLine) {
    const struct {
        const char* lines;
        const char* warning;  // null: nothing said
    } cases[] = {
        {"F 16 0\n", "Warning: the bed roughness of F 16 0 m lies below the least roughness the flow computes with, "
                     "1e-05 m, and is raised to it (in the control file, line 3: F 16 0)\n"},
        {"F 16 0.000004\n", "Warning: the bed roughness of F 16 4e-06 m lies below the least roughness the flow "
                            "computes with, 1e-05 m, and is raised to it (in the control file, line 3: F 16 "
                            "0.000004)\n"},
        {"W 1 1800 1.0 1.0\n", "Warning: the bed roughness of W 1's Strickler coefficient 1800, (26 / 1800)^6 = "
                               "9.08e-12 m, lies below the least roughness the flow computes with, 1e-05 m, and is "
                               "raised to it (in the control file, line 3: W 1 1800 1.0 1.0)\n"},
        {"F 16 0.00001\n", nullptr},
        {"W 1 1800 1.0 1.0\nF 16 0.05\n", nullptr},
        {"W 1 32 1.0 1.0\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        resetCaseState();
        readControl("T Roughness\n" + Grid + c.lines);
        const std::string text = log();
        EXPECT_EQ(contains(text, "lies below the least roughness"), c.warning != nullptr) << text;
        if (c.warning) {
            EXPECT_TRUE(contains(text, c.warning)) << text;
        }
    }
}

TEST_F(ControlChecks, RunInsideTheReader) {
    // The F 36 9 warning comes before the title, and reading goes on.
    readControl("T Warned case\n" + Grid + "F 36 9\n");
    const std::string text = log();
    const std::size_t warning = text.find("Using F 36 9 in the control file");
    ASSERT_NE(warning, std::string::npos) << text;
    EXPECT_LT(warning, text.find("Have allocated"));
    EXPECT_LT(warning, text.find("Warned case"));

    // Sediment with three fractions: a fracres file stands for the N data sets.
    const std::string sediment = "G 1 10 5 11 3\nF 37 1\n";
    resetCaseState();
    EXPECT_EXIT(readControl(sediment), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(endsWith(log(), "with an 'O' in the F 2 data set\n")) << log();
    resetCaseState();
    writeFile("fracres", "");
    readControl(sediment);
    EXPECT_EQ(NCount, -1);

    // A refused combination names its line first.
    resetCaseState();
    EXPECT_EXIT(readControl("T Depth-averaged\n" + Grid + "F 68 1\nF 413 2\n"), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(contains(log(), "In the control file, line 4: F 413 2\nError in control file: F 413 2 forces")) << log();
    resetCaseState();
    EXPECT_EXIT(readControl("T Depth-averaged sediment\n" + Grid + "F 36 50\nF 37 2\nF 68 3\nN 0 1 1.0\n"),
                ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(contains(log(), "In the control file, line 3: F 36 50\nError in control file: F 36 50 moves")) << log();

    // Without fractions the N sum is 0.
    std::remove("fracres");
    resetCaseState();
    EXPECT_EXIT(readControl("G 1 10 5 11 0\n"), ExitedWithCode(InputErrorExit), "");
    EXPECT_TRUE(endsWith(log(), "Sum of fractions = 0.000000e+00\nNumber of N data sets read: 0\n")) << log();
}
