// Allocation of the unstructured case arrays (core/model/unstructured_arrays.h),
// sized and selected by the control file.
#pragma once

#include <cstddef>

// Allocates every unstructured array whose option holds and whose pointer is
// null. Returns the bytes allocated by this call, or -1 when an allocation
// failed (callers test the result against -0.01); what was allocated before a
// failure stays. Ends the process with -1 when the arrays exist already (they
// are created once per process), and with -3 when the log cannot be opened.
double allocateUnstructuredArrays();

// The form every caller other than a first-time allocation uses: allocates the
// arrays unless a complete allocation exists already (then 0). Safe to call
// from several threads and any number of times; it never ends the process for
// a repeated call. After a failed allocation a later call allocates only what
// is still missing.
double ensureUnstructuredArrays();

// VegData alone, with the extents of its F 115 row (F 201, (ni + 3)(nj + 3)
// bed cells), when it does not exist yet, whatever F 115 says: the STL
// conversion fills it without vegetation being on. Adds the bytes allocated to
// *bytes (on a failure those had so far); false when memory ran out.
bool ensureVegData(std::size_t* bytes);

// Extents of an allocated unstructured array by name, outermost first (for a
// per-cell array the element count, for Cconc the rows and the elements per
// row). Returns the number of extents, 0 when the array does not exist.
int unstructuredArrayExtents(const char* name, std::size_t extents[4]);

// Test hook: the allocation of the named array fails as if memory ran out
// (nullptr: no failure).
void injectUnstructuredFailure(const char* name);
