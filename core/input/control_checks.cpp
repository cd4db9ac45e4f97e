#include "core/input/control_checks.h"
#include "core/input/dataset_table.h"
#include "core/model/bed_roughness.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// A stopping test writes its lines, closes the log and ends the process.
// The log writer closes the file after every write, so fatalLog suffices.

namespace {
// A combination the program does not run is refused as an input error:
// ending with 0 would report a refused case as a success to whoever runs the
// program from a script.
[[noreturn]] void refuse(const char* lines) { fatalLog(InputErrorExit, "%s", lines); }

// F 36 1 moves each column by the pressure head of its top cell against the
// cell's half height. Four settings keep it from following a level that is
// too high or too low: a top cell tied to the cell below in the pressure
// correction stays hydrostatic under the grid surface, so the head always
// equals the half height; corner weights by the flow direction give a grid
// line the change of one column only, so the odd-even pattern the top-cell
// pressures carry along the flow grows into a sawtooth surface; an outlet
// whose pressure is not held hydrostatic (F 234 1) leaves the heads without
// a level, and the pattern grows with any weights; and the downstream level
// of a transient run's series (a steady run, which has none, is refused:
// checkSteadySurfaceMethod).
void warnTopCellPressureSurface() {
    const int tie = Fint(357, 1);
    if (tie != -1 && tie > -4)
        logPrintf("Warning: F 36 1 moves the surface by the pressure of the top cells, which F 357 %d ties "
                  "hydrostatic to the cell below: their heads do not show the level the flow asks for, and the "
                  "surface moves by what the pressure correction leaves in them and may run away. Use F 357 -1 "
                  "with F 36 1\n",
                  tie);
    const int weights = Fint(179, 1);
    if (weights == 1 || weights == 2)
        logPrintf("Warning: F 36 1 with F 179 %d gives each grid line the change of one column, and the surface "
                  "grows a sawtooth along the flow. Use F 179 0 0 with F 36 1\n",
                  weights);
    if (Fint(234) != 1)
        logPrintf("Warning: F 36 1 without F 234 1: the outlet cells' pressure is not held to the outflow level, so "
                  "the heads of the top cells have no level to be read against. Use F 234 1 with F 36 1\n");
}

// The surface moves when the flow loops call a surface method: K 2 (2nd)
// 1 with a method other than the pressure rule, or the pressure rule with
// its schedule (G 6); the level change of F 36 50 always.
bool surfaceMoves() {
    const int f36 = Fint(36);
    return f36 == 50 || (Kint(2, 2) == 1 && (f36 != 0 || Gint(6, 1) > 0));
}

// The surface methods a steady flow run (no time step F 17, no sediment
// F 37) calls: the pressure rule with its schedule (0), the top-cell levels
// (1, 11-19), the scheduled methods (2-10, 21, 30) and the level change
// (50). Any other value moves nothing in the run.
bool namesSteadySurfaceMethod(int f36) {
    return (f36 >= 0 && f36 <= 19) || f36 == 21 || f36 == 30 || f36 == 50;
}

// The F 36 line, taken while the control file is open: a refusal names it
// first, as for a data set the reader refuses itself.
FileLine f36Line;

// A refusal that rests on a control-file line names it first, as the reader
// does for a data set it refuses itself (no line: the value is the default).
void sayControlLine(const FileLine& line) {
    if (line.number > 0) logPrintf("In the control file, line %ld: %s\n", line.number, line.text.c_str());
}

void sayF36Line() { sayControlLine(f36Line); }

// Methods that cannot give a steady run a surface: a "Solution converged"
// would be on the surface koosurf gives. Refused, as a combination that
// cannot do what it is asked. F 36 3 moves the surface only with its
// reference level, which a steady run takes from the surface itself: it
// stays where koosurf puts it, which the run says, and the verdict holds it
// to the levels the flow's pressure asks for.
void checkSteadySurfaceMethod() {
    if (Freal(17) > 1e-8 || Fint(37) != 0) return;
    const int f36 = Fint(36);
    const bool surfaceOn = Kint(2, 2) == 1;
    if (!namesSteadySurfaceMethod(f36) && surfaceOn) {
        sayF36Line();
        fatalLog(InputErrorExit,
                 "Error in control file: F 36 %d names no surface method of a steady run: the water surface would "
                 "stay where koosurf puts it. Use F 36 0 with G 6 (the pressure rule), or 2, 3, 4, 7, 8, 9, 21 or "
                 "30\n\n",
                 f36);
    }
    if ((f36 == 5 || f36 == 6) && surfaceOn) {
        sayF36Line();
        fatalLog(InputErrorExit,
                 "Error in control file: F 36 %d moves each column by its continuity defect over a time step (F 17), "
                 "which a steady run does not have: %s. Use F 36 0 with G 6 in a steady run, or F 36 %d with "
                 "F 17\n\n",
                 f36, f36 == 5 ? "the levels run away" : "the run ends at its first surface update", f36);
    }
    // The flux rules of the top-cell levels scale every column's change by
    // the time step: in a steady run each change is 0 and the surface stays
    // where koosurf puts it, while the flow (its top cells free of the pressure
    // rule's levels) cannot converge under it. With F 236 2 or more the flow
    // loops do not call them.
    if (f36 >= 11 && f36 <= 19 && surfaceOn && Fint(236, 1) <= 1) {
        sayF36Line();
        fatalLog(InputErrorExit,
                 "Error in control file: F 36 %d moves each column by the flow through its top cell over a time step "
                 "(F 17), which a steady run does not have: the surface would stay where koosurf puts it. Use F 36 0 "
                 "with G 6 in a steady run, or F 36 %d with F 17\n\n",
                 f36, f36);
    }
    // The top-cell levels read each column's level from its top cell's head,
    // which a steady run leaves without a downstream level (the F 353
    // extrapolation carries any backwater curve out): on our reaches the flow
    // never converged under them (largest residual 0.13 to 1.7e4 after
    // thousands of iterations, with or without the settings of the reader's
    // warnings), and on grids of more than a few layers it diverged.
    if (f36 == 1 && surfaceOn && Fint(236, 1) <= 1) {
        sayF36Line();
        fatalLog(InputErrorExit,
                 "Error in control file: F 36 1 moves each column by the pressure head of its top cell, which a "
                 "steady run leaves without a downstream level: the flow does not converge under it, and on grids of "
                 "more than a few layers it diverges. Use F 36 0 with G 6 in a steady run, or F 36 1 with F 17, the "
                 "downstream level of the time series and F 357 -1 1, F 179 0 0 and F 234 1\n\n");
    }
    if (f36 == 10 && surfaceOn) {
        sayF36Line();
        fatalLog(InputErrorExit,
                 "Error in control file: F 36 10 lowers its reference level by the pressure of the reference cell at "
                 "every surface update, and in a steady run nothing gives it back: the reference column dries. Use "
                 "F 36 0 with G 6 in a steady run\n\n");
    }
    if (f36 == 50) {
        sayF36Line();
        fatalLog(InputErrorExit,
                 "Error in control file: F 36 50 moves the surface by the water the top cells take in over a time "
                 "step (F 17), and a steady run has none: the surface would stay where koosurf puts it. Use F 36 0 "
                 "with G 6 in a steady run, or F 36 50 with F 17 and F 419 2\n\n");
    }
    if (f36 == 3 && surfaceOn)
        logPrintf("Warning: F 36 3 shifts the whole water surface by the change of its reference level, which a "
                  "steady run takes from the surface itself: the surface stays where koosurf puts it, and the run "
                  "converges only when the flow's pressure asks for that surface. Use F 36 0 with G 6 to compute "
                  "the surface\n\n");
}
}  // namespace

