// Small services shared by the result writers and readers.
#pragma once

#include "core/model/numeric_locale.h"
#include "core/model/output_file.h"

#include <cstdio>
#include <string>

// Puts "cannot open file '<name>' " into StatusText and into the log, then
// ends the process with -3 (a result file that cannot be written).
[[noreturn]] void cannotWrite(const char* name);

// Name of the numbered series: prefix + number padded to `digits` + suffix, the
// partition inserted as prefix + "mpi<p>." when partition is not 0.
std::string firstFreeName(const std::string& prefix, int digits, int partition, const std::string& suffix = "");

// Highest cell and face number the flow arrays can hold (their allocated size,
// which a later F 65 does not change); 0 when they do not exist.
int cellArrayLimit();
int faceArrayLimit();

// P 10 or P 15 set: the result files are numbered series.
bool numberedOutput();

// F 308: the partition number of a partitioned run (0: not partitioned).
int partitionNumber();

// A value of the VTK writers in the C locale: " %lg", or " 0.0" when its
// magnitude is below 1e-14 (so round-off noise does not print as 1e-17).
void writeVtkValue(std::FILE* f, double v);
// The same with the blank after the value: "%lg " or "0.0 ".
void writeVtkValueBefore(std::FILE* f, double v);
