// Whole cross-sections and columns of the grid: the discharge through the
// cross-sections of block 1 forced towards the discharge Q1 of discharge
// group 1 (F 413), and the main window's velocity filter (P 17). A section is
// one grid line i of block 1; its discharge S is the sum of Fflux over the
// east faces of its cells (kg/s).
#pragma once

// F 413 1, before the sediment computation of the transient sediment loop:
// every section i = istart..iend of block 1 gets its east-face fluxes
// multiplied by Q1 / S, so that it carries Q1. A section whose fluxes cancel
// (|S| below 1e-6 max(|Q1|, 1)) is left unchanged, with one warning per run.
void scaleSectionFluxes();

// F 413 in the main flow loop, sections istart..third F 452 value of block 1:
// for the U equation (Equation 1) each cell of a section gets
// Csource += (b - 1) Cap with b = Q1 / S clamped to 1..3; after the pressure
// correction (Equation 4) Cxvel of the section is multiplied by Q1 / S,
// sections whose fluxes cancel left as scaleSectionFluxes leaves them. Any
// other Equation: nothing.
void enforceSectionDischarge();

// The main window's velocity filter: copies Cxvel, Cyvel, Czvel into their
// _old arrays, zeroes them, and restores the bottom and top cells of the
// columns (i1, i1 + istep, ... i2; j likewise) of every P 17 record from the
// copies; a column of one cell, a dry column or one outside the grid stays
// zero. A record with a step of 0 or below is skipped with a warning. Does
// nothing while the _old arrays do not exist (a steady case). Runs in the GUI
// thread and changes the arrays: only while no computation runs.
void filterVelocities();

// Lets the next run warn once more of a section without net discharge
// (called by the flow initialisation).
void resetSectionDischargeNote();

// Calls of enforceSectionDischarge so far, and an optional observer called at
// the start of every call (tests of the flow phases that call it).
int enforceSectionDischargeCalls();
void setSectionDischargeObserver(void (*observer)());
