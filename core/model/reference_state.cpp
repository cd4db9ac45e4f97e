/*
 * Defines the water-level reference state and resets it to markers no real value takes: column 0,
 * group -1, level -1e20.
 */
#include "core/model/reference_state.h"

int iPres2 = 0, jPres2 = 0;
double GlobPresRef = 0, ZRef2 = 0, PresRef2 = 0;
int ReferenceGroup = -1;
int ReferenceUpdateCount = 0;
double PrevGlobZRef = -1e20, PrevZRef2 = -1e20;

void resetReferenceState() {
    iPres2 = jPres2 = 0;
    GlobPresRef = ZRef2 = PresRef2 = 0;
    ReferenceGroup = -1;
    ReferenceUpdateCount = 0;
    PrevGlobZRef = PrevZRef2 = -1e20;
}
