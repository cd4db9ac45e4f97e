// Case parameters of the F 1 to F 99: the run-letter and run-option texts and the flags that these data sets set on the side.
// Included by case_params.h; the positional values are in Params.
#pragma once

// Sets the lists, tables and flags of this group to their defaults.
void resetF1Params();
