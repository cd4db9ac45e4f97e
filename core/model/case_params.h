// Case parameters: the values of the control file's data sets.
//
// Every value a data set can set is known by its data-set code and its
// position, counted from 1 as the control file's users count them: F 4's
// second value is Fint(4, 2), F 6's first value Freal(6, 1), F 1's letter
// Fletter(1). A position holds an integer, a real or a letter according to
// the data set's row in the reader's table (core/input/dataset_table.h), which
// also carries every default. Parameters that other subsystems know by a name
// of their own are references into the same storage (`ni`, `MaxCeller`, ...).
//
// Lists filled by counted data sets (G 7, W 4, Q, ...) and the flags that a
// data set sets on the side live in the group headers included at the end.
#pragma once

constexpr int MaxDataSetValues = 20;

// One data set's values by position 1 .. MaxDataSetValues.
struct DataSetValues {
    int i[MaxDataSetValues + 1];
    double r[MaxDataSetValues + 1];
    char c[MaxDataSetValues + 1];
};

constexpr int MaxFNumber = 551;
constexpr int MaxGNumber = 62;
constexpr int MaxKNumber = 6;
constexpr int MaxPNumber = 18;
constexpr int MaxWNumber = 7;

struct CaseParameterTable {
    DataSetValues F[MaxFNumber + 1];
    DataSetValues G[MaxGNumber + 1];
    DataSetValues K[MaxKNumber + 1];
    DataSetValues P[MaxPNumber + 1];
    DataSetValues W[MaxWNumber + 1];
};

extern CaseParameterTable Params;

// The positional values of data set `letter number`; nullptr for a letter or
// number that has no positional values.
DataSetValues* dataSetValues(char letter, int number);

inline int& Fint(int n, int pos = 1) { return Params.F[n].i[pos]; }
inline double& Freal(int n, int pos = 1) { return Params.F[n].r[pos]; }
inline char& Fletter(int n, int pos = 1) { return Params.F[n].c[pos]; }
inline int& Gint(int n, int pos = 1) { return Params.G[n].i[pos]; }
inline double& Greal(int n, int pos = 1) { return Params.G[n].r[pos]; }
inline int& Kint(int n, int pos = 1) { return Params.K[n].i[pos]; }
inline double& Kreal(int n, int pos = 1) { return Params.K[n].r[pos]; }
inline int& Pint(int n, int pos = 1) { return Params.P[n].i[pos]; }
inline double& Preal(int n, int pos = 1) { return Params.P[n].r[pos]; }
inline char& Pletter(int n, int pos = 1) { return Params.P[n].c[pos]; }
inline int& Wint(int n, int pos = 1) { return Params.W[n].i[pos]; }
inline double& Wreal(int n, int pos = 1) { return Params.W[n].r[pos]; }

// Sizes of the case (G 1): grid lines in i and j, vertical levels, sediment fractions.
inline int& ni = Params.G[1].i[1];
inline int& nj = Params.G[1].i[2];
inline int& nk = Params.G[1].i[3];
inline int& nfractions = Params.G[1].i[4];

// Capacities of the unstructured arrays (F 65).
inline int& MaxCeller = Params.F[65].i[1];
inline int& MaxFlater = Params.F[65].i[2];
inline int& MaxPoints = Params.F[65].i[3];

inline int& TurbulenceModel = Params.F[24].i[1];

// The level shown by the maps (P 3, third integer).
inline int& DisplayLevel = Params.P[3].i[3];

// Title of the case: the T data set fills positions 1 to 69; position 0 holds
// whatever the application stored before reading. Consumers print from position 1.
constexpr int TitleSize = 71;  // 70 characters and a terminator
extern char Title[TitleSize];

// Set when a W 1 data set was read and accepted; otherwise W 1's level and the
// first G 3 levels are taken from geodata after reading.
extern bool W1Read;

#include "core/model/params_g.h"
#include "core/model/params_f1.h"
#include "core/model/params_f2.h"
#include "core/model/params_f3.h"
#include "core/model/params_kpwhl.h"
#include "core/model/params_snmiq.h"
