#include "support/short_reach.h"

#include <cstdio>

std::string shortReachKoosurf(const ShortReach& r) {
    std::string text;
    char line[128];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 5; ++j) {
            const double bed = r.fall * (21 - i) / 20;
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.4f %.4f\n", i, j, r.dx * (i - 1), 3.0 * (j - 1), bed,
                          bed + r.depth);
            text += line;
        }
    return text;
}

std::string shortReachLines(const ShortReach& r) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "G 1 23 7 8 1\nW 1 %g %g %g\nF 64 11\nF 314 1 1\nF 237 1 %g\nF 237 2 %g\n"
                  "K 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n",
                  r.strickler, r.discharge, r.depth, r.discharge, r.discharge);
    return text;
}
