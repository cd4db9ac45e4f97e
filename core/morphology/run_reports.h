// The monitoring files, warning lines, periodic outputs and reports of the
// sediment run.
#pragma once

// A times of the timei file whose alldata file is written (program run).
extern int AlldataTimeIndex;

// The files created at start step 3 (barcelona), 5 (scour) or 10 (braided,
// thalweg, outconc, inconc.res, bootime).
void createMonitoringFiles(int startStep);
void writeStateFiles();                  // alldata (F 389, timei A times), timeo line
void writeTscWarnings();                 // F 1 D, several fractions: small Capm, large Csourcem
void reportInstability(int k, int c);    // concentration of fraction k in cell c above 1.5 F 256
void writeBedLineOutputs();              // unstruc series, barcelona lines, bed averages
// inconc.res, bootime, braided, dunes, ...; with P 10 every P 10 steps (P 15:
// every step after step P 15) the restart set (results, bed, fractions,
// concentrations) of the bed the next step goes on from, but in the step the
// run ends with (`runEnds`), whose end writes it.
void writePeriodicOutputs(bool runEnds);
void writeScourLine();                   // F 514: one line of "scour" in the continuity block
void writeSedimentThicknessLine();       // G 29 sediment thickness at the start (F 1 D)
void writeRunReportHead();               // end report up to the bed statistics
void writeRunReportTail();               // end report after the con2res line

// The F 1 P timing lines.
enum TimingLine { SlideTiming = 1, FlowTiming = 2, StepTiming = 3 };
void writeTimingLine(int kind);
// The MorphTimestamps entry the run takes before its slide step.
constexpr int SlideStartStamp = 19;
// Sums of the timing lines over the run (s).
extern double WaterSolveTime, SlideTime;
// Time of the depth solver of the slide location (s).
extern double SlideVertTime;

// The G 29 deposited volume: the accumulated bed change of the rectangle's
// columns times their areas (m3).
double depositedVolumeG29();
