// Reference concentration of a bed of sand mixed with mud (Hillebrand).
//
// The clay share (sizes of 2 micrometres or less) decides: above 8 % the bed
// is cohesive (an erosion-rate law above a threshold that grows with the bed
// density), at 5 % or less it is sand (van Rijn with Egiazaroff's hiding), in
// between the two are blended. The solid density 2650 kg/m3 is fixed here.
#pragma once

struct MudBedInputs {
    double tau;          // bed shear (Pa)
    double w;            // critical shear of the size (Pa)
    double D;            // diameter of the size (m)
    int option;          // 1: reference level from the roughness and the depth
    double a1, a2, a3;   // van Rijn coefficients
    double zc;           // half height of the bottom cell (m)
    double h;            // water depth (m)
    double Dfac;         // D* per metre of diameter
    double ks;           // roughness of the bottom cell (m)
    double ws;           // fall velocity of the size (m/s)
    double d50;          // median diameter of the top layer (m)
    double phis;         // solid fraction of the top layer
    const double* f;     // shares f[1..nf] of the top layer
    const double* Dn;    // diameters D[1..nf]
    int nf;
};

// The reference concentration (volume fraction), 0 or more. A negative
// result is noted in the file "test" and given as 0.
double mudBedConc(const MudBedInputs& in);
