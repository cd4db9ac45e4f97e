// Inflow and outflow of the discharge groups in the pressure-correction
// source: the current discharge of every group (GroupDischarge, in time from
// the timei series), NetGroupDischarge, the distribution of each group's
// discharge over its faces into Csource of the cells behind them, the
// hand-over to the cells of the 2D part and the outlet options of F 181.
// pressureSource runs it after the continuity defect and the storage terms
// and before the clipping.
#pragma once

void pressureGroupSources();