namespace {
FileLine f91Line, f413Line, f2Line;
FileLine f16Line, w1Line;

// The uniform bed roughness, F 16 or the Strickler form of W 1's first value
// (F 16 negative): one below the least roughness the flow computes with is
// raised to it (F 16 0 would give the wall laws no roughness at all), and the
// log says so with the line that gave it.
void warnRoughnessBelowLeast() {
    const double f16 = Freal(16);
    const bool strickler = f16 < 0;
    const double ks = strickler ? std::pow(26.0 / Wreal(1, 1), 6) : f16;
    if (ks >= MinBedRoughness) return;
    const FileLine& line = strickler ? w1Line : f16Line;
    char source[96];
    if (strickler)
        std::snprintf(source, sizeof source, "W 1's Strickler coefficient %g, (26 / %g)^6 = %.3g m,", Wreal(1, 1),
                      Wreal(1, 1), ks);
    else
        std::snprintf(source, sizeof source, "F 16 %g m", ks);
    const std::string where =
        line.number > 0 ? " (in the control file, line " + std::to_string(line.number) + ": " + line.text + ")" : "";
    logPrintf("Warning: the bed roughness of %s lies below the least roughness the flow computes with, %g m, and "
              "is raised to it%s\n",
              source, MinBedRoughness, where.c_str());
}

// The F 91 reference cell: a column of the largest grid G 1 holds (cells i 2
// to ni - 2, j 2 to nj - 2: G 1 gives two grid lines more than a koosurf
// file may hold); 0 leaves its place to the program. Out of the arrays it
// was accepted, ran a whole steady run and halted on "reference cell ... is
// dry" (or read outside the plan arrays). The grid's own columns are checked
// when the grid is read (checkReferenceColumnInGrid).
void sayF91Line() { sayControlLine(f91Line); }

void checkReferenceCell() {
    const int i = Fint(91, 1), j = Fint(91, 2);
    const bool iIn = i == 0 || (i >= 2 && i <= ni - 2), jIn = j == 0 || (j >= 2 && j <= nj - 2);
    if (iIn && jIn) return;
    sayF91Line();
    fatalLog(InputErrorExit,
             "Error in control file: F 91 %d %d: the reference cell lies outside the largest grid G 1 %d %d holds "
             "(cells i 2 to %d, j 2 to %d)\n",
             i, j, ni, nj, ni - 2, nj - 2);
}
}  // namespace

