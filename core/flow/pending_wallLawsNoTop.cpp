#include "core/flow/per_face_wall_laws.h"

// Placeholder until the per-face laws are built: Cap and Csource are left as
// the caller assembled them.
void wallLawsNoTop(int, int) {}
