#pragma once
// The contour range shared by every contour drawing and the range mode of
// each view kind. Mode 0: the drawing computes the range from the data and
// stores it here; 1: the stored range is used; -1: a range dialog is open
// (drawings keep using the stored range until it answers).
extern double ContourMin;
extern double ContourMax;
extern int ContourMapRangeMode;     // all contour maps
extern int ContourVectorRangeMode;  // all contour-vector maps
extern int LongRangeMode;           // all longitudinal profiles