void checkReferenceColumnInGrid() {
    const int i = Fint(91, 1), j = Fint(91, 2);
    if (i <= 0 || j <= 0 || NoBlocks < 1) return;
    const int blocks = std::min(NoBlocks, MaxBlocks);
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.derived == 0 && i >= r.istart && i <= r.iend && j >= r.jstart && j <= r.jend) return;
    }
    std::string ranges;
    char range[96];
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.derived != 0) continue;
        if (blocks > 1)
            std::snprintf(range, sizeof range, "%sblock %d: cells i %d to %d, j %d to %d", ranges.empty() ? "" : "; ",
                          b, r.istart, r.iend, r.jstart, r.jend);
        else
            std::snprintf(range, sizeof range, "cells i %d to %d, j %d to %d", r.istart, r.iend, r.jstart, r.jend);
        ranges += range;
    }
    sayF91Line();
    fatalLog(InputErrorExit, "Error in control file: F 91 %d %d: the reference cell lies outside the grid (%s)\n", i,
             j, ranges.c_str());
}

void noteGridIndexLines(std::FILE* control) {
    f91Line = FileLine{};
    const long pos = dataSetPosition('F', 91);
    if (pos >= 0) f91Line = fileLineAt(control, pos);
    f36Line = FileLine{};
    const long f36 = dataSetPosition('F', 36);
    if (f36 >= 0) f36Line = fileLineAt(control, f36);
    f16Line = w1Line = FileLine{};
    const long f16 = dataSetPosition('F', 16), w1 = dataSetPosition('W', 1);
    if (f16 >= 0) f16Line = fileLineAt(control, f16);
    if (w1 >= 0) w1Line = fileLineAt(control, w1);
    f413Line = FileLine{};
    const long f413 = dataSetPosition('F', 413);
    if (f413 >= 0) f413Line = fileLineAt(control, f413);
    f2Line = FileLine{};
    const long f2 = dataSetPosition('F', 2);
    if (f2 >= 0) f2Line = fileLineAt(control, f2);
}

