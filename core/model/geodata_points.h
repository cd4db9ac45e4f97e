// One bed point of the lettered geodata form ("E x y z"), as every reader of
// it takes it (the bed interpolation, the W 1 level from geodata, the level
// classes of "cellvol"): three finite numbers as typed, within the ranges of
// plan coordinates and levels once scaled by F 225, or the file is refused
// with its line (code -1). And the rule of the form's lines: each starts with
// E, S or Z, or goes on with the values of the point above it.
#pragma once

#include "core/model/case_number.h"
#include "core/model/scanner.h"

constexpr const char* GeodataLetters = "ESZ";
constexpr int GeodataRefusal = -1;

inline RecordLines geodataLines(const char* fileName) {
    RecordLines lines{fileName, GeodataLetters, GeodataRefusal};
    lines.wordsAsText = "S";  // a title "Survey 2024" leaves the region unset, as it always did
    return lines;
}

// x, y, z of the point whose E was read last, as written in the file (the
// caller scales them); `record` reads the file after the E.
void readGeodataPoint(CaseRecord& record, double* v);
