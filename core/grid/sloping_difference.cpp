/*
 * Reduces either neighbour case to a pressure change d, distances L and H and a line inclination
 * a, which one closing formula turns into the result.
 */
#include "core/grid/sloping_difference.h"

#include <algorithm>
#include <cmath>

#include "core/model/unstructured_arrays.h"

double slopingDifference(int c, int plus, int minus, double& m, double l) {
    double d, L, H, a;
    auto dist = [](int x, int y, double& d3, double& dh) {
        const double dx = Cxcenter[x] - Cxcenter[y], dy = Cycenter[x] - Cycenter[y], dz = Czcenter[x] - Czcenter[y];
        dh = std::sqrt(dx * dx + dy * dy);
        d3 = std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    if (plus > 0 && minus > 0) {
        double d3, dh;
        dist(plus, minus, d3, dh);
        d = 0.5 * (Cpres[plus] - Cpres[minus]);
        L = 0.5 * d3;
        H = 0.5 * dh;
        a = std::asin(std::clamp((Czcenter[plus] - Czcenter[minus]) / d3, -1.0, 1.0));
    } else if (plus > 0 || minus > 0) {
        const int o = plus > 0 ? plus : minus;
        double d3, dh;
        dist(o, c, d3, dh);
        // Both forms run from the minus side to the plus side, so the sign matches the
        // two-neighbour case.
        d = plus > 0 ? Cpres[plus] - Cpres[c] : Cpres[c] - Cpres[minus];
        L = d3;
        H = dh;
        const double dz = plus > 0 ? Czcenter[plus] - Czcenter[c] : Czcenter[c] - Czcenter[minus];
        a = std::asin(std::clamp(dz / d3, -1.0, 1.0));
    } else {
        return 0.0;
    }
    // Coincident centres give 0/0 in the asin argument, but H is then 0 and this returns before a
    // is used.
    if (!(H > 0.0) || !(l > 0.0)) return 0.0;
    const double beta = 1.570796326 - a;
    const double sb = std::sin(beta);
    if (sb == 0.0) return 0.0;
    m = m + 1e-20;
    // Here g is the pressure gradient's angle from the vertical, solved from its components m/l
    // upwards and d/L along the line. With d 6, L 5, rise 3 and m/l 2, both terms are 0.6 and the
    // result is 0.
    const double g = std::atan((d * l / (L * m) - std::cos(beta)) / sb);
    return m / (std::cos(g) * l) * std::sin(g) * H;
}
