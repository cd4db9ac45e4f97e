// Texts of the core shown in windows.
//
// The core's texts (titles, status lines, file names) are plain 8-bit
// strings. wxString's implicit conversion from const char* decodes them in the
// C locale and yields an empty string for any byte of 0x80 or above, so every
// such text goes through wx8, which maps each byte to the same code point.
#pragma once

#include <wx/string.h>

inline wxString wx8(const char* s) { return s ? wxString::From8BitData(s) : wxString(); }

// Leading number of a field text (strtod / strtol, leading blanks skipped,
// trailing characters ignored): "12.7abc" gives 12.7. False ("no number")
// when the text does not start with a finite number; value is then unchanged.
// Integers beyond the int range are clamped to it.
bool parseLeadingDouble(const char* text, double& value);
bool parseLeadingInt(const char* text, int& value);
bool parseLeadingDouble(const wxString& text, double& value);
bool parseLeadingInt(const wxString& text, int& value);
