// Cross-sections of block 1: a section is one grid line i with the columns
// (i, j), j = j0..j1, each walked from its lowest cell (zval[i][j][0]) up by
// Ccellt. Faces and cells outside the grid count as none, so a section of dry
// columns is empty and a broken column ends where it leaves the grid.
#pragma once

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>

struct Section {
    int i, j0, j1;
};

// Block 1's grid lines firstI..lastI clipped to the plan arrays, each as a
// section over block 1's columns; firstI > lastI when none is left.
struct SectionRange {
    int firstI, lastI, j0, j1;
};
inline SectionRange blockOneSections(int firstI, int lastI) {
    const BlockRecord& b = BlockTable[1];
    return {std::max(firstI, 0), std::min(lastI, ni + 1), std::max(b.jstart, 0), std::min(b.jend, nj + 1)};
}

// Visits every cell of section s with its level (1 at the bed).
template <class Visit>
void forSectionCells(const Section& s, Visit visit) {
    for (int j = s.j0; j <= s.j1; ++j) {
        int c = static_cast<int>(zval[s.i][j][0]);
        for (int level = 1; c >= 1 && c <= NoCells && level <= NoCells; ++level, c = Ccellt[c]) visit(c, level);
    }
}

// Sum of Fflux over the face of each section cell that `face` names.
inline double sectionSum(const Section& s, const int* face) {
    double sum = 0.0;
    forSectionCells(s, [&](int c, int) {
        const int f = face[c];
        if (f >= 1 && f <= NoSurfaces) sum += Fflux[f];
    });
    return sum;
}

inline void scaleSectionSide(const Section& s, const int* face, double factor) {
    forSectionCells(s, [&](int c, int) {
        const int f = face[c];
        if (f >= 1 && f <= NoSurfaces) Fflux[f] *= factor;
    });
}
