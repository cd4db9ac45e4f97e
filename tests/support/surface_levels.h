// The water surface of block 1 as the surface tests compare it: the levels of
// its wet grid points, the largest move between two such surfaces, and the
// top of the F 91 reference column that a run must hold at its level.
#pragma once

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The levels of the wet grid points of block 1 (NaN where dry): a point is
// wet when one of the four columns around it holds cells.
inline std::vector<double> wetLevels() {
    std::vector<double> levels;
    const BlockRecord& b = BlockTable[1];
    auto wet = [](int i, int j) { return zval[i][j][0] > 0; };
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j)
            levels.push_back(wet(i, j) || wet(i, j + 1) || wet(i + 1, j + 1) || wet(i + 1, j) ? zval[i][j][nk] : NAN);
    return levels;
}

// The largest move of a point wet in both surfaces.
inline double largestLevelMove(const std::vector<double>& a, const std::vector<double>& b) {
    EXPECT_EQ(a.size(), b.size());
    double d = 0;
    for (std::size_t p = 0; p < std::min(a.size(), b.size()); ++p)
        if (!std::isnan(a[p]) && !std::isnan(b[p])) d = std::max(d, std::fabs(a[p] - b[p]));
    return d;
}

// The top of the reference column of F 91: the mean of its corner points.
inline double referenceTop() {
    const int i = Fint(91, 1), j = Fint(91, 2);
    return 0.25 * (zval[i - 1][j - 1][nk] + zval[i][j - 1][nk] + zval[i][j][nk] + zval[i - 1][j][nk]);
}
