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
// when every one exists, the name of SeriesLastNumber is reused. While a
// SeriesFloor lives the probing starts at its number.
std::string firstFreeSeriesName(const std::string& prefix, int digits,
                                const std::string& suffix = "");

// The number of that name.
int firstFreeSeriesNumber(const std::string& prefix, int digits, const std::string& suffix = "");

// The files one write puts into several series (a result, its bed, its
// concentrations) take one number: the caller sets the floor to the largest
// of their first free numbers, so that a series a killed run left a file
// short of does not pair the next write's files with the numbers of others.
class SeriesFloor {
public:
    explicit SeriesFloor(int floor);
    ~SeriesFloor();
    SeriesFloor(const SeriesFloor&) = delete;
    SeriesFloor& operator=(const SeriesFloor&) = delete;

private:
    int before_;
};

// The floor in force (0 when none).
int seriesFloor();

// The same for the partition `partition` of a partitioned run: the prefix
// becomes prefix + "mpi<partition>." before the number.
std::string firstFreeSeriesNameMpi(const std::string& prefix, int partition, int digits,
                                   const std::string& suffix = "");
