// Why Generate > 3D grid made no cells, in the grid editor's words: no block
// to build from, or a water level at or below the bed everywhere, and what
// to do about it; else where the log says more.
#pragma once

#include <string>

std::string emptyGridAdvice();
