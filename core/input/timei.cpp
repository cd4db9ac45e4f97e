#include "core/input/timei.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/input_file.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/case_number.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/value_ranges.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* RecordLetters = "ACDHIJMNOQ";
// The ranges of the series' times and steps. A time or step below 0 keeps
// the code of its record (8, 65, 12, 64, 2), now with its line and range.
const ValueRange SeriesTime{-1e12, 1e12, false, false, "s"};
const ValueRange SeriesStep{-1e9, 1e9, false, false, "s"};
const ValueRange TimeFromZero{0, 1e12, false, false, "s"};
const ValueRange StepFromZero{0, 1e9, false, false, "s"};
// Times that must belong to the same record may differ by this much.
constexpr double TimeMatch = 1e-4;

// Codes of the water-quality processes that need the irradiance series.
constexpr int IrradianceCodes[] = {42, 51, 132, 151, 152, 161, 162, 272, 281, 282, 6100};
constexpr int ExtraValueCode = 1060;
// A value that is not a finite number as typed ("0,5", "1/2", "nan", "NA").
constexpr int NotANumberCode = 105;
// A number after the last value of a record on its line ("1 000").
constexpr int NumberAfterRecordCode = 106;
// A line that no record reads: a record letter in lower case or another
// letter, numbers no record reads, text.
constexpr int NotARecordCode = 107;
// A value outside the range of what it stands for (a level of 1e300).
constexpr int OutOfRangeCode = 108;
// The name "timei" is a folder.
constexpr int FolderCode = 109;
// Its message: the file, the line, its text and what is wrong with the value
// (or the line, or the range).
std::string NotANumberMessage;
int MessageCode = 0;  // the code NotANumberMessage goes with
// The line of the first value a record missed, for the message that ends the
// log when the record's code stops the reading.
std::string MissingValueMessage;

const char* codeText(int code) {
    switch (code) {
    case 8: return "Have not read five floats on the I data set, or the time is negative\n";
    case 9: return "The times on the data set are not in increasing order\n";
    case 10: return "Not read enough numbers on the data set\n";
    case 11:
        return "Too many time steps given in the timei file. Use F 81 in the control file or increase its existing "
               "value\n";
    case 12: return "Have not read three wind parameters on the I data set\n";
    case 13: return "Have not read irradiance parameter on the I data set\n";
    case 15: return "The times on the I/J and D data sets are not the same\n";
    case 20: return "Not read enough concentration numbers on the C data set\n";
    case 30: return "Not read enough discharge numbers on the Q data set\n";
    case 63: return "Have not read time step on the Q data set\n";
    case 64: return "Have not read time step on the C data set\n";
    case 65: return "Have not read three numbers on the H data set\n";
    case 101: return "Not read enough sediment concentrations on the I data set\n";
    case 102: return "Have not read 9 discharges on the D data set\n";
    case 103: return "Not read enough sediment concentrations on the J data set\n";
    case 104: return "A sediment inflow concentration is negative\n";
    case NotANumberCode: return "A value is not a number\n";
    case NumberAfterRecordCode: return "A number stands after the last value of a record\n";
    case NotARecordCode: return "A line of the file is no record\n";
    case OutOfRangeCode: return "A value is outside its range\n";
    case FolderCode: return "'timei' in the case folder is a folder, not a file\n";
    default: return "";
    }
}

// Rows and widths of the series tables as allocated; rows 0 when any table is
// missing (steady case, or the arrays do not exist yet).
struct TableShape {
    int rows = 0;
    int concWidth = 0;
};

int allocatedRows(const char* name, std::size_t minWidth) {
    std::size_t e[4] = {};
    const int rank = unstructuredArrayExtents(name, e);
    if (rank < 1 || (minWidth > 0 && (rank < 2 || e[1] < minWidth))) return 0;
    return static_cast<int>(std::min<std::size_t>(e[0], INT_MAX));
}

