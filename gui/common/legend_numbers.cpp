/*
 * Both functions find a number's decade from its decimal logarithm and work from there.
 */
#include "gui/common/legend_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string plainNumber(double v, int significant) {
    if (!std::isfinite(v)) return v != v ? "nan" : (v > 0 ? "inf" : "-inf");
    if (v == 0) return "0";
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    // For 1013.189551 the magnitude is 3, so five digits leave 5 - 1 - 3 = 1 decimal: "1013.2".
    const int decimals = std::clamp(significant - 1 - magnitude, 0, 12);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value prints as "-0.000000000000", which the stripping above leaves as "-0".
    if (s == "-0") s = "0";
    return s;
}

double roundLength(double longest) {
    if (!(longest > 0) || !std::isfinite(longest)) return longest;
    const double decade = std::pow(10.0, std::floor(std::log10(longest)));
    // For 35.79 the decade is 10: 50 is too long, 20 fits. The tolerance absorbs rounding errors
    // in the decade.
    for (double step : {5.0, 2.0, 1.0})
        if (step * decade <= longest * (1 + 1e-12)) return step * decade;
    return decade;
}
