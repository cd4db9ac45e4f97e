#include "core/input/dataset_table.h"
#include "core/model/log.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdarg>
#include <deque>
#include <mutex>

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

bool ControlReader::readInt(int& v) {
    const bool newLine = skipToValue();
    long long x = 0;
    if (std::fscanf(file, "%lld", &x) != 1) {
        noteFailedNumber(newLine);
        return false;
    }
    if (x < INT_MIN || x > INT_MAX) {
        notConverted = true;
        return false;
    }
    v = static_cast<int>(x);
    return true;
}

// "%lf" would also try "inf" and "nan" and so swallow the letter of a
// following N or I data set when a real is missing: only a number may start here.
bool ControlReader::readReal(double& v) {
    const bool newLine = skipToValue();
    const int c = std::getc(file);
    if (c == EOF) return false;
    std::ungetc(c, file);
    double x = 0;
    if (!(std::isdigit(c) || c == '-' || c == '+' || c == '.') || std::fscanf(file, "%lf", &x) != 1) {
        noteFailedNumber(newLine);
        return false;
    }
    if (!std::isfinite(x)) {  // 1e999
        notConverted = true;
        return false;
    }
    v = x;
    return true;
}

bool ControlReader::readLetter(char& c) { return std::fscanf(file, " %c", &c) == 1; }

void ControlReader::skipBlanks() {
    if (skipToValue()) lineEnded_ = true;
}

void rejectDataSet(int exitCode, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    fatalLog(exitCode, "%s", buf);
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

[[noreturn]] void reject(const DataSetRow& row, const RowCheck& c, const DataSetValues& v, int nread) {
    if (c.messageFn) {
        c.messageFn(v, nread);
        fatalExit(c.exitCode);
    }
    if (c.message) rejectDataSet(c.exitCode, c.message, nread);
    if (row.message) rejectDataSet(row.exitCode, row.message, nread);
    rejectDataSet(row.exitCode, "%s", defaultRowMessage(row).c_str());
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
// A value that does not convert is rejected as an out-of-range one is, with
// the data set's own line.
[[noreturn]] void rejectNotConverted(const DataSetRow& row, int nread) {
    if (row.message) rejectDataSet(row.exitCode, row.message, nread);
    rejectDataSet(row.exitCode, "%s", defaultRowMessage(row).c_str());
}
}  // namespace

void readRowValues(ControlReader& in, const DataSetRow& row) {
    in.notConverted = false;
    // Readers of their own say what a value that does not convert means
    // (some read lists that end at the first one).
    if (row.reader) {
        row.reader(in, row);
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
            if (!ok || !rangeHolds(c, valueAt(row, *v, p))) reject(row, c, *v, nread);
        }
        if (!ok) break;
    }
    for (const RowCheck& c : row.checks) {
        if (c.immediate) continue;
        if (!checkHolds(row, c, *v, nread)) reject(row, c, *v, nread);
    }
    // The checks name a missing value in their own words; otherwise the row's line.
    if (in.notConverted) rejectNotConverted(row, nread);
    for (RowEffectFn e : row.effects) e(*v, nread);
}
