// The state of the water-level reference: the reference column of the
// free-surface methods and the levels and pressures taken there. Kept with
// the case state because the control-file reader resets it at every start
// and the surface update, the flow loop and the restart readers share it.
#pragma once

#include "core/model/case_params.h"
#include "core/model/run_state.h"  // GlobZRef, SurfaceUpdateTime, PrevSurfaceUpdateTime

// Structured indexes of the reference column: the F 91 integers, given
// directly or found by locateReferenceCell.
inline int& iPres = Params.F[91].i[1];
inline int& jPres = Params.F[91].i[2];

// Indexes of the second reference column (0 = none found yet).
extern int iPres2, jPres2;

// Reference pressure (Pa) of the reference cell; level and pressure of the
// second reference. GlobZRef, the reference level, is in run_state.h
// (below -1e10 until first set).
extern double GlobPresRef, ZRef2, PresRef2;

// The outflow group whose faces hold the reference cell; -1 until found,
// then kept for the rest of the run.
extern int ReferenceGroup;

// Number of reference updates so far (reported by the sediment run as the
// number of surface updates). SurfaceUpdateTime and PrevSurfaceUpdateTime
// (run_state.h) are the simulated times of the last two updates.
extern int ReferenceUpdateCount;

// The reference levels at the previous update with F 539 (below -1e10 while
// none was kept); the levels of block 1 move by the change since then.
extern double PrevGlobZRef, PrevZRef2;

// The starting condition of the state above (start of reading the control file).
void resetReferenceState();