TableShape tableShape() {
    TableShape s;
    if (!TimeiTime || !TimeiValue2 || !TimeiValue || !TimeiLevel || !TimeiIrradiance || !TimeiQ1060 || !TimeiConc ||
        !TimeiWind || !TimeiQ)
        return s;
    int rows = INT_MAX;
    for (const char* name : {"TimeiTime", "TimeiValue2", "TimeiValue", "TimeiLevel", "TimeiIrradiance", "TimeiQ1060"})
        rows = std::min(rows, allocatedRows(name, 0));
    rows = std::min(rows, allocatedRows("TimeiWind", 3));
    rows = std::min(rows, allocatedRows("TimeiQ", 10));
    rows = std::min(rows, allocatedRows("TimeiConc", 1));
    std::size_t e[4] = {};
    if (rows <= 0 || unstructuredArrayExtents("TimeiConc", e) < 2) return s;
    s.rows = rows;
    s.concWidth = static_cast<int>(std::min<std::size_t>(e[1], INT_MAX));
    return s;
}

void clearTables(const TableShape& s) {
    for (int r = 0; r < s.rows; ++r) {
        TimeiTime[r] = TimeiValue2[r] = TimeiValue[r] = TimeiLevel[r] = TimeiIrradiance[r] = TimeiQ1060[r] = 0.0;
        std::fill(TimeiConc[r], TimeiConc[r] + s.concWidth, 0.0);
        std::fill(TimeiWind[r], TimeiWind[r] + 3, 0.0);
        std::fill(TimeiQ[r], TimeiQ[r] + 10, 0.0);
    }
}

int countInflowGroups() {
    if (!DischargeGroups) return 0;
    int n = 0;
    for (int g = 1; g <= 9; ++g)
        if (DischargeGroups[g].inflow == 1 && DischargeGroups[g].surfno > 0) ++n;
    return n;
}

bool hasProcess(bool (*match)(int)) {
    const int n = std::min(std::max(QCount, 0), MaxQRecords);
    for (int q = 0; q < n; ++q)
        if (match(QList[q].code)) return true;
    return false;
}

bool isTimeoLetter(char c) {
    return (c >= 'a' && c <= 'i') || c == 'k' || (c >= 'm' && c <= 'z') || c == 'Q';
}

// Letters whose number is a cell of the grid.
bool isCellLetter(char c) { return c != '\0' && std::strchr("puvwkedq", c) != nullptr; }

// The first negative sediment inflow concentration of the file (code 104).
struct NegativeConcentration {
    char letter = 0;
    double time = 0, value = 0;
    int position = 0;  // the value's number on its record, from 1
};
NegativeConcentration FirstNegative;

class TimeiReader {
public:
    TimeiReader(std::FILE* file, const TableShape& shape) : f_(file), shape_(shape) {
        nf_ = std::min(std::max(nfractions, 0), MaxFractions);
        inflowGroups_ = countInflowGroups();
        limit_ = std::min(Fint(81), shape_.rows - 1);
        conc_ = Fint(37) > 0;
        wind_ = Freal(17) > 1e-8 && Freal(52) > 1e-10;
        level_ = Gint(6, 1) > 0 || Gint(6, 3) > 0;
        irradiance_ = hasProcess([](int code) {
            return std::find(std::begin(IrradianceCodes), std::end(IrradianceCodes), code) != std::end(IrradianceCodes);
        });
        extra_ = hasProcess([](int code) { return code == ExtraValueCode; });
        mValues_ = std::min(std::max(MCount, 0), MInflowEntries);
        // Columns of the M and N records that belong to an M data set of a size fraction.
        for (int g = 1; g < NoMInflowRecords; ++g)
            for (int k = 1; k <= nf_ && k < MInflowEntries; ++k) {
                const int column = MInflow[g].order[k];
                if (column >= 0 && column < MInflowEntries) sedimentColumn_[column] = true;
            }
        FirstNegative = NegativeConcentration{};
    }

    int inflowGroups() const { return inflowGroups_; }

