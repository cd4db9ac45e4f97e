// What the sediment inflow keeps for the whole program, not for one sediment
// run: a second run in the same program continues from it. The recirculated
// concentration of group 1, the window averages of the outflow concentration
// (F 537 1) and the switch of the recirculation option to 2 (F 377).
#pragma once

#include "core/model/params_snmiq.h"

// The concentration of fraction n that the recirculation last gave to group 1.
extern double RecirculatedConc[MaxSedimentFractions + 1];

// The three windows of F 537 1 (up to 252000, 504000, 755990 s): per window
// and fraction the sum of the outflow means, then the average once closed.
constexpr int OutconcWindowCount = 3;
struct OutconcWindows {
    double sum[OutconcWindowCount][MaxSedimentFractions + 1];
    int lines;  // complete lines counted since the open window opened
    int open;   // 0, 1, 2; OutconcWindowCount once all are closed
};
extern OutconcWindows OutconcWindow;

// 1 once F 377 turned the recirculation option to 2.
extern int RecirculationSwitched;

// The state at program start (for tests, which run one program per test).
void resetSedimentInflowState();
