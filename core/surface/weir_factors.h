// Weir factors of the surface update: WeirFactor scales the level fluxes of
// the F 36 4 level equation, WeirSlopeFactor the level corrections of the
// level update and the pressure rule. Both are 1.0 until a surface update
// sets them.
#pragma once

extern double WeirFactor, WeirSlopeFactor;
