// Wall terms of the coupled fields of the fast flow loop, taken equation by
// equation from wallLaws, for tests that run the fast driver on walls while
// its own coupled wall laws are a placeholder: installed as the observer of
// that placeholder, it fills FastCoeff and Csourcem rows 0-4 of the wall cells
// of CellFirst..CellLast as the per-equation drivers' wall laws would fill
// their Cap and Csource. Once the coupled wall laws are built the placeholder
// is no longer reached and the tests run on the real ones.
#pragma once

// The wall terms of the five rows (Cap and Csource serve as scratch).
void coupledWallLawsByEquation();

// Lets the placeholder go on and installs the observer above (replacing any
// other observer of the placeholder recorder).
void useCoupledWallLawsByEquation();
