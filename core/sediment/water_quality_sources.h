// Sources of the water-quality constituents (equation 8 + m, constituent m).
//
// The Q data sets attach process codes to the constituents; each code adds
// its term to Csource (and Cap where it fixes a value) of the equation of its
// constituent. Rates are per day; a pinned cell carries 1e30 in Cap.
#pragma once

// Adds the sources and sinks of constituent Equation - 8 to Cap and Csource,
// in this order: point sources (first time step only), the discharge groups'
// own constituent (unless an M data set gives that group and constituent),
// the M data sets, the surface-cell, bed-cell and cell codes,
// waterQualityProcesses, and the late codes 2030, 1060, 123, 1102, 122, 11
// and 2149. Needs Cap and Csource holding the transient and
// convection-diffusion parts. Checks the Q records on its first call after the
// control file was read.
void waterQualitySources();

// The light, growth, ballast and settling codes (152, 162, 81, 42, 6100, 281,
// 361, 252, 291, 371, 261, 121, 272, 151, 161, 282, 132, 133, 113, 221, 131,
// 51), code by code in that order, for constituent Equation - 8, with the
// inputs of the last prepareWaterQualityInputs. Called by waterQualitySources.
void waterQualityProcesses();

// The run-start checks of the Q records and point sources. Ends the process
// with exit code 1 and "Input error for Q %d %d in control" for a code whose
// data would divide by zero, a 6100 light field of more than five pairs, a
// constituent number out of range or bed-exchange rows beyond F 79; and
// "Error for Q %d %d in control: this process code needs a time step (F 17)"
// for a rate code in a steady computation. Logs, once each: point sources
// unused in a steady computation; codes 81, 133, 291 and 1060 without the
// irradiance series; a record of code 2, 113, 1012 or 2002 whose j is F 50
// (no such constituent: the record is left out). Starts the once-per-run
// warnings afresh.
void checkWaterQualityRecords();
