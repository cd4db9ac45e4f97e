// The surface time log "ravavu-t": one row per surface update while F 1 asks
// for time-series columns. The update writes the first thirteen columns; the
// finishing steps close the row with the mean depth after the update.
#pragma once

struct SurfaceLogRow {
    double time;         // stimet
    double dh;           // reference level minus the level at the reference grid point
    double zcenter;      // Czcenter of the reference cell
    double kdist;        // Ckdist of the reference cell
    int cell;            // the reference cell
    int i, j;            // the reference column
    double level;        // level at the reference grid point
    double zref, pref;   // GlobZRef, GlobPresRef
    double residual;     // pressure-correction residual
    double braiding;     // braidingCount
    double depth;        // meanWaterDepth before the update
};

// Writes the first part of a row; the first row of the program run creates
// the file with its header. When the file cannot be opened the row is not
// written (one warning per run) and no row counts as open.
void writeSurfaceLogRow(const SurfaceLogRow& row);

// True while the current surface update has a row waiting for its last column.
bool surfaceLogRowOpen();

// Appends the last column ("%lf\n") to the row this surface update started;
// does nothing when it started none.
void finishSurfaceLogRow(double dep2);

// Forgets an unfinished row (a new surface update starts).
void dropSurfaceLogRow();

// Back to the program start: no file created yet, no warning given (tests run
// many cases in one process; the program never calls it).
void resetSurfaceLog();