void checkControlFirstGroup() {
    checkReferenceCell();
    if (Fint(493) == 5 && Fint(488) == 0) refuse("Error in control file: F 493 5 is only used with F 488 > 0\n\n");
    if (Fint(493) == 0 && Fint(488) > 0)
        logPrintf("Warning: possible problem in control file: F 493 0 (corner smoothing) in combination with F 488 > 0\n");
    // With a fracres file NCount is -1 and the distribution comes from there.
    if (NCount == 0 && Fint(37) > 0 && nfractions > 1)
        refuse("For sediment computations (F 37) it is necessary to specify N data sets\n"
               "in the control file, or use a 'fracres' file with an 'O' in the F 2 data set\n");
    if (Fint(36) == 9 && Fint(323) != 1)
        logPrintf("Using F 36 9 in the control file should only be done in combination with F 323 1\n\n");
    if (Fint(36) == 1) warnTopCellPressureSurface();
    if (Fint(168) > 0 && Fint(36) >= 13 && Fint(36) <= 19 && Fint(357, 1) != -1)
        refuse("The combination of values on the F 168 and F 36 data sets in the control file \n"
               "will not work. It is recommended to set the F 168 data set to zero when using \n"
               "your choise of F 36 data set.\n\n");
    if (Fint(296) > 0 && Fint(206) != 0) refuse("Error in control file: F 296 data set only works for F 206 0\n\n");
    // The top-cell storage of F 419 is added by the serial assembly of the
    // main loop's pressure correction only: the threaded assembly (F 206 above
    // 0) and the per-equation drivers (F 328) would run without it.
    if (Fint(419) > 0 && (Fint(206) > 0 || Fint(328) > 0))
        refuse("Error in control file: F 419 data set only works with F 206 = 0 and F 328 = 0\n\n");
    if (Fint(104) > 0 && Fint(206) > 0) refuse("Error in control file: F 104 data set only works with F 206 = 0\n\n");
    if (Fint(316) > 0 && Fint(206) > 0) refuse("Error in control file: F 316 only works with F 206 = 0\n\n");
    if (Fint(373) > 0 && (Fint(206) == 0 || Fint(328) > 0))
        refuse("Error in control file: F 373 data set will only work with F 206 > 0 and F 328 = 0\n\n");
    if (Fint(202, 1) > 0 && Fint(174, 1) != 0)
        refuse("Error in control file: F 202 and (F 174 1st integer != 0) must not be used together\n\n");
}

