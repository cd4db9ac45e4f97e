/*
 * Holds the inflow state that outlasts a sediment run; zero bytes leave the first window open,
 * without lines.
 */
#include "core/model/sediment_inflow_state.h"

#include <cstring>

double RecirculatedConc[MaxSedimentFractions + 1];
OutconcWindows OutconcWindow;
int RecirculationSwitched = 0;

void resetSedimentInflowState() {
    std::memset(RecirculatedConc, 0, sizeof RecirculatedConc);
    std::memset(&OutconcWindow, 0, sizeof OutconcWindow);
    RecirculationSwitched = 0;
}
