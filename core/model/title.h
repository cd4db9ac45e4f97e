// Bounded reading of the case title.
//
// The title lives at positions 1..69 of Title; position 0 belongs to whoever
// stored it first and a terminator inside the buffer is not guaranteed (the
// control-file reader and the start-up scan write it while windows read it).
// Every reader goes through caseTitle, which never looks past position 69.
#pragma once

#include <cstddef>
#include <string>

// Highest position of Title that holds a character of the title.
constexpr int TitleLastPosition = 69;

// Copies positions 1..69 of Title into out, stopping at the first zero byte,
// at most n - 1 characters, always terminated (n > 0). Returns the length.
std::size_t caseTitle(char* out, std::size_t n);

// The same as a string.
std::string caseTitle();
