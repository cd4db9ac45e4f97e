/*
 * Holds the dune analysis state and can put it back to its starting values.
 */
#include "core/model/dune_state.h"

#include <algorithm>

int DuneFlag[DuneProfileCapacity];
int DuneFlagOld[DuneProfileCapacity];
std::vector<double> DuneLevelSum;
int DuneTotal = 0;
int DuneModelStarted = 0;

void resetDuneState() {
    std::fill(DuneFlag, DuneFlag + DuneProfileCapacity, 0);
    std::fill(DuneFlagOld, DuneFlagOld + DuneProfileCapacity, 0);
    // Leaves no elements, so the vector must be sized again before a level is indexed.
    DuneLevelSum.clear();
    DuneTotal = 0;
    DuneModelStarted = 0;
}
