// Straight rough flumes run to convergence for the physics checks, and the
// one-dimensional open-channel hydraulics they are checked against.
//
// The friction law is the rough-channel law U / u* = 5.75 log10(12.2 R / ks)
// with u* = sqrt(g R S); bed and walls have the same roughness ks.
#pragma once

#include "support/flume_case.h"

#include <string>
#include <vector>

constexpr double Gravity = 9.81;

// Friction slope of the law for mean velocity u and hydraulic radius r.
double lawFrictionSlope(double u, double r, double ks);

// Normal depth of the law in a rectangular channel.
double lawNormalDepth(double q, double width, double slope, double ks);

// Standard-step curve of the law (steps of at most 5 cm) from depth h0 at x0
// upstream to x = 0; the depths at the grid lines x = 0, dx, ... up to x0.
// The friction slope of the law is multiplied by `frictionScale`.
std::vector<double> standardStepDepths(const FlumeShape& shape, double ks, double x0, double h0,
                                       double frictionScale = 1.0);

// What a converged run leaves behind, read before the case arrays go.
struct FlumeRun {
    bool converged = false;
    std::string logTail;
    int cellsPerColumn = 0;
    std::vector<double> sectionFlux;  // kg/s through grid line i = 2 .. columnsX (index i)
    double worstCellDefect = 0;       // largest |net outflow| of a cell away from the ends (kg/s)
    std::vector<double> pressure;     // section mean pressure per column i (index i)
    std::vector<double> depth, level; // per grid line i (index i)
    std::vector<double> centreZ, centreU;  // centre line at the profile column, bed up
    std::vector<double> centreK, centreEpsilon;  // k and epsilon there
    double centreBedUstar = 0;        // u* of the bed shear there (rough law)
    double centreBedK = 0;            // k of the bed cells there
    double worstAsymmetry = 0;        // largest |u(y) - u(W - y)|, |v(y) + v(W - y)|, |w(y) - w(W - y)| (m/s)
};

// Runs the case in the current folder from a reset case state and reads
// the fields; the centre profile is taken at grid column `profileColumn`.
FlumeRun runFlume(const std::string& control, const std::string& koosurf, const FlumeShape& shape,
                  int profileColumn);

// One row of the sediment run's continuity table (kg; the last two columns
// in per cent), as the log prints it.
struct ContinuityRow {
    int size = 0;
    double in = 0, out = 0, suspension = 0, bedLayerChange = 0, bedChange = 0, defect = 0, defect2 = 0,
           percent = 0, percent2 = 0;
    // The largest of the terms the Defect adds up (the suspension as its
    // change since the start `suspension0`).
    double largestTerm(double suspension0) const;
};

// The rows of size 1 of every continuity table in the log, in order.
std::vector<ContinuityRow> continuityRows(const std::string& log);