    // Reads records until the end of the file, a byte 255, an error or the
    // character budget; returns the error code.
    int read() {
        const long long budget = 3000LL * Fint(81);
        LetteredScanner scanner(f_, RecordLetters, static_cast<long>(std::min<long long>(std::max(budget, 1LL), LONG_MAX)),
                                RecordLines{"timei", RecordLetters, 0});
        while (code_ == 0) {
            const int letter = scanner.next();
            if (letter == 0) {
                if (!scanner.refusal().empty()) {
                    NotANumberMessage = scanner.refusal();
                    MessageCode = code_ = NotARecordCode;
                }
                break;
            }
            record(static_cast<char>(letter));
            if (code_ == 0 && (NoTimeiSteps > limit_ || d_ > limit_ || c_ > limit_ || m_ > limit_)) code_ = 11;
        }
        return code_;
    }

private:
    void record(char letter) {
        letter_ = letter;
        negativeSeen_ = false;
        lastValue_ = std::ftell(f_) - 1;
        valuesRead_ = 0;
        recordByLetter(letter);
        // The value that is not a number (or outside its range) is the cause,
        // whatever its record made of it.
        if (!NotANumberMessage.empty()) code_ = MessageCode;
        // A negative concentration would take sediment out through an inflow.
        if (code_ == 0 && negativeSeen_) code_ = 104;
        if (code_ == 0 && letter != 'O') numberAfterValues();
    }

    // The rest of the line of the record's last value: blanks or a remark.
    // A number there was meant as a value ("1 000" for 1000 shifted the
    // record's values by one).
    void numberAfterValues() {
        const long here = std::ftell(f_);
        int c;
        while ((c = std::getc(f_)) == ' ' || c == '\t' || c == '\r') {}
        if (c != EOF) std::ungetc(c, f_);
        const long at = std::ftell(f_);
        const CaseValue after = scanCaseValue(f_, true);
        if (startsLikeANumber(after)) {
            const FileLine line = fileLineAt(f_, at);
            NotANumberMessage = formatText("Error in timei, line %ld: %s: a number after the last value of the line, "
                                           "\"%s\" (%d values of the %c record are read; a blank inside a number, "
                                           "as in 1 000?)",
                                           line.number, line.text.c_str(), after.text.substr(0, 60).c_str(),
                                           valuesRead_, letter_);
            MessageCode = code_ = NumberAfterRecordCode;
        }
        std::fseek(f_, here, SEEK_SET);
    }

    // Notes the first negative sediment concentration of the record.
    void checkConcentration(int r, int position, double v) {
        if (v >= 0 || negativeSeen_) return;
        negativeSeen_ = true;
        FirstNegative = {letter_, TimeiTime[r], v, position};
    }

    void recordByLetter(char letter) {
        switch (letter) {
        case 'A': recordA(); break;
        case 'C': recordC(); break;
        case 'D': recordD(); break;
        case 'H': recordH(); break;
        case 'I': recordIJ(false); break;
        case 'J': recordIJ(true); break;
        case 'M': recordM(); break;
        case 'N': recordN(); break;
        case 'O': recordO(); break;
        case 'Q': recordQ(); break;
        default: break;
        }
    }

    // One value by the strict rule: anything but a finite number as typed on
    // the value's line ("nan", "NA", "1e400", "1,5") refuses the file with
    // its line (code 105); a line end that no number follows, or the end of
    // the file, is a value the record misses (its own code, with the line).
    bool real(double& v) { return value(true, nullptr, &v); }

    // A value with its physical range: outside it, the file is refused with
    // the value's line (code 108, the reading stops after the record).
    bool real(double& v, const ValueRange& range, const char* what) {
        if (!real(v)) return false;
        if (!range.holds(v) && NotANumberMessage.empty()) {
            const FileLine line = fileLineAt(f_, std::ftell(f_));
            NotANumberMessage = formatText("Error in timei, line %ld: %s: %s (%c record)", line.number,
                                           line.text.c_str(), outOfRangeText(what, v, range).c_str(), letter_);
            MessageCode = OutOfRangeCode;
        }
        return true;
    }

    // A time or time step below 0: its record's own code, with the line of
    // the value and its range as the log's last line. True when below.
    bool below(double v, const ValueRange& range, const char* what) {
        if (!(v < 0)) return false;
        if (MissingValueMessage.empty()) {
            const FileLine line = fileLineAt(f_, std::ftell(f_));
            MissingValueMessage = formatText("Error in timei, line %ld: %s: %s (%c record)", line.number,
                                             line.text.c_str(), outOfRangeText(what, v, range).c_str(), letter_);
        }
        return true;
    }

    // Up to n reals; returns how many were read before the first failure.
    int reals(double* v, int n, const ValueRange& range, const char* what) {
        int k = 0;
        while (k < n && real(v[k], range, what)) ++k;
        return k;
    }

