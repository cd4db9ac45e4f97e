// The smooth and transitional wall laws of F 15 5, 8, 9 and 19.
//
// They are branches of wallLaws: it has raised F 16, set Karman, handled
// F 24 3 and cleared Cap and Csource of the wall cells of first..last before
// it calls one of them with its constants; each adds the wall terms of the
// equation in the context to the wall cells of the range. The shallow-column
// passes of F 92 do not run for these laws.
#pragma once

#include "core/flow/wall_laws.h"

// F 15 5: viscous sublayer below y+ 11.63, the smooth log law ln(9 y+) above
// (11.626 in the velocity equations).
void smoothWallLaw(int first, int last, const WallLawConstants& k);

// F 15 8: the law for the transition from smooth to rough walls (roughness
// Croughness on every face); F 15 9 (bedSlope) adds the correction for flow
// towards or away from the bed and treats top and bottom walls apart in k.
// The k and velocity equations take the wall distances without the 1000 m
// limit of the other laws.
void transitionalWallLaw(int first, int last, const WallLawConstants& k, bool bedSlope);

// F 15 19: smooth side walls, rough bed.
void smoothSideWallLaw(int first, int last, const WallLawConstants& k);

// The transitional wall-law factor u / u* for the wall distance in wall
// units y+, the roughness Reynolds number ks+ = ks u* / nu and the von Karman
// value kappaT: the smooth law ln(9 y+) / kappaT for ks+ < 2.25, the rough
// law ln(30 y / ks) / kappaT for ks+ > 90, the blend between; below y+ 11.7
// the value at 11.7 scaled by y+ / 11.7; at least 0.025.
double transitionalFactor(double yplus, double ksplus, double kappaT);

// The same for a bed with flow towards or away from it: F + 0.25 sigma F^2
// before the floor, with sigma = u.n / u* (bed normal) limited to [-0.1, 0.4].
double slopedTransitionalFactor(double yplus, double ksplus, double kappaT, double sigma);
