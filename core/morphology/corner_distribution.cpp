// The four-corner record of a column's bed change: limits, multipliers and
// the passes that hand a change round the corners.
#include "core/morphology/corner_distribution.h"

#include <algorithm>

namespace {

// A corner may take this much when nothing limits it.
constexpr double Unlimited = 1000.0;

constexpr int EvenOrder[4] = {0, 1, 2, 3};
// All moves are raised before any corner is clipped, so the order changes only the rounding of the
// summed rest.
constexpr int OddOrder[4] = {1, 0, 3, 2};

}  // namespace

void startCorners(CornerRecord& r, double a) {
    for (int k = 0; k < 4; ++k) {
        r.move[k] = 0.0;
        r.factor[k] = a;
        r.minmove[k] = Unlimited;
        r.weight[k] = 1.0;
    }
}

CornerResult redistributeCorners(CornerRecord& r, double rest, double a, int maxPasses, double tolerance,
                                 CornerOrder order) {
    const int* corners = order == CornerOrder::Even ? EvenOrder : OddOrder;
    CornerResult result{rest, 0, 5};
    int l = 0;
    while (l < maxPasses) {
        if (order == CornerOrder::Odd) result.code = 3;
        // A corner clipped earlier still gets its share and is clipped again, so the rest shrinks
        // by degrees. With a and all factors 100, weights 1, rest 0.2 and a single limit of 0.05,
        // the first pass leaves 0.15 x 0.25 = 0.0375, the second 0.0375 x 0.25 = 0.0094.
        const double volume = result.rest * a;
        for (int k = 0; k < 4; ++k) r.move[k] += r.weight[k] * volume / r.factor[k];
        result.rest = 0.0;
        for (int n = 0; n < 4; ++n) {
            const int k = corners[n];
            if (r.move[k] > r.minmove[k]) {
                result.rest += (r.move[k] - r.minmove[k]) * r.factor[k] * 0.25 / a;
                r.move[k] = r.minmove[k];
            }
        }
        // Leaving here skips the count: a first pass that places everything returns passes 0.
        if (result.rest < tolerance) break;
        ++l;
    }
    result.passes = l;
    return result;
}

CornerResult placeCornersOnce(CornerRecord& r, double dz, double a) {
    const double size = dz < 0 ? -dz : dz;
    CornerResult result{0.0, 0, 5};
    for (int k = 0; k < 4; ++k) {
        // The move is set, not added to, and stays unclipped, so placedVolume also counts what is
        // reported as rest.
        r.move[k] = r.weight[k] * size * a / r.factor[k];
        result.rest += std::max(0.0, r.move[k] - r.minmove[k]) * r.factor[k] * 0.25 / a;
    }
    return result;
}

void cornerLimits(CornerRecord& r, int f163, double dz, const double z[4], const double lowest[4],
                  const double water[4]) {
    for (int k = 0; k < 4; ++k) {
        if (f163 == 2)
            r.minmove[k] = Unlimited;
        else if (dz < 0)
            r.minmove[k] = std::max(0.0, z[k] - lowest[k]);
        else
            r.minmove[k] = f163 == 1 ? std::max(0.0, water[k] - z[k]) : Unlimited;
    }
}

void scaleFactors(CornerRecord& r, const double multiplier[4]) {
    double before = 0.0, after = 0.0;
    for (int k = 0; k < 4; ++k) {
        before += r.factor[k];
        r.factor[k] *= multiplier[k];
        after += r.factor[k];
    }
    // Factors of 100 with multipliers 2, 1, 1, 1 sum to 500 instead of 400 and end as 160, 80, 80,
    // 80.
    for (int k = 0; k < 4; ++k) r.factor[k] *= before / after;
}

void scaleWeights(CornerRecord& r, const double multiplier[4]) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        r.weight[k] *= multiplier[k];
        sum += r.weight[k];
    }
    // The small term keeps four zero weights at 0 instead of dividing by zero.
    for (int k = 0; k < 4; ++k) r.weight[k] *= 4.0 / (sum + 1e-20);
}

double placedVolume(const CornerRecord& r) {
    double v = 0.0;
    for (int k = 0; k < 4; ++k) v += r.move[k] * r.factor[k] * 0.25;
    return v;
}
