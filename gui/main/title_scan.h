// The provisional case title read at start-up, before the computation
// thread's control-file reader writes the whole title line.
#pragma once

#include <string>

// Characters of the control file examined for the title's letter T.
constexpr int TitleScanLimit = 10000;

// Zeroes Title, then stores at positions 1..69 the word after the first
// capital T of the file at path: at most TitleScanLimit characters are
// examined, a byte 255 (end-of-data mark) ends the search, blanks and line
// ends after the T are skipped, and the word ends at white space, end of
// file or byte 255; a longer word keeps its first 69 characters. No T: the
// title stays empty. No file: "Have not found file 'control' ".
// Returns the stored text (up to a zero byte it may hold).
std::string scanProvisionalTitle(const char* path);
