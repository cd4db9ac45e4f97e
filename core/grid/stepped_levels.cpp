// The stepped vertical grid (F 64 9): top-aligned cells whose lowest layer
// follows the bed, except along step lines, the grid lines where the cell
// counts of the two columns differ by more than the first F 232 value across
// a bed slope beyond its third. Across a step line the cells are joined level
// by level (a vertical wall), and the deeper column's levels go on below the
// bed at the line's points so the step stays sharp; a line ending inside the
// block takes one level from its end point. With a second F 232 value of 1
// isolated line ends are cleaned away first. The sweeps are order-dependent.
#include "core/grid/column_building.h"
#include "core/grid/depth_count_levels.h"
#include "core/grid/vertical_grids.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

inline double bed(int i, int j) { return zval[i][j][1]; }

// Half the mean bed rise over the mean plan distance from the points (a1, a2)
// to the points (b1, b2).
double lineSlope(int a1i, int a1j, int a2i, int a2j, int b1i, int b1j, int b2i, int b2j) {
    const double dz = (bed(b1i, b1j) + bed(b2i, b2j) - bed(a1i, a1j) - bed(a2i, a2j)) * 0.25;
    const double dx = Xgrid[b1i][b1j] + Xgrid[b2i][b2j] - Xgrid[a1i][a1j] - Xgrid[a2i][a2j];
    const double dy = Ygrid[b1i][b1j] + Ygrid[b2i][b2j] - Ygrid[a1i][a1j] - Ygrid[a2i][a2j];
    return dz / (0.5 * std::sqrt(dx * dx + dy * dy) + 1e-20);
}

struct StepLines {
    const BlockRecord& b;
    int least;     // first F 232 value: the smallest count difference
    double slope;  // third F 232 value

    // The lines of a grid point (0 outside the block's lines): unstructA below
    // and above it, unstructB left and right of it.
    int below(int i, int j) const { return lineA(i, j); }
    int above(int i, int j) const { return lineA(i, j + 1); }
    int left(int i, int j) const { return lineB(i, j); }
    int right(int i, int j) const { return lineB(i + 1, j); }
    int lineA(int i, int j) const {
        return i >= b.istart && i <= b.iend - 1 && j >= b.jstart && j <= b.jend ? unstructA[i][j] : 0;
    }
    int lineB(int i, int j) const {
        return i >= b.istart && i <= b.iend && j >= b.jstart && j <= b.jend - 1 ? unstructB[i][j] : 0;
    }

    bool steps(int u, double s) const { return (u < -least && s > slope) || (u > least && s < slope); }