    bool integer(int& v) { return value(false, &v, nullptr); }

    bool value(bool isReal, int* i, double* r) {
        bool lineEnded = false;
        int c;
        while ((c = std::getc(f_)) != EOF && c < 256 && std::isspace(c))
            if (c == '\n') lineEnded = true;
        if (c == EOF) return missing(true);
        std::ungetc(c, f_);
        // The file position is asked for only where the record goes on on a
        // new line or a value is not read: the line a message names.
        const long start = lineEnded ? std::ftell(f_) : -1;
        const CaseValue value = scanStrictValue(f_, isReal);
        if (value.form == NumberForm::Number) {
            if (lineEnded) lastValue_ = start;
            ++valuesRead_;
            return isReal ? caseValueReal(value, *r) : caseValueInt(value, *i);
        }
        const long pos = std::max(0L, std::ftell(f_) - static_cast<long>(value.text.size()));
        const bool recordLetter = value.text.size() == 1 && std::strchr(RecordLetters, value.text[0]) != nullptr;
        if (lineEnded || recordLetter || value.form == NumberForm::None) {
            // What follows the record (a letter, a remark) stays for the scanner.
            std::fseek(f_, pos, SEEK_SET);
            return missing(false);
        }
        if (NotANumberMessage.empty()) {
            NotANumberMessage = refusedValueMessage("timei", f_, pos, value);
            MessageCode = NotANumberCode;
        }
        return false;
    }

    bool missing(bool fileEnded) {
        if (MissingValueMessage.empty()) {
            const FileLine line = fileLineAt(f_, lastValue_);
            MissingValueMessage = formatText("Error in timei, line %ld: %s: a value is missing: the %c record ends "
                                             "after %d values%s",
                                             line.number, line.text.c_str(), letter_, valuesRead_,
                                             fileEnded ? " (the file ends there: a line cut short?)" : "");
        }
        return false;
    }

    // Blanks up to the line end, which stays for the scanner: the next line
    // is held to the rule of the file's lines.
    void skipLineBlanks() {
        int c;
        while ((c = std::getc(f_)) == ' ' || c == '\t' || c == '\r') {}
        if (c != EOF) std::ungetc(c, f_);
    }

    // Row r of the tables exists; otherwise the series is too long.
    bool rowFits(int r) {
        if (r >= 0 && r < shape_.rows) return true;
        code_ = 11;
        return false;
    }

    bool inOrder(int r) const { return r == 0 || TimeiTime[r] >= TimeiTime[r - 1]; }

    bool matches(int r, double t) const { return r < NoTimeiSteps && std::fabs(t - TimeiTime[r]) <= TimeMatch; }

    void setConc(int r, int pos, double v) {
        // The allocator sizes the rows for nine inflow groups; never write past them.
        if (pos >= 0 && pos < shape_.concWidth) TimeiConc[r][pos] = v;
    }

    // Fractions of each inflow group in group order, fraction f of group g
    // at f + g * nfractions. A missing value ends that group; the others are
    // still tried, as the record's text lines may continue.
    bool concentrations(int r, bool withFactors) {
        bool ok = true;
        for (int g = 0; g < inflowGroups_; ++g)
            for (int f = 1; f <= nf_; ++f) {
                double v = 0.0;
                if (!real(v, ranges::Magnitude, "the concentration")) {
                    ok = false;
                    break;
                }
                checkConcentration(r, f + g * nf_, v);
                setConc(r, f + g * nf_, withFactors ? v * G51Factor[f] : v);
            }
        return ok;
    }

    // The value of each M data set, from position 0.
    bool mValues(int r) {
        for (int k = 0; k < mValues_; ++k) {
            double v = 0.0;
            if (!real(v, ranges::Magnitude, "the value")) return false;
            if (conc_ && sedimentColumn_[k]) checkConcentration(r, k + 1, v);
            setConc(r, k, v);
        }
        return true;
    }

    // The wind's speed, then its direction's two components.
    bool windValues(int r) {
        double v[3];
        int k = reals(v, 1, ranges::Velocity, "the wind speed");
        if (k == 1) k += reals(v + 1, 2, ranges::Magnitude, "the wind direction component");
        for (int i = 0; i < k; ++i) TimeiWind[r][i] = v[i];
        return k == 3;
    }

