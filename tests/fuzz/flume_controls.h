// Control files of the small flume the fuzz targets run (fuzz_case.h): a
// water-flow case (inflow over the first cross-section, outflow over the
// last) and the same with a sediment of one grain size, both of two
// iterations; a frame appends its own data sets and its run letters.
#pragma once

#define KOBRU_FUZZ_WATER_CASE \
    "T   Fuzzed case\n"       \
    "G 1 13 8 5 1\n"          \
    "W 1 50 1.0 1.0\n"        \
    "F 65 1000 2000 2000 10 10\n" \
    "K 1 2 1\n"               \
    "F 64 11\n"               \
    "F 314 1 1\n"             \
    "F 237 1 1.0\n"           \
    "F 237 2 1.0\n"

#define KOBRU_FUZZ_SEDIMENT_CASE \
    KOBRU_FUZZ_WATER_CASE        \
    "F 33 1.0 2\n"               \
    "F 37 1\n"                   \
    "S 1 0.0005 0.06\n"          \
    "N 0 1 1.0\n"
