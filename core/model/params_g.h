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

// The most sediment fractions a case can have (G 1, F 79).
constexpr int MaxFractions = 50;

// G 4 / G 5: one real per fraction 1 .. nfractions (stored only).
extern double G45Values[MaxFractions + 1];

// G 7: discharge-group layout, records numbered from 1.
struct G7Record { int i[8]; double r[4]; };
constexpr int MaxG7 = 19;
extern G7Record G7List[MaxG7 + 1];
extern int G7Count;

// G 10 and G 11 (one list, records from 1; G 10 sets the second real to 2.0).
struct G10Record { int ifirst, ilast, jfirst, jlast, kfirst, klast; double r[2]; };
constexpr int MaxG10 = 19;
extern G10Record G10List[MaxG10 + 1];
extern int G10Count;

// G 12: code and one concentration per fraction 1 .. 50, records from 1.
struct G12Record { int code; double value[MaxFractions + 1]; };
constexpr int MaxG12 = 19;
extern G12Record G12List[MaxG12 + 1];
extern int G12Count;

// G 13: outblocked regions of the grid generation, records numbered from 1.
struct G13Record { int code, ifirst, ilast, jfirst, jlast, kfirst, klast; };
constexpr int MaxG13 = 499;
extern G13Record G13List[MaxG13 + 1];
extern int G13Count;

// G 14: code and one grid point, records from 1 (stored only).
struct G14Record { int code, i, j, k; };
constexpr int MaxG14 = 29;
extern G14Record G14List[MaxG14 + 1];
extern int G14Count;

// G 18: initial U, V, W, pressure, k and epsilon, records from 1.
struct G18Record { double value[6]; };
constexpr int MaxG18 = 19;
extern G18Record G18List[MaxG18 + 1];
extern int G18Count;

// G 22: drag zones over a range of grid columns, records from 1.
struct G22Record { int ifirst, ilast, jfirst, jlast; double zlow, zhigh, coefficient; };
constexpr int MaxG22 = 19;
extern G22Record G22List[MaxG22 + 1];
extern int G22Count;

// G 24: output variables of the result writers, records 0 .. count - 1; the
// count is G 24's first integer, Gint(24).
struct ExportVariable {
    int level;    // level or bed layer
    int size;     // sediment size 0..nfractions or water-quality constituent
    int subcode;  // Z only: 100..1000; 0 for the other letters
    char letter;
};
constexpr int MaxExportVariables = 299;
extern ExportVariable ExportVariables[MaxExportVariables];

// G 26: one flag per block 1 .. 99 (the data set gives at most 90); 1 = the
// block's water level comes from the two-dimensional level equation.
constexpr int MaxG26Blocks = 90;
extern int G26Flag[100];

// G 27: partition boundaries of the partitioned grid files, entries 0 ..
// F 308 - 1 in the order read; entry 0 is -1 when no G 27 was given.
constexpr int MaxG27Partitions = 999;
extern int G27Partition[MaxG27Partitions];

// G 28: rating curves of the free surface, level = a + (Q / b)^(1/c);
// records 0 .. G28Count - 1.
struct G28Record { int ifirst, ilast, jfirst, jlast; double a, b, c; };
constexpr int MaxG28 = 20;
extern G28Record G28List[MaxG28];
extern int G28Count;

// G 31: factors of the inflow concentrations, index 1 .. 20.
constexpr int MaxG31 = 20;
extern double G31Factor[MaxG31 + 1];

// G 40: (coordinate, value) points 0 .. n - 1; n is G 40's first integer, Gint(40).
struct ProfilePoint { double coordinate, value; };
constexpr int MaxProfilePoints = 49;
extern ProfilePoint G40Points[MaxProfilePoints];

// G 41: initial profiles of one variable each, records 0 .. G41Count - 1.
struct G41Record { int variable, n; ProfilePoint point[MaxProfilePoints]; };
constexpr int MaxG41 = 10;
extern G41Record G41List[MaxG41];
extern int G41Count;

// G 42: pairs of integers, records 0 .. G42Count - 1 (stored only).
struct G42Record { int first, second; };
constexpr int MaxG42 = 20;
extern G42Record G42List[MaxG42];
extern int G42Count;

// G 51: factor per fraction 0 .. 50 of the time series (fractions from 1).
extern double G51Factor[MaxFractions + 1];

// Sets the lists, tables and flags of this group to their defaults.
void resetGParams();
