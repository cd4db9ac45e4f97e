// Searches of the texts the tests read back (log files, written result files,
// a driver's output): whether a text holds a part, how often, whether it ends
// with one, and its lines. One definition for every test file, so that test
// files can be compiled together in one unit.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Counts overlapping matches too: "aa" occurs twice in "aaa".
inline int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

inline bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A message as it ends the log of a fatal end: blank lines after its last
// line go, and one line end follows it (the reason is the log's last line).
inline std::string asLogEnd(std::string message) {
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return message + "\n";
}

// A part of the log searched for where it may end the log of a fatal end:
// blank lines at its end count as one line end (a part without one stays).
inline std::string oneLineEnd(std::string part) {
    if (part.empty() || part.back() != '\n') return part;
    return asLogEnd(part);
}

// The lines without their line ends; a last line without one is kept.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