    bool discharges(int r) {
        double v[9];
        const int read = reals(v, 9, ranges::Discharge, "the discharge");
        for (int i = 0; i < read; ++i) TimeiQ[r][i + 1] = v[i];
        return read == 9;
    }

    bool oneValue(double& target, const ValueRange& range, const char* what) {
        double v = 0.0;
        if (!real(v, range, what)) return false;
        target = v;
        return true;
    }

    void recordA() {
        double t = 0.0;
        if (!real(t, SeriesTime, "the time") || NoTimeiAtimes >= MaxTimeiAtimes) {
            code_ = 44;
            return;
        }
        TimeiAtimes[NoTimeiAtimes++] = t;
    }

    void recordH() {
        const int r = NoTimeiSteps;
        if (!rowFits(r)) return;
        double v[3];
        int k = reals(v, 1, SeriesTime, "the time");
        if (k == 1) k += reals(v + 1, 2, ranges::Level, "the level");
        double* targets[3] = {&TimeiTime[r], &TimeiValue[r], &TimeiLevel[r]};
        for (int i = 0; i < k; ++i) *targets[i] = v[i];
        if (k < 3 || below(v[0], TimeFromZero, "the time")) {
            code_ = 65;
            return;
        }
        if (!inOrder(r)) {
            code_ = 9;
            return;
        }
        TimeiStepsGiven = 0;
        ++NoTimeiSteps;
        otherPlaced_ = true;
    }

    // I: time, q1, q2, h1, h2, [conc x G 51], [wind], [irradiance].
    // J: time, q1, q2, h1, h2, time step, [conc], [irradiance].
    void recordIJ(bool j) {
        const int r = NoTimeiSteps;
        if (!rowFits(r)) return;
        const int n = j ? 6 : 5;
        double v[6];
        int k = reals(v, 1, SeriesTime, "the time");
        if (k == 1) k += reals(v + 1, 2, ranges::Discharge, "the discharge");
        if (k == 3) k += reals(v + 3, 2, ranges::Level, "the level");
        if (k == 5 && j) k += reals(v + 5, 1, SeriesStep, "the time step");
        double* targets[6] = {&TimeiTime[r], &TimeiQ[r][1], &TimeiQ[r][2], &TimeiValue[r], &TimeiLevel[r], &TimeiValue2[r]};
        for (int i = 0; i < k; ++i) *targets[i] = v[i];
        if (k < n || below(v[0], TimeFromZero, "the time")) {
            code_ = 8;
            return;
        }
        if (!inOrder(r)) {
            code_ = 9;
            return;
        }
        int err = 0;
        if (conc_ && !concentrations(r, !j)) err = j ? 103 : 101;
        if (!j && wind_ && !windValues(r)) err = 12;
        if (j && below(TimeiValue2[r], StepFromZero, "the time step")) err = 12;
        if (irradiance_ && !oneValue(TimeiIrradiance[r], ranges::Magnitude, "the irradiance")) err = 13;
        if (err) {
            code_ = err;
            return;
        }
        TimeiStepsGiven = j ? 1 : 0;
        ++NoTimeiSteps;
        otherPlaced_ = true;
        if (!j && TimeiFlag == 0 && TimeiQ[r][1] > 0) TimeiFlag = 1;
    }

    // The time and time step of an M or N record.
    int timeAndStep(double* v) {
        int k = reals(v, 1, SeriesTime, "the time");
        if (k == 1) k += reals(v + 1, 1, SeriesStep, "the time step");
        return k;
    }

    void recordM() {
        const int r = m_;
        if (!rowFits(r)) return;
        double v[2];
        const int k = timeAndStep(v);
        if (k > 0) TimeiTime[r] = v[0];
        if (k > 1) TimeiValue2[r] = v[1];
        if (k < 2 || below(v[0], TimeFromZero, "the time")) {
            code_ = 8;
            return;
        }
        int err = 0;
        if (wind_ && !windValues(r)) err = 12;
        if (!mValues(r)) err = 10;
        if (below(TimeiValue2[r], StepFromZero, "the time step")) err = 12;
        if (irradiance_ && !oneValue(TimeiIrradiance[r], ranges::Magnitude, "the irradiance")) err = 13;
        if (extra_ && !oneValue(TimeiQ1060[r], ranges::Magnitude, "the value")) err = 14;
        if (err) {
            code_ = err;
            return;
        }
        ++m_;
        TimeiStepsGiven = 1;
        if (!otherPlaced_) NoTimeiSteps = m_;
    }

