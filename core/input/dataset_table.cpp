#include "core/input/dataset_table.h"
#include "core/model/log.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <unordered_map>

bool ControlReader::skipToValue() {
    bool newLine = lineEnded_;
    lineEnded_ = false;
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            newLine = true;
        } else if (!std::isspace(c)) {
            std::ungetc(c, file);
            break;
        }
    }
    return newLine;
}

void ControlReader::noteFailedNumber(bool newLine) {
    const int c = std::getc(file);
    if (c == EOF) return;
    std::ungetc(c, file);
    if (newLine || c == '\n' || (c != 0 && std::strchr(ControlLetters, c))) return;
    notConverted = true;
}

namespace {
// What was wrong with the first value of the data set being read that is not
// wholly a number; its refusal says it above the data set's own message.
std::string placeValueNote;
long numbersAfterValues = 0;  // warnings of a number after the last value, this reading
}  // namespace

// Text typed for a number that stands for none ("NaN", "Inf", "NA", "-",
// digits of another script) is not wholly a number on the value's own line,
// where it was meant for the value (with a capital it would start a data
// set, and the values from there kept their defaults without a word). On a
// later line it is what follows, as any text is.
CaseValue ControlReader::scanValue(bool real, bool newLine) {
    const long pos = std::ftell(file);
    CaseValue v = scanCaseValue(file, real);
    if (v.form == NumberForm::NotWhole && newLine && v.kind != NotANumber::Trailing &&
        v.kind != NotANumber::DecimalComma && v.kind != NotANumber::PointInInteger &&
        v.kind != NotANumber::OutOfRange && v.kind != NotANumber::TooLong && pos >= 0) {
        std::fseek(file, pos, SEEK_SET);
        v = CaseValue();
    }
    if (v.form == NumberForm::None) noteFailedNumber(newLine);
    if (v.form == NumberForm::NotWhole) {
        notWhole = notConverted = true;
        if (placeValueNote.empty()) placeValueNote = notANumberText(v);
    }
    return v;
}

bool ControlReader::readInt(int& v) {
    const CaseValue value = scanValue(false, skipToValue());
    if (value.form != NumberForm::Number) return false;
    return caseValueInt(value, v);
}

bool ControlReader::readReal(double& v) {
    const CaseValue value = scanValue(true, skipToValue());
    if (value.form != NumberForm::Number) return false;
    return caseValueReal(value, v);  // beyond the range ("1e999") is not wholly a number
}

bool ControlReader::readNumberOfDataSet(int& v) {
    skipToValue();
    long long x = 0;
    if (std::fscanf(file, "%lld", &x) != 1 || x < INT_MIN || x > INT_MAX) return false;
    v = static_cast<int>(x);
    return true;
}

bool ControlReader::readLetter(char& c) { return std::fscanf(file, " %c", &c) == 1; }

void ControlReader::skipBlanks() {
    if (skipToValue()) lineEnded_ = true;
}

