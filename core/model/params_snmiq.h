// Case parameters of the sediment and water-quality data sets S, N, M, I and Q.
// Included by case_params.h.
#pragma once

// N distributions: 20 distributions 0..19 with one fraction per size 0..50
// (size 0 unused); distribution 0 is the bed distribution of the case.
constexpr int NoNDistributions = 20;
constexpr int MaxNSizes = 50;
extern double NDistribution[NoNDistributions][MaxNSizes + 1];
// Number of N data sets read; -1 when the grain distribution comes from "fracres".
extern int NCount;

// Sets the lists, tables and flags of this group to their defaults.
void resetSNMIQParams();
