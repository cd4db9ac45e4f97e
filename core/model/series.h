// Numbered file series.
//
// A writer of a series writes the first name of the series, counted from 0
// upward, that cannot yet be opened for reading, so earlier outputs are never
// overwritten. The number is zero-padded to the series' digit count
// ("result.0003" with four digits, "dabik_00012.dat" with five, "unstruc.12"
// unpadded). Partitioned runs put the partition first ("unstruc.mpi2.0").
#pragma once

#include <string>

constexpr int SeriesLastNumber = 999998;

// prefix + number zero-padded to `digits` (0: unpadded) + suffix.
std::string seriesName(const std::string& prefix, int digits, int number,
                       const std::string& suffix = "");

// The first name from 0 to SeriesLastNumber that cannot be opened for reading;
// when every one exists, the name of SeriesLastNumber is reused.
std::string firstFreeSeriesName(const std::string& prefix, int digits,
                                const std::string& suffix = "");

// The same for the partition `partition` of a partitioned run: the prefix
// becomes prefix + "mpi<partition>." before the number.
std::string firstFreeSeriesNameMpi(const std::string& prefix, int partition, int digits,
                                   const std::string& suffix = "");
