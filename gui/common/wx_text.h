// Texts of the core shown in windows.
//
// The core's texts (titles, status lines, file names) are plain 8-bit
// strings. wxString's implicit conversion from const char* decodes them in the
// C locale and yields an empty string for any byte of 0x80 or above, so every
// such text goes through wx8, which maps each byte to the same code point.
#pragma once

#include <wx/string.h>

#include <string>

class wxTextCtrl;
class wxTopLevelWindow;

inline wxString wx8(const char* s) { return s ? wxString::From8BitData(s) : wxString(); }

// Leading number of a text (strtod / strtol, leading blanks skipped,
// trailing characters ignored): "12.7abc" gives 12.7 (the dialogs' fields
// are read by readFieldReal and readFieldInt below, which refuse it). False ("no number")
// when the text does not start with a finite number; value is then unchanged.
// Integers beyond the int range are clamped to it.
bool parseLeadingDouble(const char* text, double& value);
bool parseLeadingInt(const char* text, int& value);
bool parseLeadingDouble(const wxString& text, double& value);
bool parseLeadingInt(const wxString& text, int& value);

// Numbers typed into the fields of the dialogs, by the rule of the case files
// (core/model/case_number.h): a field holds one finite number as typed (with
// blanks around it, and a unit or a word after a blank, "101.5 m"), or its
// value is refused. A refusal names the dialog, the field and what is wrong
// ("a decimal comma: numbers take a decimal point, 1.5"), in a message box
// of the dialog and in the log, and the value it would have set stays as it
// was: "1,5" read as 1 stored a discharge of 1 m3/s, and the next water flow
// failed on its continuity.

// What is wrong with the text as a number (a real, or a whole number where
// `real` is false), empty when it is one: then `value` holds it.
std::string fieldNumberProblem(const std::string& text, bool real, double& value);

// The refusal of a field, as the box and the log say it: "Give data for
// discharge group 1, field Discharge (m3/s): the value "1,5" is not a number (...)".
std::string fieldRefusal(const std::string& dialog, const std::string& field, const std::string& problem);

// The value of a field of `dialog` (named by its title); false, with the
// refusal shown in a message box over the dialog and logged as "Window:
// HH:MM:SS <refusal>", when the field holds no finite number as typed.
// `value` changes only when the field is read.
bool readFieldReal(const wxTextCtrl* field, const char* label, double& value, wxTopLevelWindow* dialog);
bool readFieldInt(const wxTextCtrl* field, const char* label, int& value, wxTopLevelWindow* dialog);

// A dialog's refusal of what was typed (the values are numbers, but not
// ones it can take): "<dialog title>: <why>" logged with the clock time and
// shown in a message box over the dialog, which stays open.
void refuseInDialog(const std::string& why, wxTopLevelWindow* dialog);
