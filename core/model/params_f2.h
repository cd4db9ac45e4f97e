// Case parameters of the F 100 to F 299: tables and flags that these data sets set beyond their positional values.
// Included by case_params.h; the positional values are in Params.
#pragma once

// F 101: the smallest positive of its four values, 1000000 when none is positive.
extern int F101Smallest;

// F 113 (copy): the F 113 value again, read by the flow drivers.
extern int F113Copy;

// F 131: cohesion per entry 1 .. 20.
constexpr int MaxCohesionEntries = 20;
extern double CohesionTable[MaxCohesionEntries + 1];

// F 159 (flag) and F 159 (5th copy): its 2nd and 5th values again.
extern int F159Flag;
extern int F159Fifth;

// F 168 (flag): the F 168 value again.
extern int F168Flag;

// F 237 and F 263 per discharge group 1 .. 9; -1 means not given. The
// unstructured-grid reader applies them to the discharge groups.
constexpr int MaxF237Groups = 9;
extern double F237Discharge[MaxF237Groups + 1];  // m3/s
extern int F263ZeroGradient[MaxF237Groups + 1];

// F 247 (flag) and F 247 (2nd derived): elastic constants derived from E and
// the Poisson ratio nu: E / (nu (nu + 1)) and E nu / ((1 - 2 nu)(1 + nu)).
// F 410 sets them as well.
extern double F247Flag;
extern double F247SecondDerived;

// Sets the lists, tables and flags of this group to their defaults.
void resetF2Params();
