// Allocation of the structured case arrays (indexed by grid line i, j and
// level k), sized by the control file.
#pragma once

// Allocates every structured array whose condition holds and whose pointer is
// still null. 0 when every array exists, -1 when an allocation failed.
int allocateStructuredArrays();
