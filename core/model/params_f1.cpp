/*
 * Stores the run texts and side flags, classifies F 64 values and resets the group to zero.
 */
#include "core/model/case_params.h"

#include <cstring>

char RunLetters[RunLettersSize + 1];
char RunOptions[RunOptionsSize + 2];
int F7LetterPG = 0;
int F4142Choice = 0;
int F51Flag = 0;
int F64Flag = 0;
int F75Flag = 0;
int F93Flag = 0;

// Differs from f64NamesAlgorithm: 34 gives 1 here but false there, 100 gives 0 here but true
// there.
int f64FlagOf(int a) {
    if (a < 0 || a > 99) return 0;
    switch (a) {
    case 3: case 4: case 8: case 10: case 11: case 12: case 13: case 33: case 38: return 0;
    default: return 1;
    }
}

bool f64NamesAlgorithm(int a) {
    return (a >= 0 && a <= 15) || (a >= 30 && a <= 38 && a != 34) || a > 99;
}

void resetF1Params() {
    // Clears the spare end bytes too, so both texts stay terminated.
    std::memset(RunLetters, 0, sizeof RunLetters);
    std::memset(RunOptions, 0, sizeof RunOptions);
    F7LetterPG = 0;
    F4142Choice = 0;
    F51Flag = 0;
    F64Flag = 0;
    F75Flag = 0;
    F93Flag = 0;
}
