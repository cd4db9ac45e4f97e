#include "gui/common/wx_text.h"

#include <climits>
#include <cmath>
#include <cstdlib>

bool parseLeadingDouble(const char* text, double& value) {
    if (!text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parseLeadingInt(const char* text, int& value) {
    if (!text) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

// Field texts hold ASCII digits; UTF-8 keeps them and any other character
// simply ends the number.
bool parseLeadingDouble(const wxString& text, double& value) {
    return parseLeadingDouble(text.utf8_str().data(), value);
}

bool parseLeadingInt(const wxString& text, int& value) { return parseLeadingInt(text.utf8_str().data(), value); }