    void recordN() {
        const int r = NoTimeiSteps;
        if (!rowFits(r)) return;
        double v[2];
        const int k = timeAndStep(v);
        if (k > 0) TimeiTime[r] = v[0];
        if (k > 1) TimeiValue2[r] = v[1];
        if (k < 2 || below(v[0], TimeFromZero, "the time")) {
            code_ = 8;
            return;
        }
        if (!inOrder(r)) {
            code_ = 9;
            return;
        }
        int err = 0;
        if (!discharges(r)) err = 10;
        if (level_ && !oneValue(TimeiLevel[r], ranges::Level, "the level")) err = 14;
        if (wind_ && !windValues(r)) err = 12;
        if (!mValues(r)) err = 10;
        if (below(TimeiValue2[r], StepFromZero, "the time step")) err = 12;
        if (irradiance_ && !oneValue(TimeiIrradiance[r], ranges::Magnitude, "the irradiance")) err = 13;
        if (extra_ && !oneValue(TimeiQ1060[r], ranges::Magnitude, "the value")) err = 14;
        if (err) {
            code_ = err;
            return;
        }
        TimeiStepsGiven = 1;
        ++NoTimeiSteps;
        otherPlaced_ = true;
        if (Freal(17) > 1e-8) TimeiFlag = 1;
    }

    void recordD() {
        double t = 0.0;
        if (!real(t, SeriesTime, "the time")) {
            code_ = 8;
            return;
        }
        if (!dSeen_) {
            dSeen_ = true;
            dMakesSeries_ = NoTimeiSteps == 0;
        }
        const int r = d_;
        if (!rowFits(r)) return;
        if (dMakesSeries_) {
            // The D records are then the series itself and must be as sound as H or I records.
            TimeiTime[r] = t;
            if (below(t, TimeFromZero, "the time")) {
                code_ = 8;
                return;
            }
            if (!inOrder(r)) {
                code_ = 9;
                return;
            }
        } else if (!matches(r, t)) {
            code_ = 15;
            return;
        }
        int err = 0;
        if (!discharges(r)) err = 102;
        if (level_ && !oneValue(TimeiLevel[r], ranges::Level, "the level")) err = 14;
        if (err) {
            code_ = err;
            return;
        }
        ++d_;
        if (dMakesSeries_) {
            ++NoTimeiSteps;
            otherPlaced_ = true;
        }
        if (Freal(17) > 1e-8) TimeiFlag = 1;
    }

    void recordQ() {
        double t = 0.0;
        if (!real(t, SeriesTime, "the time")) {
            code_ = 63;
            return;
        }
        const int r = d_;
        if (!rowFits(r)) return;
        if (!matches(r, t)) {
            code_ = 15;
            return;
        }
        if (!discharges(r)) {
            code_ = 30;
            return;
        }
        ++d_;
        if (Freal(17) > 1e-8) TimeiFlag = 1;
    }

    void recordC() {
        double t = 0.0;
        if (!real(t, SeriesTime, "the time") || below(t, TimeFromZero, "the time")) {
            code_ = 64;
            return;
        }
        const int r = c_;
        if (!rowFits(r)) return;
        if (!matches(r, t)) {
            code_ = 15;
            return;
        }
        if (!concentrations(r, false)) {
            code_ = 20;
            return;
        }
        ++c_;
    }

