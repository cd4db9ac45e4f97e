// Case parameters of the F 300 to F 551: tables and flags that these data sets set beyond their positional values.
// Included by case_params.h; the positional values are in Params.
#pragma once

// F 317 and F 318: entry index = value, index 1..98 (entry 0 and 98+ unused).
constexpr int F317TableSize = 99;
extern int F317Table[F317TableSize];
extern int F318Table[F317TableSize];

// F 329: switches of the result output. The k-th integer of the data set
// (counted from 1) is entry k - 1; entries 0 and 1 default to 1.
constexpr int F329SwitchCount = 51;
constexpr int F329MaxValues = 20;
extern int F329Switches[F329SwitchCount];
// The switch at position p (1..51) as the result writers count them:
// position 11 is the data set's 11th integer. Outside the table: 0.
inline int f329Position(int p) { return p >= 1 && p <= F329SwitchCount ? F329Switches[p - 1] : 0; }

// F 330: cohesion table X -> Y (entries 0..98) and its length.
constexpr int CohesionTableSize = 99;
extern double CohesionX[CohesionTableSize];
extern double CohesionY[CohesionTableSize];
inline int& CohesionN = Params.F[330].i[1];

// F 337: discharge per group (0..99) and block (1..9; room for 20).
constexpr int F337Groups = 100;
constexpr int F337Blocks = 20;
extern double F337Table[F337Groups][F337Blocks];

// Second copies that a few data sets keep besides their positional value.
extern int F356Copy;
extern int F374Copy;

// Markers set by an accepted data set.
extern int F350Flag;
extern int F363Marker;
extern int F364Marker;
extern int F368Flag;
extern int F381Flag;

// F 371: the Froude number that splits the cross-section method (4th value).
inline double& FroudeSplit = Params.F[371].r[4];

// F 386: the optional stack of two-dimensional fields (dredging areas).
namespace F386 {
inline int& Flag = Params.F[386].i[1];
inline int& MaxNo = Params.F[386].i[2];
}  // namespace F386

// Coefficient of the sediment subsystem chosen by F 476 (2: 0.085, 3: 0.47).
extern double F476Coefficient;

// F 507: ten coefficients, entries 1..10 (the data set's positions).
inline double (&F507Table)[MaxDataSetValues + 1] = Params.F[507].r;

// Sets the lists, tables and flags of this group to their defaults.
void resetF3Params();
