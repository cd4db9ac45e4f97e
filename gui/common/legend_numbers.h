// Numbers as the legends and scale bars show them: plain decimals a reader
// takes in at a glance (no exponent), and scale bars of round lengths.
#pragma once

#include <string>

// v with about `significant` significant digits in plain decimal notation
// (at most 12 decimals, trailing zeros dropped): 1.00167 -> "1.0017",
// 1013.189551 -> "1013.2", 0.000123456 -> "0.00012346", 2.5e-15 -> "0".
std::string plainNumber(double v, int significant = 5);

// The longest round length (1, 2 or 5 times a power of ten) not above
// longest: 35.79 -> 20, 7.2 -> 5, 0.14 -> 0.1. A length that is not a
// positive finite number comes back as it is.
double roundLength(double longest);