    // A monitoring period: start time and count, then one line per quantity.
    void recordO() {
        // Full table: nothing of the record is stored.
        if (NoTimeoPeriods >= MaxTimeoPeriods) {
            code_ = 7;
            return;
        }
        double t = 0.0;
        int count = 0;
        if (!real(t, SeriesTime, "the time") || !integer(count) || count > MaxTimeoEntries || count < 0) {
            code_ = 1;
            return;
        }
        skipLineBlanks();
        if (below(t, TimeFromZero, "the time")) {
            code_ = 2;
            return;
        }
        if (NoTimeoPeriods > 0 && t < TimeoRecords[NoTimeoPeriods - 1].starttime) {
            code_ = 3;
            return;
        }
        TimeoRecord& rec = TimeoRecords[NoTimeoPeriods];
        rec.starttime = t;
        rec.count = count;
        for (int e = 0; e < count; ++e)
            if (!timeoLine(rec, e)) return;
        ++NoTimeoPeriods;
    }

    bool fail(int code) {
        code_ = code;
        return false;
    }

    // One quantity: "%c %d", a second number for h and z, an index for c and q.
    bool timeoLine(TimeoRecord& rec, int e) {
        char letter = 0;
        int number = 0;
        if (std::fscanf(f_, " %c %d", &letter, &number) != 2 || number < 0) return fail(4);
        if (!isTimeoLetter(letter)) return fail(5);
        int index = 0, j = 0;
        if (letter == 'h' || letter == 'z') {
            if (!integer(j)) return fail(6);
            // A grid point of the plan grid: the monitor reads zval[i][j].
            if (number < 1 || number > ni) return fail(4);
            if (j < 1 || j > nj) return fail(6);
        } else if (letter == 'm') {
            // The constituent of the plume.
            if (number >= Fint(50)) return fail(4);
        } else if (isCellLetter(letter)) {
            if (number < 1 || number > MaxCeller) return fail(4);
        } else if (number > MaxCeller) {
            // Unused by the monitor, but the grid reading follows it as a cell.
            return fail(4);
        }
        if (letter == 'c' && (!integer(index) || index < 0 || index > nfractions)) return fail(6);
        if (letter == 'q' && (!integer(index) || index < 0 || index >= Fint(50))) return fail(17);
        skipLineBlanks();
        rec.letter[e] = letter;
        rec.number[e] = number;
        if (letter == 'h' || letter == 'z') {
            rec.i[e] = number;
            rec.j[e] = j;
        }
        rec.index[e] = index;
        return true;
    }

    std::FILE* f_;
    TableShape shape_;
    int code_ = 0;
    int nf_ = 0;
    int inflowGroups_ = 0;
    int limit_ = 0;
    int d_ = 0, c_ = 0, m_ = 0;
    int mValues_ = 0;
    bool sedimentColumn_[MInflowEntries] = {};
    char letter_ = 0;
    bool negativeSeen_ = false;
    bool conc_ = false, wind_ = false, level_ = false, irradiance_ = false, extra_ = false;
    bool otherPlaced_ = false;
    bool dSeen_ = false, dMakesSeries_ = false;
    long lastValue_ = 0;  // position of the record's last value read (its letter before the first)
    int valuesRead_ = 0;
};

void reportError(int code, int inflowGroups, const TableShape& shape) {
    {
        LogScope log;
        log.printf("Error in timei file: code %d\n", code);
        log.printf("%s", codeText(code));
        if (code == 101 || code == 103)
            log.printf("The number of floats should be %d * %d (sediment sizes * number of inflow groups)\n",
                       nfractions, inflowGroups);
        if (code == 104)
            log.printf("%c data set at time %lf: concentration number %d is %g\n", FirstNegative.letter,
                       FirstNegative.time, FirstNegative.position, FirstNegative.value);
        log.printf("Have read %d data sets from timei file: \n", NoTimeiSteps);
        const int n = std::min(NoTimeiSteps, shape.rows);
        for (int r = 0; r < n; ++r) {
            log.printf("%lf ", TimeiTime[r]);
            for (int g = 1; g <= 9; ++g) log.printf(" %lf", TimeiQ[r][g]);
            log.printf("\n");
        }
        // The error, not the table of what was read, ends the log; where a
        // value of a record was missing, with the record's line.
        if ((code == NotANumberCode || code == NumberAfterRecordCode || code == NotARecordCode ||
             code == OutOfRangeCode) &&
            !NotANumberMessage.empty())
            log.printf("%s\n", NotANumberMessage.c_str());
        else if (!MissingValueMessage.empty())
            log.printf("%s (code %d)\n", MissingValueMessage.c_str(), code);
        else
            log.printf("Error in timei file: code %d\n", code);
    }
    if (code == 11)
        StatusText.set("Error in 'timei': use F 81 or increase its value");
    else
        StatusText.format("Error in 'timei' file: code %d ", code);
}

