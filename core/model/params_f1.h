// Case parameters of the F 1 to F 99: the run-letter and run-option texts and the flags that these data sets set on the side.
// Included by case_params.h; the positional values are in Params.
#pragma once

// F 2: the run letters, positions 0 .. 19 as read (normally a blank first,
// and the line end that stopped the reading is kept). 20 zero characters
// without F 2; the extra byte is always 0.
constexpr int RunLettersSize = 20;
extern char RunLetters[RunLettersSize + 1];

// F 7: the run options in positions 1 .. 8 (position 0 unused); zero
// characters without F 7; the last byte is always 0.
constexpr int RunOptionsSize = 8;
extern char RunOptions[RunOptionsSize + 2];

// F 7 letter P/G: 1 after a P, 2 after a G among the run options, else 0.
extern int F7LetterPG;
// F 41/42 choice: 41 or 42 by the later of F 41 and F 42; 0 without either.
extern int F4142Choice;
// F 51 (flag): F 51 or F 80 gave the F 51 value.
extern int F51Flag;
// F 64 flag: 1 for the grid-generation algorithms of the F 64 list, else 0.
extern int F64Flag;
// F 75 flag: an F 75 data set was accepted.
extern int F75Flag;
// F 93 (flag): an F 93 data set was accepted.
extern int F93Flag;

// F 64 flag of a grid-generation algorithm number.
int f64FlagOf(int algorithm);
// Whether an F 64 value names a vertical grid algorithm of the generator
// (0 to 15, 30 to 33, 35 to 38, 100 and above); the others make no cells.
bool f64NamesAlgorithm(int algorithm);

// Sets the lists, tables and flags of this group to their defaults.
void resetF1Params();
