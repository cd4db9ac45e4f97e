// Slope stability and movement of the slide block (the sediment body block,
// block record 2 after the one grid block): the local stability of its
// columns, the grouping of unstable columns into slides, each slide's sliding
// surface and forces, and the movement of the slides.
#pragma once

#include "core/model/run_state.h"

// The slide list. Entries are list positions 0 .. MaxListedSlides - 1; the
// list ends at the first BVal of 0 (BVal and BslideArea live in run_state.h).
// The last entry of BVal is never a slide: it stays 0 as the list's end mark.
constexpr int MaxListedSlides = MaxSlideMarkers - 1;

// The factor of safety of each listed slide is SlideSafetyFactor (run_state.h).
extern int BCen[MaxSlideMarkers];                   // centre bed cell (0: none)
extern double SlideHeight[MaxSlideMarkers];         // highest minus lowest column top (m)
extern double SlideLength[MaxSlideMarkers];         // plan length between them (m)
extern double SlideDepthRatio[MaxSlideMarkers];     // sliding depth over slide length
extern double SlideTargetLevel[MaxSlideMarkers];    // target sliding level at the centre (m)
extern double SlidePlane[MaxSlideMarkers][5];       // reference plane (slidePlaneCoefficients)
extern double SlidePlaneDepth[MaxSlideMarkers];     // deepest sliding level below that plane (m)
extern double SlideSourceFactor[MaxSlideMarkers];   // load factor of the safety-factor search
extern double SlideDeficitMax[MaxSlideMarkers];
// Force means per unit plan area (Pa) and thickness means (m) of slideForces.
extern double SlideCohesion[MaxSlideMarkers], SlideFriction[MaxSlideMarkers];
extern double SlideGravityI[MaxSlideMarkers], SlideGravityJ[MaxSlideMarkers];
extern double SlideGroundwaterI[MaxSlideMarkers], SlideGroundwaterJ[MaxSlideMarkers];
extern double SlideThickness[MaxSlideMarkers], SlideWetThickness[MaxSlideMarkers];
extern double SlideDryThickness[MaxSlideMarkers];

// 0 until the first slide location of the program run has ended.
extern int SlideLocationStarted;

// Movement of a slide: a flow computation on the slide block in slide mode,
// then the slide location. 0, or -1 when there is no slide block or the flow
// stopped on an error.
int slideMovement();

// Stability of the slide block and the location of the slides: labels the
// unstable columns, lists the slides, solves their sliding surfaces and drops
// the stable ones. The result is not used.
int ComputeSlideLocation();

// Position in the slide list of label v, -1 when v is not listed: set by
// slideSetup, renewed by indexSlideList after the list has changed.
int slideListPosition(int v);
void indexSlideList();

// The block slides of F 236 3: moves the slide block; returns the result of
// the surface update that follows the move.
int blockSlides();

// Three forward and backward Gauss-Seidel pairs of the plan equation in the
// equation context's arrays at the bottom cells of bed cells first..last:
// north and south are the next and the previous bed cell, east and west the
// bed cells of the bottom cell's neighbours; every new value is at most cap.
void slideLineSolver(double* values, int first, int last, double cap);

// Labels the slides of the slide block, lists them (BVal) and sets their
// geometry. Expects Cap of the columns found stable at 1e10 or more and the
// stability deficit in Bslide2.
void slideSetup();

// Force and thickness means of listed slide k; returns and stores its factor
// of safety (resisting over driving force).
double slideForces(int k);

// The reference plane of slide k through its highest (w) and lowest (A)
// columns: zBot at A, zTop at w, level across the line between them.
void slidePlaneCoefficients(int k, int w, int A, double zTop, double zBot);

// Level of the reference plane of slide k at plan point (x, y).
double slidePlaneLevel(int k, double x, double y);

// Test hook: when set, ComputeSlideLocation calls it instead of computing
// (nullptr: compute).
void setSlideLocationObserver(void (*observer)());

// Tests: forgets the first call of the program run, the once-only warnings
// and the slide list.
void resetSlideState();