std::string formatMessage(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

namespace {
// The data set being read (DataSetPlace): its file and its letter's position.
std::FILE* placeFile = nullptr;
long placePos = -1;
}  // namespace

DataSetPlace::DataSetPlace(std::FILE* file, long letterPos) : previousFile_(placeFile), previousPos_(placePos) {
    placeFile = file;
    placePos = letterPos;
    placeValueNote.clear();
}

DataSetPlace::~DataSetPlace() {
    placeValueNote.clear();
    placeFile = previousFile_;
    placePos = previousPos_;
}

void rejectDataSet(int exitCode, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The data set's line, then the message as the table gives it; its last
    // line ends the log, with one line end.
    std::string message(buf);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (placeFile) {
        const FileLine line = fileLineAt(placeFile, placePos);
        message = "In the control file, line " + std::to_string(line.number) + ": " + line.text + "\n" + message;
        // A value that is not wholly a number is the cause: say which it is.
        if (!placeValueNote.empty()) message = "Error in control file: " + placeValueNote + "\n" + message;
    }
    fatalLog(exitCode, "%s\n", message.c_str());
}

namespace {
bool blankOnLine(int c) { return c == ' ' || c == '\t' || c == '\r'; }
}  // namespace

void refuseMistypedNumber(const ControlReader& in, char letter) {
    std::FILE* f = in.file;
    if (f != placeFile || placePos < 0) return;
    const long here = std::ftell(f);
    // The letter must start its line, as a data set is written.
    for (long p = placePos - 1; p >= 0; --p) {
        std::fseek(f, p, SEEK_SET);
        const int c = std::getc(f);
        if (c == '\n') break;
        if (!blankOnLine(c)) {
            std::fseek(f, here, SEEK_SET);
            return;
        }
    }
    std::fseek(f, placePos + 1, SEEK_SET);
    std::string rest;
    for (int c; (c = std::getc(f)) != EOF && c != '\n' && rest.size() < 200;) rest += static_cast<char>(c);
    std::fseek(f, here, SEEK_SET);
    // A blank after the letter, then what stands for the number.
    std::size_t k = 0;
    while (k < rest.size() && blankOnLine(static_cast<unsigned char>(rest[k]))) ++k;
    if (k == 0 || k == rest.size()) return;
    const std::size_t start = k;
    while (k < rest.size() && !blankOnLine(static_cast<unsigned char>(rest[k]))) ++k;
    const std::string typed = rest.substr(start, k - start);
    // A number (".5": not a whole one) is no data-set number typed wrong.
    const char* t = typed.c_str();
    if (scanCaseValue(t, true).form == NumberForm::Number) return;
    // A number typed with a letter or a sign ("l6" for 16, "O" for 0, "!"
    // for 1) holds a digit, or values follow it; a word of a remark ("I
    // think ...") does neither.
    const bool digit = typed.find_first_of("0123456789") != std::string::npos;
    while (k < rest.size() && blankOnLine(static_cast<unsigned char>(rest[k]))) ++k;
    const char* after = rest.c_str() + k;
    const bool valuesFollow = scanCaseValue(after, true).form != NumberForm::None;
    if (!digit && !valuesFollow) return;
    std::string shown;
    for (char ch : typed) {
        const unsigned char u = static_cast<unsigned char>(ch);
        shown += u >= 0x20 && u < 0x7F ? ch : '?';
    }
    rejectDataSet(InputErrorExit,
                  "Error in control file: the number of the %c data set, \"%s\", is not a number (a data set is a "
                  "capital letter, a number and its values)",
                  letter, shown.c_str());
}

void rejectNotWhole(char letter, const ControlReader& in) {
    switch (letter) {
    case 'H': rejectDataSet(InputErrorExit, "Input error for H %d in control", in.dataSetNumber);
    case 'M': rejectDataSet(InputErrorExit, "Error for M %d data set", in.dataSetNumber);
    case 'Q': rejectDataSet(InputErrorExit, "Input error for Q %d in control", in.dataSetNumber);
    case 'N': rejectDataSet(InputErrorExit, "Input error for N data set in control file");
    default: rejectDataSet(InputErrorExit, "Input error for %c in control", letter);
    }
}

namespace {
std::deque<DataSetRow>& rowStore() {
    static std::deque<DataSetRow> rows;
    return rows;
}

// Row index per letter and number.
struct RowIndex {
    std::vector<const DataSetRow*> byNumber[26];
};
RowIndex& rowIndex() {
    static RowIndex index;
    return index;
}

RowCheck& lastCheck(DataSetRow& row) {
    if (row.checks.empty()) {  // a message without a check of its own: attach it to a pass-through
        RowCheck pass;
        pass.type = RowCheck::Custom;
        row.checks.push_back(pass);
    }
    return row.checks.back();
}

DataSetRow& addRange(DataSetRow& row, int pos, bool hasLo, double lo, bool loOpen, bool hasHi, double hi,
                     bool hiOpen, bool absolute) {
    RowCheck c;
    c.type = RowCheck::Range;
    c.pos = pos;
    c.hasLo = hasLo;
    c.lo = lo;
    c.loOpen = loOpen;
    c.hasHi = hasHi;
    c.hi = hi;
    c.hiOpen = hiOpen;
    c.absolute = absolute;
    row.checks.push_back(c);
    return row;
}

double valueAt(const DataSetRow& row, const DataSetValues& v, int pos) {
    switch (row.kinds[pos - 1]) {
    case 'd': return v.i[pos];
    case 'f': return v.r[pos];
    default: return static_cast<unsigned char>(v.c[pos]);
    }
}

bool rangeHolds(const RowCheck& c, double x) {
    if (c.absolute) x = std::fabs(x);
    if (c.hasLo && (c.loOpen ? !(x > c.lo) : !(x >= c.lo))) return false;
    if (c.hasHi && (c.hiOpen ? !(x < c.hi) : !(x <= c.hi))) return false;
    return true;
}

// The range of a range check, for the reason of its refusal: "1e-10 to 1e+07".
std::string rangeText(const RowCheck& c) {
    const char* of = c.absolute ? "its size " : "";
    if (c.hasLo && c.hasHi) {
        if (!c.loOpen && !c.hiOpen) return formatMessage("%s%g to %g", of, c.lo, c.hi);
        return formatMessage("%s%s %g and %s %g", of, c.loOpen ? "above" : "from", c.lo, c.hiOpen ? "below" : "up to",
                             c.hi);
    }
    if (c.hasLo) return formatMessage("%s%s %g", of, c.loOpen ? "above" : "at least", c.lo);
    return formatMessage("%s%s %g", of, c.hiOpen ? "below" : "at most", c.hi);
}

// The reason of a range check that failed on a value that was read: "the 2nd
// value, -19.93, is outside its range, 1e-10 to 1e+07".
std::string rangeReason(const DataSetRow& row, const RowCheck& c, const DataSetValues& v) {
    static const char* const ordinal[] = {"", "1st", "2nd", "3rd"};
    const std::string place = c.pos <= 3 ? ordinal[c.pos] : std::to_string(c.pos) + "th";
    return formatMessage("the %s value, %.10g, is outside its range, %s", place.c_str(), valueAt(row, v, c.pos),
                         rangeText(c).c_str());
}

// The row's message, with the reason of a failed range check on a value that
// was read at the end of its last line.
[[noreturn]] void reject(const DataSetRow& row, const RowCheck& c, const DataSetValues& v, int nread,
                         bool valueRead = true) {
    std::string message;
    if (c.messageFn) message = c.messageFn(v, nread);
    else if (c.message) message = formatMessage(c.message, nread);
    else if (row.message) message = formatMessage(row.message, nread);
    else message = defaultRowMessage(row);
    const int code = c.messageFn || c.message ? c.exitCode : row.exitCode;
    // A check's own message says what is wrong in its words; the row's
    // message does not name the value: the reason goes above the data set's
    // line, the message stays the log's last line.
    if (c.type == RowCheck::Range && valueRead && !c.messageFn && !c.message && row.kinds[c.pos - 1] != 'c' &&
        placeValueNote.empty())
        placeValueNote = formatMessage("%c %d: ", row.letter, row.number) + rangeReason(row, c, v);
    rejectDataSet(code, "%s", message.c_str());
}

bool checkHolds(const DataSetRow& row, const RowCheck& c, const DataSetValues& v, int nread) {
    switch (c.type) {
    case RowCheck::Range: return rangeHolds(c, valueAt(row, v, c.pos));
    case RowCheck::AllRead: {
        const int need = row.required < 0 ? static_cast<int>(row.kinds.size()) : row.required;
        return nread >= need;
    }
    case RowCheck::Custom: return c.fn ? c.fn(v, nread) : true;
    }
    return true;
}
}  // namespace

// "%d"-style messages get the count of values read; a message without a
// conversion ignores it.
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

DataSetRow& DataSetRow::range(int pos, double lo, double hi) { return addRange(*this, pos, true, lo, false, true, hi, false, false); }
DataSetRow& DataSetRow::atLeast(int pos, double lo) { return addRange(*this, pos, true, lo, false, false, 0, false, false); }
DataSetRow& DataSetRow::above(int pos, double lo) { return addRange(*this, pos, true, lo, true, false, 0, false, false); }
DataSetRow& DataSetRow::atMost(int pos, double hi) { return addRange(*this, pos, false, 0, false, true, hi, false, false); }
DataSetRow& DataSetRow::below(int pos, double hi) { return addRange(*this, pos, false, 0, false, true, hi, true, false); }
DataSetRow& DataSetRow::absAtMost(int pos, double hi) { return addRange(*this, pos, false, 0, false, true, hi, false, true); }
DataSetRow& DataSetRow::absRange(int pos, double lo, double hi) { return addRange(*this, pos, true, lo, false, true, hi, false, true); }

DataSetRow& DataSetRow::allRead() {
    RowCheck c;
    c.type = RowCheck::AllRead;
    checks.push_back(c);
    return *this;
}

DataSetRow& DataSetRow::optionalFrom(int pos) {
    required = pos - 1;
    return *this;
}

DataSetRow& DataSetRow::check(RowCheckFn fn) {
    RowCheck c;
    c.type = RowCheck::Custom;
    c.fn = fn;
    checks.push_back(c);
    return *this;
}

DataSetRow& DataSetRow::immediate() {
    lastCheck(*this).immediate = true;
    return *this;
}

DataSetRow& DataSetRow::orElse(const char* msg, int code) {
    RowCheck& c = lastCheck(*this);
    c.message = msg;
    c.exitCode = code;
    return *this;
}

DataSetRow& DataSetRow::orElse(RowMessageFn fn, int code) {
    RowCheck& c = lastCheck(*this);
    c.messageFn = fn;
    c.exitCode = code;
    return *this;
}

DataSetRow& DataSetRow::fails(const char* msg, int code) {
    message = msg;
    exitCode = code;
    return *this;
}

DataSetRow& DataSetRow::then(RowEffectFn fn) {
    effects.push_back(fn);
    return *this;
}

DataSetRow& DataSetRow::readBy(RowReaderFn fn) {
    reader = fn;
    return *this;
}

DataSetRow& defineRow(char letter, int number, const char* kinds, std::initializer_list<double> defaults) {
    DataSetRow row;
    row.letter = letter;
    row.number = number;
    row.kinds = kinds;
    row.defaults.assign(defaults.begin(), defaults.end());
    row.defaults.resize(row.kinds.size(), 0.0);
    rowStore().push_back(row);
    DataSetRow& stored = rowStore().back();
    std::vector<const DataSetRow*>& slots = rowIndex().byNumber[letter - 'A'];
    if (static_cast<int>(slots.size()) <= number) slots.resize(number + 1, nullptr);
    slots[number] = &stored;
    return stored;
}

const DataSetRow* findRow(char letter, int number) {
    if (letter < 'A' || letter > 'Z' || number < 0) return nullptr;
    const std::vector<const DataSetRow*>& slots = rowIndex().byNumber[letter - 'A'];
    return number < static_cast<int>(slots.size()) ? slots[number] : nullptr;
}

void ensureRowsDefined() {
    static std::once_flag once;
    std::call_once(once, [] {
        defineRowsG();
        defineRowsF1();
        defineRowsF2();
        defineRowsF3();
        defineRowsKPWHL();
        defineRowsSNMIQ();
    });
}

void applyRowDefaults() {
    for (const DataSetRow& row : rowStore()) {
        DataSetValues* v = dataSetValues(row.letter, row.number);
        if (!v) continue;
        for (std::size_t p = 0; p < row.kinds.size() && p < MaxDataSetValues; ++p) {
            const double d = row.defaults[p];
            switch (row.kinds[p]) {
            case 'd': v->i[p + 1] = static_cast<int>(d); break;
            case 'f': v->r[p + 1] = d; break;
            default: v->c[p + 1] = static_cast<char>(static_cast<int>(d)); break;
            }
        }
    }
}

std::string defaultRowMessage(const DataSetRow& row) {
    return std::string("Error for ") + row.letter + " " + std::to_string(row.number) + " in control";
}

namespace {
// A number on the line after a data set's last value ("F 16 0 01", a blank
// typed inside a number, or a file for another version of the data set) is
// not read; words there are a remark, but a number is more likely a value
// the user meant: say it.
void warnNumberAfterValues(ControlReader& in, const DataSetRow& row) {
    std::FILE* f = in.file;
    const long here = std::ftell(f);
    if (here < 0) return;
    int c = std::getc(f);
    while (c == ' ' || c == '\t') c = std::getc(f);
    if (c != EOF) std::ungetc(c, f);
    const long at = std::ftell(f);
    const CaseValue after = scanCaseValue(f, true);
    // The first few are listed (finding a line's number reads the file up to it).
    if (startsLikeANumber(after) && ++numbersAfterValues <= 20) {
        const FileLine line = fileLineAt(f, at);
        logPrintf("Warning: line %ld of the control file, \"%s\": the number \"%s\" after the last value of %c %d is "
                  "not read\n",
                  line.number, line.text.c_str(), after.text.c_str(), row.letter, row.number);
    }
    std::fseek(f, here, SEEK_SET);
}

// A value that does not convert is rejected as an out-of-range one is, with
// the data set's own line.
[[noreturn]] void rejectNotConverted(const DataSetRow& row, int nread) {
    if (row.message) rejectDataSet(row.exitCode, row.message, nread);
    rejectDataSet(row.exitCode, "%s", defaultRowMessage(row).c_str());
}
}  // namespace

namespace {
std::unordered_map<int, long>& positions() {
    static std::unordered_map<int, long> byDataSet;
    return byDataSet;
}
int positionKey(char letter, int number) { return (letter - 'A') * 100000 + number; }
}  // namespace

long dataSetPosition(char letter, int number) {
    const auto found = positions().find(positionKey(letter, number));
    return found == positions().end() ? -1 : found->second;
}

void clearDataSetPositions() {
    positions().clear();
    numbersAfterValues = 0;
}

void readRowValues(ControlReader& in, const DataSetRow& row) {
    if (placeFile == in.file) positions()[positionKey(row.letter, row.number)] = placePos;
    in.notConverted = false;
    // Readers of their own say what a value that does not convert means
    // (some read lists that end at the first one).
    in.notWhole = false;
    if (row.reader) {
        row.reader(in, row);
        // A list may end at a value that does not convert; not at a number
        // with letters in it.
        if (in.notWhole) rejectNotConverted(row, 0);
        return;
    }
    DataSetValues* v = dataSetValues(row.letter, row.number);
    if (!v) return;
    const int n = static_cast<int>(row.kinds.size());
    int nread = 0;
    for (int p = 1; p <= n; ++p) {
        bool ok = false;
        switch (row.kinds[p - 1]) {
        case 'd': ok = in.readInt(v->i[p]); break;
        case 'f': ok = in.readReal(v->r[p]); break;
        default: ok = in.readLetter(v->c[p]); break;
        }
        if (ok) ++nread;
        for (const RowCheck& c : row.checks) {
            if (!c.immediate || c.type != RowCheck::Range || c.pos != p) continue;
            if (!ok || !rangeHolds(c, valueAt(row, *v, p))) reject(row, c, *v, nread, ok);
        }
        if (!ok) break;
    }
    for (const RowCheck& c : row.checks) {
        if (c.immediate) continue;
        if (!checkHolds(row, c, *v, nread)) reject(row, c, *v, nread, c.type != RowCheck::Range || nread >= c.pos);
    }
    // The checks name a missing value in their own words; otherwise the row's line.
    if (in.notConverted) rejectNotConverted(row, nread);
    if (nread == n) warnNumberAfterValues(in, row);
    for (RowEffectFn e : row.effects) e(*v, nread);
}
