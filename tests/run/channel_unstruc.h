// A saved grid written by hand: the straight channel of 10 x 5 columns
// (grid lines 1..11 x 1..6, 10 m by 2 m) as a type 4 "unstruc" file (no
// points, cells or faces: the grid is generated anew after reading), with
// the control file it belongs to. Pieces can be replaced to damage the file.
#pragma once

#include <string>

// "G 1 13 8 11 1", "W 1 50 1.0 1.0", small F 65 capacities, then extra.
std::string channelControl(const std::string& extra = "");

struct ChannelFile {
    std::string header = "4 0 0 1 0 0 0 0\n";
    std::string blocks = "2 11 2 6 0 1 11 1 0 1 0 0 0 0 0 0 0 0.000000 0.000000\n";
    std::string groups;   // nine "1 0 0 1 151 0 0 0.000000 0.000000" lines, each with an empty face line
    std::string loads;    // ten "0 0 0.000000" lines
    std::string columns;  // 66 lines "0 0.000000 1.000000 x y", x = 10 (i - 1), y = 2 (j - 1)
    std::string interfaces;
    ChannelFile();
    std::string text() const { return header + blocks + groups + loads + columns + interfaces; }
    // Replaces the header line of group g (1..9).
    void setGroup(int g, const std::string& line);
};