    void find() const {
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend - 1; ++i) {
                const int u = activeij[i + 1][j] - activeij[i][j];
                const double s = lineSlope(i - 1, j, i - 1, j - 1, i + 1, j, i + 1, j - 1);
                unstructA[i][j] = steps(u, s) ? u : 0;
            }
        for (int j = b.jstart; j <= b.jend - 1; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                const int u = activeij[i][j + 1] - activeij[i][j];
                const double s = lineSlope(i, j - 1, i - 1, j - 1, i, j + 1, i - 1, j + 1);
                unstructB[i][j] = steps(u, s) ? u : 0;
            }
    }

    bool outline(int i, int j) const { return i == b.istart - 1 || i == b.iend || j == b.jstart - 1 || j == b.jend; }

    // cornermarkij: the lines meeting at each point, 1 raised to 2 on the outline.
    void countMarks() const {
        for (int j = b.jstart - 1; j <= b.jend; ++j)
            for (int i = b.istart - 1; i <= b.iend; ++i) {
                int n = 0;
                for (int line : {below(i, j), above(i, j), left(i, j), right(i, j)}) n += line != 0;
                cornermarkij[i][j] = n == 1 && outline(i, j) ? 2 : n;
            }
    }

    // stepij: the smallest step of the lines meeting at each point.
    void smallestSteps() const {
        for (int j = b.jstart - 1; j <= b.jend; ++j)
            for (int i = b.istart - 1; i <= b.iend; ++i) {
                int s = 0;
                for (int line : {below(i, j), above(i, j), left(i, j), right(i, j)})
                    if (line != 0 && (s == 0 || std::abs(line) < s)) s = std::abs(line);
                stepij[i][j] = s;
            }
    }

    // A line through a point with one line continues across it where the
    // counts step by more than one there.
    static void continueLine(int& line, int u) {
        if (std::abs(u) > 1) line = u;
    }

    // Ten passes removing pairs of neighbouring line ends and carrying single
    // ends on through their point.
    void clean() const {
        for (int pass = 0; pass < 10; ++pass) {
            for (int j = b.jstart; j <= b.jend - 1; ++j)
                for (int i = b.istart; i <= b.iend - 1; ++i) {
                    if (cornermarkij[i][j] != 1) continue;
                    if (cornermarkij[i - 1][j] == 1) {
                        unstructB[i][j] = 0;
                        cornermarkij[i - 1][j] = cornermarkij[i][j] = 0;
                    } else if (cornermarkij[i][j - 1] == 1) {
                        unstructA[i][j] = 0;
                        cornermarkij[i][j - 1] = cornermarkij[i][j] = 0;
                    }
                    if (cornermarkij[i][j] != 1) continue;
                    if (unstructA[i][j] != 0) continueLine(unstructA[i][j + 1], activeij[i + 1][j + 1] - activeij[i][j + 1]);
                    if (unstructA[i][j + 1] != 0) continueLine(unstructA[i][j], activeij[i + 1][j] - activeij[i][j]);
                    if (unstructB[i][j] != 0) continueLine(unstructB[i + 1][j], activeij[i + 1][j + 1] - activeij[i + 1][j]);
                    if (unstructB[i + 1][j] != 0) continueLine(unstructB[i][j], activeij[i][j + 1] - activeij[i][j]);
                }
            countMarks();
        }
        smallestSteps();
    }

    // A line without a step between two parallel lines stepping the same way
    // at both its ends becomes a step line.
    void closeGaps() const {
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend - 1; ++i) {
                const int u = activeij[i + 1][j] - activeij[i][j];
                if (unstructA[i][j] != 0 || u == 0) continue;
                if ((lineB(i, j) > 1 && lineB(i + 1, j) > 1) || (lineB(i, j - 1) < -1 && lineB(i + 1, j - 1) < -1))
                    unstructA[i][j] = u;
            }
        for (int j = b.jstart; j <= b.jend - 1; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                const int u = activeij[i][j + 1] - activeij[i][j];
                if (unstructB[i][j] != 0 || u == 0) continue;
                if ((lineA(i, j) > 1 && lineA(i, j + 1) > 1) || (lineA(i - 1, j) < -1 && lineA(i - 1, j + 1) < -1))
                    unstructB[i][j] = u;
            }
    }

    // A line ending inside the block takes one level from its end point.
    void shortenEnds() const {
        for (int j = b.jstart; j <= b.jend - 1; ++j)
            for (int i = b.istart; i <= b.iend - 1; ++i)
                if (cornermarkij[i][j] == 1) nolevelsij[i][j] -= 1;
    }
};

}  // namespace

int generateSteppedLevels() {
    if (!unstructA || !unstructB || !stepij) {
        logPrintf("Error: the stepped grid (F 64 9) has no step-line arrays: F 64 was not 9 when the arrays were "
                  "allocated\n");
        return -1;
    }
    LayerRules rules;
    rules.level = LevelRule::Stepped;
    rules.epsilon = 1e-20;
    rules.side = SideRule::StepLines;
    // makeCell, not makeCellIndexed: its diagonal corner rule would give a
    // cell beside a shallower column the bed point of that column's lowest
    // cell as its top corner (a cell of negative height); the builder shares
    // the corner points by position instead.
    rules.indexed = false;
    const double dry = Freal(94, 1), shallow = Freal(94, 2);
    for (int n = 1; n <= NoBlocks; ++n) {
        BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b) || b.slide != 0) continue;
        b.cellstart = NoCells + 1;
        b.surfstart = NoSurfaces + 1;
        b.pointstart = NoPoints + 1;

        for (int j = b.jstart - 1; j <= b.jend; ++j)
            for (int i = b.istart - 1; i <= b.iend; ++i) {
                std::fill(MGcell[i][j] + 1, MGcell[i][j] + nk + 1, 0);
                nolevelsij[i][j] = depthCountRule(zval[i][j][nk] - zval[i][j][1], dry, shallow, PassDepth, 0.6);
            }
        int last = NoCells;
        for (int j = b.jstart; j <= b.jend; ++j)
            for (int i = b.istart; i <= b.iend; ++i) {
                activeij[i][j] = columnCount(i, j);
                // Every block is numbered top-aligned, whatever its `interpolate`.
                last = numberTopAligned(i, j, last);
            }

        const StepLines lines{b, Fint(232, 1), Freal(232, 3)};
        lines.find();
        lines.countMarks();
        lines.smallestSteps();
        if (Fint(232, 2) == 1) lines.clean();
        lines.closeGaps();
        lines.shortenEnds();
        if (!buildLayeredColumns(b, rules)) return capacityOverflow();

        b.cellend = NoCells;
        b.surfend = NoSurfaces;
        b.pointend = NoPoints;
        b.active = 1;
    }
    return 0;
}
