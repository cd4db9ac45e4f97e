/*
 * Fills the pieces of a hand-written grid file with defaults that a test can overwrite before
 * text() joins them.
 */
#include "run/channel_unstruc.h"

#include <cstdio>

std::string channelControl(const std::string& extra) {
    return "T   Straight channel\n"
           "G 1 13 8 11 1\n"
           "W 1 50 1.0 1.0\n"
           "F 65 2000 4000 3000 10 10\n" +
           extra;
}

ChannelFile::ChannelFile() {
    for (int g = 1; g <= 9; ++g) groups += "1 0 0 1 151 0 0 0.000000 0.000000\n\n";
    for (int r = 0; r < 10; ++r) loads += "0 0 0.000000\n";
    char line[128];
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 6; ++j) {
            // The last point, i = 11 and j = 6, lands at x = 100, y = 10.
            std::snprintf(line, sizeof line, "0 0.000000 1.000000 %lf %lf\n", 10.0 * (i - 1), 2.0 * (j - 1));
            columns += line;
        }
}

// Rebuilds all nine groups, so a second call undoes the first; line needs its own newline, as the
// one added makes the empty face line.
void ChannelFile::setGroup(int g, const std::string& line) {
    std::string text;
    for (int k = 1; k <= 9; ++k) text += (k == g ? line : std::string("1 0 0 1 151 0 0 0.000000 0.000000\n")) + "\n";
    groups = text;
}
