/*
 * Turns typed text into numbers, leniently or strictly, and tells the user why a dialog field was
 * refused. The parseLeading functions take whatever number a text begins with. The field readers
 * go through readFieldValue, which has fieldNumberProblem judge the whole text; an empty problem
 * string means success, and anything else is wrapped by fieldRefusal, logged and shown in a box.
 * The output argument is written only on success, so a caller's old value survives a refusal.
 */
#include "gui/common/wx_text.h"
#include "gui/common/window_log.h"

#include "core/model/case_number.h"
#include "core/model/log.h"
#include "gui/common/dialogs.h"

#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <climits>
#include <cmath>
#include <cstdlib>

bool parseLeadingDouble(const char* text, double& value) {
    if (!text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan" and returns an infinity for "1e999"; isfinite refuses
    // them all. end == text means that no character was converted.
    if (end == text || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parseLeadingInt(const char* text, int& value) {
    if (!text) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    // Where long is wider than int, 3000000000 becomes INT_MAX here; where both have the same
    // width, strtol has already limited the result to these bounds.
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

// Field texts hold ASCII digits; UTF-8 keeps them and any other character
// simply ends the number.
bool parseLeadingDouble(const wxString& text, double& value) {
    // The buffer from utf8_str lives until the end of the full expression, so the pointer stays
    // valid throughout the call.
    return parseLeadingDouble(text.utf8_str().data(), value);
}

bool parseLeadingInt(const wxString& text, int& value) { return parseLeadingInt(text.utf8_str().data(), value); }

namespace {
bool fieldBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string fieldNumberProblem(const std::string& text, bool real, double& value) {
    std::size_t start = 0, end = text.size();
    while (start < end && fieldBlank(text[start])) ++start;
    while (end > start && fieldBlank(text[end - 1])) --end;
    if (start == end) return "the field is empty";
    const std::string typed = text.substr(start, end - start);
    const char* p = typed.c_str();
    const CaseValue v = scanStrictValue(p, real);
    if (v.form != NumberForm::Number) return notANumberText(v);
    // After a blank a unit or a word may follow ("101.5 m"), not a number:
    // "1 000" is no number typed as one.
    while (*p && fieldBlank(*p)) ++p;
    if (*p) {
        const char* rest = p;
        const CaseValue after = scanCaseValue(rest, true);
        if (after.form != NumberForm::None) {
            // "1 000" gets here with p at "000"; the refusal then suggests "1000".
            std::string joined;
            for (char c : typed)
                if (!fieldBlank(c)) joined += c;
            return "the value \"" + typed + "\" is not a number (a blank inside it: numbers are typed without one, " +
                   joined + ")";
        }
    }
    double x = 0;
    int i = 0;
    // A well-formed number can still fail the conversion to the wanted type, so value is set only
    // after it.
    if (real ? !caseValueReal(v, x) : !caseValueInt(v, i)) return notANumberText(v);
    value = real ? x : i;
    return "";
}

std::string fieldRefusal(const std::string& dialog, const std::string& field, const std::string& problem) {
    return dialog + ", field " + field + ": " + problem;
}

namespace {
bool readFieldValue(const wxTextCtrl* field, const char* label, bool real, double& value, wxTopLevelWindow* dialog) {
    // Field texts are shown in UTF-8; digits of another script stay bytes
    // beyond ASCII and are named as such.
    const std::string text(field->GetValue().utf8_str().data());
    double read = 0;
    const std::string problem = fieldNumberProblem(text, real, read);
    if (problem.empty()) {
        value = read;
        return true;
    }
    const wxString title = dialog ? dialog->GetTitle() : wxString();
    const std::string refusal = fieldRefusal(std::string(title.utf8_str().data()), label, problem);
    logWindowLine(refusal);
    dialogs().messageBox(wxString::FromUTF8(refusal.c_str()), title, wxOK | wxICON_ERROR, dialog);
    return false;
}
}  // namespace

void refuseInDialog(const std::string& why, wxTopLevelWindow* dialog) {
    const wxString title = dialog ? dialog->GetTitle() : wxString();
    const std::string refusal = std::string(title.utf8_str().data()) + ": " + why;
    logWindowLine(refusal);
    dialogs().messageBox(wxString::FromUTF8(refusal.c_str()), title, wxOK | wxICON_ERROR, dialog);
}

bool readFieldReal(const wxTextCtrl* field, const char* label, double& value, wxTopLevelWindow* dialog) {
    return readFieldValue(field, label, true, value, dialog);
}

bool readFieldInt(const wxTextCtrl* field, const char* label, int& value, wxTopLevelWindow* dialog) {
    // The detour through double loses nothing: with real false the number comes from an int, and a
    // double holds every 32-bit int exactly.
    double v = value;
    if (!readFieldValue(field, label, false, v, dialog)) return false;
    value = static_cast<int>(v);
    return true;
}
