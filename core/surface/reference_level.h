// The water-level reference of the free-surface methods.
//
// Every surface method anchors the surface at a reference grid column
// (iPres, jPres): its top cell gives the reference pressure and, mostly, the
// reference level. A second reference column (iPres2, jPres2) may lie further
// upstream; an outflow discharge group (G 6 third integer) or the water-level
// time series of "timei" may override both.
#pragma once

#include "core/model/reference_state.h"

// Turns the G 6 / G 62 data sets into structured indexes after a grid has
// been read or generated, and at the start of a flow run: a reference cell
// number gives the column holding it; a reference discharge group gives the
// column at the middle of the group's side points. G 6 first and second
// integers are rewritten to the cells found, so later calls keep them. Logs
// "G 6/62 2D reference indexes: ..." and nothing else with F 308 non-zero.
// Ends the process with -1 when a cell number is not in the grid or an index
// lies outside it, and with -4 when the reference cell is not on a face of its
// group or the group number does not exist.
void locateReferenceCell();

// Sets the reference state for the current time (stimet) at a surface update
// and returns the reference cell (the top cell of the reference column, or
// of the reference group's middle face when the column is dry). With F 36 3 a
// dry reference column is accepted and 0 returned. A dry reference without a
// group halts the computation thread with PauseFlag 11; outside a computation
// thread the halt cannot hold and -1 is returned: the caller abandons the
// update. A dry group fallback writes the complete-state and result files and
// ends the process with -5.
int referenceLevel();

// The reference cell of the time log and of the pressure rule: the lowest
// cell of the reference column or, when that column is dry, of the column
// under the middle face of ReferenceGroup (the cell referenceLevel then takes
// the reference from); 0 when neither has cells.
int referenceColumnBottom();

// F 539: shifts the water levels (index nk) of block 1's grid points by the
// change of the reference levels since the previous update, in proportion to
// the distance along the middle j line.
void interpolateReferenceLevels();
