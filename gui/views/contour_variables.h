// The variable a contour view shows, at the grid nodes of one block.
//
// Node letters come straight from the grid levels and the 2D fields; every
// other letter is a weighted mean of the four cells around the node at the
// displayed level (small cells weigh more), read from the solver's arrays as
// they stand. Letters whose arrays exist only under a case option are refused
// when the arrays are missing, and face 0 (a missing corner) is weighed down
// here instead of in the solver's face array. Display-free: no window code.
#pragma once

#include <cstddef>
#include <string>

// The letter the contour drawings last evaluated.
extern char DisplayLetter;

// Steps down from the top cell of a column to the displayed level
// (nk grid levels, DisplayLevel): the caller's level rule.
using LevelDescent = int (*)(int nk, int displayLevel);
inline int contourMapDescent(int nk, int level) { return nk - level; }
inline int contourVectorDescent(int nk, int level) { return nk - 1 - level; }

// Record b is a grid block whose node range fits the plan arrays, so that it
// can be evaluated and traced.
bool contourBlockUsable(int b);

// The letter (with the 'Z' sub-code 100, 101 or 104) names a variable whose
// data exist in this case.
bool variableAvailable(char letter, int subcode);

// The case has sediment: an S data set gave a grain size or fall velocity.
// A flow-only case has no concentrations to show (their array exists all the
// same, zero), so the views do not offer them there.
bool caseHasSediment();

// The unit of the variable's values ("m", "m/s", "Pa" ...; "" for a number
// without one or an unknown letter), for the legends.
const char* variableUnit(char letter, int subcode);

// Fills NodeValues over the nodes istart - 1 .. iend x jstart - 1 .. jend of
// record b. The level-1 letters set DisplayLevel to 1 first; with P 8 not 0
// only the node letters are evaluated and the others keep the node values of
// the last evaluation. False (nothing written) when the letter is unknown or
// its data are missing, or record b cannot be evaluated.
bool evaluateVariable(int b, char letter, int subcode, LevelDescent descent);

struct ContourDataRange {
    double min, max;
};

// Mode 0: minimum and maximum of the node values over the wet nodes of
// record b (1e8 and -1e8 when none is wet), stored in ContourMin and
// ContourMax. Any other mode, or a record that cannot be evaluated: the
// stored pair.
ContourDataRange contourRange(int b, int mode);

// The caption naming the variable and its range; "Choose a variable from the
// menu" for a letter without one. size fills the 'c' caption, layer and size
// the 'f' caption, f277 the 'Q' caption. Written into text (cut to its size).
void contourCaption(char* text, std::size_t textSize, char letter, int subcode, double min, double max, int size,
                    int layer, int f277);
std::string contourCaption(char letter, int subcode, double min, double max, int size, int layer, int f277);

extern const char* const NoVariableCaption;