// F 547 = R > 0: the series is repeated R times after itself. Returns an
// error code (11 when the repeated series does not fit the tables).
int repeatSeries(bool fileRead, int inflowGroups, const TableShape& shape) {
    const int R = Fint(547);
    if (R <= 0) return 0;
    const int N = NoTimeiSteps;
    if (N < 2) {
        // The period of the repetition needs the second record's time.
        if (fileRead) logPrintf("Warning: F 547 needs at least two records in the timei file; no repetition\n");
        return 0;
    }
    const long long total = (R + 1LL) * N;
    if (total > shape.rows) {
        reportError(11, inflowGroups, shape);
        return 11;
    }
    const double period = TimeiTime[N - 1] + TimeiTime[1];
    for (int r = 1; r <= R; ++r)
        for (int k = 0; k < N; ++k) {
            const int t = r * N + k;
            TimeiTime[t] = TimeiTime[k] + r * period;
            TimeiQ[t][1] = TimeiQ[k][1];
            TimeiQ[t][2] = TimeiQ[k][2];
            TimeiValue[t] = TimeiValue[k];
            TimeiLevel[t] = TimeiLevel[k];
            if (Fint(37) > 0) std::copy(TimeiConc[k], TimeiConc[k] + shape.concWidth, TimeiConc[t]);
        }
    NoTimeiSteps = static_cast<int>(total);
    return 0;
}

void writeTimeiOut(const TableShape& shape) {
    FileWriteScope writing;
    OutputFile file("timei.out", "w");
    std::FILE* out = file.get();
    if (!out) {
        logPrintf("Error opening timei.out file\n\n");
        return;
    }
    std::fprintf(out, "Time q1 q2 q3 h1 h2 c0\n");
    const int n = std::min(NoTimeiSteps, shape.rows);
    const int nf = std::min(std::max(nfractions, 0), shape.concWidth - 1);
    for (int r = 0; r < n; ++r) {
        std::fprintf(out, "%lf %lf %lf %lf %lf ", TimeiTime[r], TimeiQ[r][1], TimeiQ[r][2], TimeiValue[r],
                     TimeiLevel[r]);
        if (Fint(37) > 0)
            for (int f = 1; f <= nf; ++f) std::fprintf(out, "%lg ", TimeiConc[r][f]);
        std::fprintf(out, "\n");
    }
    file.close();
}

}  // namespace

int readTimei() {
    NoTimeiSteps = 0;
    NoTimeoPeriods = 0;
    NoTimeiAtimes = 0;
    const TableShape shape = tableShape();
    const int inflowGroups = countInflowGroups();

    int code = 0;
    bool fileRead = false;
    CaseFileKind kind;
    InputFile file = openCaseFile("timei", kind);
    std::FILE* f = file.get();
    if (kind == CaseFileKind::Folder) {
        code = FolderCode;
        NotANumberMessage.clear();
        MissingValueMessage.clear();
        reportError(code, inflowGroups, shape);
        return code;
    } else if (!f) {
        StatusText.set("have not used 'timei' file ");
    } else if (shape.rows == 0) {
        file.reset();
        logPrintf("Have not read the timei file: its tables exist in transient cases only (F 17 above 1e-8)\n");
        StatusText.set("Have not read 'timei': not a transient case ");
        return 0;
    } else {
        clearTables(shape);
        NotANumberMessage.clear();
        MessageCode = 0;
        MissingValueMessage.clear();
        TimeiReader reader(f, shape);
        code = reader.read();
        file.reset();
        fileRead = true;
        if (code != 0) reportError(code, inflowGroups, shape);
    }
    // A series that stopped at an error is not worth repeating.
    if (code == 0) code = repeatSeries(fileRead, inflowGroups, shape);
    timeiReadAgain();
    if (code == 0 && fileRead && NoTimeiSteps == 1)
        logPrintf("Note: the timei file holds a single record (time %g s): its values hold for the whole run\n",
                  TimeiTime[0]);
    if (Fletter(1) == 'D') writeTimeiOut(shape);
    return code;
}