namespace {

// The F 68 value whose depth-averaged driver computes the flow (1 or 3), 0
// when another driver does: F 328 1, F 170 and F 152 come first.
int depthAveragedDriver() {
    const int f68 = Fint(68);
    if (Fint(328) == 1 || Fint(170) > 0 || Fint(152) != 0) return 0;
    return f68 == 1 || f68 == 3 ? f68 : 0;
}

// What the depth-averaged drivers cannot do, refused with its line. Under
// them every cell of a column takes its depth-averaged cell's pressure
// (F 68 3 its velocities too), and they run no step of the main flow loop.
// - F 413 2 and 3 force the section discharges inside the main loop's U
//   equation and pressure correction: a run under F 68 1 or 3 went through
//   with results equal to the bit to those without them.
// - Letter U reads the grid of `unstruc`, which holds the grid as it was
//   generated, without the depth-averaged layer these drivers append to a
//   grid they generate: a flow run stopped at its first step ("needs the
//   2D block of the grid"), a sediment run at reading its result, whose
//   points did not match, with the advice to add F 209.
// - In a sediment run, the top-cell levels (F 36 1, 11 to 19) move each
//   column by its top cell's own pressure head or by the water through its
//   top face, and the level change (F 36 50) by the water the main loop's
//   pressure correction books under the top cells: neither is there, and
//   the surface would move by what the layer's pressure is not.
void checkDepthAveragedDriver() {
    const int f68 = depthAveragedDriver();
    if (f68 == 0) return;
    const int f413 = Fint(413);
    if (f413 == 2 || f413 == 3) {
        sayControlLine(f413Line);
        fatalLog(InputErrorExit,
                 "Error in control file: F 413 %d forces the discharge of the sections in the main flow loop (F 68 0), "
                 "which the depth-averaged flow of F 68 %d does not run: the run would go on as without it. Use "
                 "F 68 0 with F 413 %d%s\n\n",
                 f413, f68, f413, Fint(37) > 0 ? ", or F 413 1 (the sections' fluxes scaled to the discharge before the "
                                                 "sediment of each step)"
                                               : "");
    }
    if (std::strchr(RunLetters, 'U')) {
        sayControlLine(f2Line);
        fatalLog(InputErrorExit,
                 "Error in control file: letter U of F 2 reads the grid from 'unstruc', which holds no depth-averaged "
                 "layer, and the flow of F 68 %d needs one (it is appended to a grid the run generates). Use letter Y "
                 "in place of U under F 68 %d, or F 68 0 with U\n\n",
                 f68, f68);
    }
    if (Fint(37) <= 0) return;
    const int f36 = Fint(36);
    const bool topCells = (f36 == 1 || (f36 >= 11 && f36 <= 19)) && Kint(2, 2) == 1 && Fint(236, 1) <= 1;
    if (topCells || f36 == 50) {
        sayF36Line();
        fatalLog(InputErrorExit,
                 "Error in control file: F 36 %d moves the water surface by %s, which the depth-averaged flow of "
                 "F 68 %d does not give them (every cell of a column takes the pressure of its depth-averaged cell, and "
                 "no pressure correction of the 3D cells runs): "
                 "the surface of the sediment run would not follow its flow. Use F 36 0 with G 6 (or 2, 3, 4, 7, 8, "
                 "9, 21 or 30) under F 68 %d, or F 68 0 with F 36 %d\n\n",
                 f36,
                 f36 == 1    ? "the pressure head of the top cells"
                 : f36 == 50 ? "the water the top cells take in"
                             : "the water through the top cells' faces",
                 f68, f68, f36);
    }
}

}  // namespace

