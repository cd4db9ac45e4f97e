// The smooth and transitional wall laws of F 15 5, 8, 9 and 19.
//
// They are branches of wallLaws: it has raised F 16, set Karman, handled
// F 24 3 and cleared Cap and Csource of the wall cells of first..last before
// it calls one of them with its constants; each adds the wall terms of the
// equation in the context to the wall cells of the range. The shallow-column
// passes of F 92 do not run for these laws.
#pragma once

#include "core/flow/wall_laws.h"

// F 15 5: viscous sublayer below y+ 11.63, the smooth log law ln(9 y+) above.
void smoothWallLaw(int first, int last, const WallLawConstants& k);

// F 15 8: the law for the transition from smooth to rough walls (roughness
// Croughness on every face); F 15 9 (bedSlope) adds the correction for flow
// towards or away from the bed and treats top and bottom walls apart in k.
void transitionalWallLaw(int first, int last, const WallLawConstants& k, bool bedSlope);

// F 15 19: smooth side walls, rough bed.
void smoothSideWallLaw(int first, int last, const WallLawConstants& k);
