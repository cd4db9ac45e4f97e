// Case parameters of the F 100 to F 299: tables and flags that these data sets set beyond their positional values.
// Included by case_params.h; the positional values are in Params.
#pragma once

// Sets the lists, tables and flags of this group to their defaults.
void resetF2Params();
