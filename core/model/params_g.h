// Case parameters of the G data sets beyond their positional values: the G 3
// levels and the lists and tables that G data sets fill.
// Included by case_params.h; the positional values are in Params.G.
#pragma once

// The G 3 levels, one per grid level 1 .. nk (room for the largest nk the
// structured arrays accept, 4997).
constexpr int MaxG3Levels = 5000;
extern double G3Level[MaxG3Levels + 1];
extern double G3FirstValue;  // G 3 (1st value): a copy of level 1
extern int G3Flag;           // G 3 (flag): a G 3 data set was read

// G 13: outblocked regions of the grid generation, records numbered from 1.
struct G13Record { int code, ifirst, ilast, jfirst, jlast, kfirst, klast; };
constexpr int MaxG13 = 499;
extern G13Record G13List[MaxG13 + 1];
extern int G13Count;

// Sets the lists, tables and flags of this group to their defaults.
void resetGParams();
