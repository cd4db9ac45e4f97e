// Case parameters of the sediment and water-quality data sets S, N, M, I and Q.
// Included by case_params.h.
#pragma once

// Size fractions: G 1 allows up to 50; S gives fractions 1..nfractions + 1.
constexpr int MaxSedimentFractions = 50;
// S: diameter and fall velocity per fraction 1..nfractions + 1, coarsest first.
extern double Diameter[MaxSedimentFractions + 2];
extern double FallVelocity[MaxSedimentFractions + 2];

// N distributions: 20 distributions 0..19 with one fraction per size 0..50
// (size 0 unused); distribution 0 is the bed distribution of the case.
constexpr int NoNDistributions = 20;
constexpr int MaxNSizes = 50;
extern double NDistribution[NoNDistributions][MaxNSizes + 1];
// Number of N data sets read; -1 when the grain distribution comes from "fracres".
extern int NCount;

// M: inflow value of component s (fraction or constituent) for discharge
// groups 1..9. order[s] is the running number of the M data set that gave the
// entry (its column in the timei M and N records), -1 when none did.
constexpr int NoMInflowRecords = 10;
constexpr int MInflowEntries = 20;
struct MInflowRecord {
    int order[MInflowEntries];
    double value[MInflowEntries];
};
extern MInflowRecord MInflow[NoMInflowRecords];
extern int MCount;  // M data sets read

// I: one value per index 0..nfractions (stored only).
extern double IList[MaxSedimentFractions + 1];

// Q: water-quality processes in file order, records 0..QCount-1. Fields a
// process code does not read stay 0.
struct QRecord {
    int constituent;
    int code;
    int iparam[6];
    double param[10];
};
constexpr int MaxQRecords = 200;
extern QRecord QList[MaxQRecords];
extern int QCount;

// Names of the water-quality constituents 0..F 50 - 1; F 400 may raise F 50
// to nfractions + 1 after reading, hence room for 51. At most 39 characters.
constexpr int MaxConstituents = MaxSedimentFractions + 1;
constexpr int ConstituentNameSize = 40;
extern char ConstituentName[MaxConstituents][ConstituentNameSize];

// Water-quality constituents: 1 once the Q records, point sources and series
// of the case have been checked for the constituent solves (0 after the
// control file is read, so that a new case is checked again).
extern int QRecordsChecked;

// Sets the lists, tables and flags of this group to their defaults.
void resetSNMIQParams();
