// Files the editors write from memory: the geodata points ("E x y z" lines and
// the end line "Z 0 0 0") and the fixpoints as W 6 data sets for the control
// file. A failed open or write is reported in StatusText, never silently.
#pragma once

// The points as held in memory (after the F 225 scale and offset of the
// reader). No file without points. openError and writeError are the status
// texts of a failed open and of a failed write or close.
void writeGeodataPoints(const char* fileName, const char* openError, const char* writeError);

// "geodata.new", written by the grid editor.
void writeGeodataNew();

// "control.fix": one "W 6 i j" line per fixpoint; empty without fixpoints.
void writeFixpointFile();
