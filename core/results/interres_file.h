// Results at the points of interest of the "interpol" file: the point list,
// the point results "interres" and the bed-layer point results "interres30"
// and "interres40".
#pragma once

constexpr int MaxInterpolPoints = 10000;

// The point list, numbered from 0 in file order (NoInterpolPoints in run_state.h).
extern double InterpolX[MaxInterpolPoints], InterpolY[MaxInterpolPoints];
extern double InterpolMeasured[MaxInterpolPoints];  // measured bed change of an N point, 1e20 for M and T
extern double InterpolTime[MaxInterpolPoints];      // time of a T point (s)
extern int InterpolBreak[MaxInterpolPoints];        // 1: a C record followed the point
extern int InterpolPending[MaxInterpolPoints];      // 1: a T point not yet reported
extern int InterpolCell[MaxInterpolPoints];         // nearest top cell, set by the section files (0: none)
// 1 once the log said that only the first four points get profiles (reset
// with the point list).
extern int InterpolProfileWarned;

// Reads "interpol" once per program run: while NoInterpolPoints is -1 the
// first caller reads and any other caller waits for it; afterwards a call
// returns at once. Without the file NoInterpolPoints becomes -2 for good.
void readInterpol();

// Writes the point results "interres" (numbered > 0, P 10 or P 15: the series
// "interres.NNN"), then the section files and the P 18 cross-sections.
void writeInterres(int numbered);

// Appends the bed-layer composition of every T point whose time has passed
// to "interres30" and, with F 134 >= 3, the top 0.3 m to "interres40"; the
// first call of a program run starts both files afresh.
void writeInterres30();