void checkControlSecondGroup() {
    checkDepthAveragedDriver();
    // F 68 4 would give each sediment step the depth-averaged flow and then a
    // few rounds of the 3D flow started from it: that flow does not carry the
    // inflow's discharge (some 40 % more water leaves the inflow cells), so the
    // sand it brings in and carries out is not the river's. The F 328, F 170
    // and F 152 drivers come first.
    if (Fint(37) > 0 && Fint(68) == 4 && Fint(328) != 1 && Fint(170) <= 0 && Fint(152) == 0)
        refuse("Error in control file: F 68 4 cannot be used with F 37 (sediment computation): its flow steps do not "
               "carry the inflow's discharge; use F 68 0, 1, 2 or 3\n\n");
    if (Fint(37) > 0 && Fint(64) == 0)
        fatalLog(InputErrorExit,
                 "Error in control file: When the F 37 data set is used, the F 64 data set must also be given\n"
                 "Often F 64 11 is used in combination with F 37\n");
    if (Fint(255) > 0 && (Fint(205, 1) > 0 || Fint(266, 1) > 0 || Fint(144, 1) > 0))
        logPrintf("Warning: possible problem in control file: combination of the F 255 data with one of the F 144, "
                  "F 205 or F 266 data sets\n\n");
    if (Fint(255) == 0 && Fint(37) == 3) fatalLog(InputErrorExit, "Error: Use F 255 5 data set with F 37 3\n");
    if (Fint(202, 1) > 0 && Fint(524) > 0)
        fatalLog(InputErrorExit,
                 "Error: Both F 524 and F 202 are used in the control file. Only one can be used\n\n");
    // A value that names no vertical algorithm would give a grid without cells
    // and a run that stops later on "no grid in memory". F 137 and F 488 grids
    // do not read F 64's algorithm.
    if (!f64NamesAlgorithm(Fint(64)) && Fint(137) <= 0 && Fint(488) <= 0)
        fatalLog(InputErrorExit,
                 "Error in control file: F 64 %d names no vertical grid algorithm, so the grid would get no cells. "
                 "Use F 64 0 to 15, 30 to 33, 35 to 38 or 100 to 500\n\n",
                 Fint(64));
    // The refined block replaces its parent cells through the blocked-column
    // marks, and its coarse ring matches the parent cell to cell only where
    // every column has the same horizontal layers: the stair-step fixed levels.
    // Other vertical grids keep the cut-out cells or twist the ring's corners.
    // The shared-point-column generator (F 488) makes no refined block at all.
    if (Fint(130, 1) > 0 && Fint(137) > 0)
        fatalLog(InputErrorExit, "Error in control file: the refined block of F 130 does not work with F 137\n\n");
    if (Fint(130, 1) > 0 && Fint(488) > 0)
        fatalLog(InputErrorExit, "Error in control file: the refined block of F 130 does not work with F 488\n\n");
    if (Fint(130, 1) > 0 && Fint(64) != 0 && Fint(64) != 30)
        fatalLog(InputErrorExit,
                 "Error in control file: the refined block of F 130 needs F 64 0 or F 64 30 (fixed horizontal "
                 "levels); F 64 is %d\n\n",
                 Fint(64));
    // Those fixed levels put the water surface back at the top G 3 level at
    // every rebuild, so a surface method would run, converge and leave the
    // level where G 3 puts it.
    if (Fint(130, 1) > 0 && surfaceMoves())
        fatalLog(InputErrorExit,
                 "Error in control file: the refined block of F 130 cannot be used with a moving water surface "
                 "(F 36 %d, G 6 1st %d, K 2 2nd %d): its fixed levels (F 64 0 or 30) put the surface back at the top "
                 "G 3 level at every grid rebuild. Use a rigid lid (K 2 2nd value 0, or F 36 0 without G 6) with "
                 "F 130\n\n",
                 Fint(36), Gint(6, 1), Kint(2, 2));
    // The same levels without the refined block: the run is not refused (the
    // computed levels still reach the result files), but the grid's surface
    // stays at the top G 3 level, which the user should hear of.
    if (Fint(130, 1) <= 0 && (Fint(64) == 0 || Fint(64) == 30) && surfaceMoves())
        logPrintf("Warning: F 64 %d keeps every grid level at its G 3 level: the water surface computed by F 36 %d "
                  "does not move the grid, whose surface stays at the top G 3 level\n\n",
                  Fint(64), Fint(36));
    checkSteadySurfaceMethod();
    warnRoughnessBelowLeast();
    if (std::fabs(Freal(14)) > 1e-20) logPrintf("Warning: using artificial viscosity of %e\n", Freal(14));
    if (Freal(23, 1) > 1e-10) logPrintf("Using accellertated deposition routine\n");

    // The bed distribution must sum to 1 (G 1 keeps nfractions within the table).
    const int sizes = nfractions < MaxNSizes ? nfractions : MaxNSizes;
    double sum = 0.0;
    for (int s = 1; s <= sizes; ++s) sum += NDistribution[0][s];
    if (!(std::fabs(sum - 1.0) <= 1e-4))
        fatalLog(InputErrorExit,
                 "Error, N - data sets : Sum of fractions = %e\nNumber of N data sets read: %d\n\n", sum, NCount);
}
