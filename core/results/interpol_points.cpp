// The point list of the "interpol" file.
//
// Records start with a capital M (x y), N (x y measured bed change), T (t x y)
// or C (break after the latest point), anywhere in the text; every other
// character is skipped. At most 300000 characters are read (the numbers of a
// record not counted). A record's numbers follow the number rule of the case
// files: one with other characters inside or right after it ("1,5", "2M")
// ends the reading with the line named; the points before it are used.
#include "core/results/interres_file.h"

#include "core/grid/plan_extent.h"
#include "core/model/case_number.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/results/output_support.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <mutex>
#include <string>

double InterpolX[MaxInterpolPoints], InterpolY[MaxInterpolPoints];
double InterpolMeasured[MaxInterpolPoints];
double InterpolTime[MaxInterpolPoints];
int InterpolBreak[MaxInterpolPoints];
int InterpolPending[MaxInterpolPoints];

namespace {
constexpr long MaxCharacters = 300000;
constexpr double NotMeasured = 1e20;

std::mutex& readLock() {
    static std::mutex m;
    return m;
}

// The numbers (from 1, in file order) of a list of points, the first 20 of them.
class PointList {
public:
    void add(int k) {
        if (count_++ < 20) text_ += (text_.empty() ? "" : " ") + std::to_string(k + 1);
    }
    int count() const { return count_; }
    std::string text() const {
        return count_ > 20 ? text_ + " and " + std::to_string(count_ - 20) + " more" : text_;
    }

private:
    std::string text_;
    int count_ = 0;
};

// Points whose numbers are not numbers, or that lie more than a grid cell off
// the grid, give no result; the user is told which.
void warnUnusablePoints(int n) {
    const PlanBox box = gridPlanBox();
    PointList notNumbers, outside;
    for (int k = 0; k < n; ++k) {
        const bool numbers = std::isfinite(InterpolX[k]) && std::isfinite(InterpolY[k]) &&
                             std::isfinite(InterpolTime[k]) &&
                             (InterpolMeasured[k] == NotMeasured || std::isfinite(InterpolMeasured[k]));
        if (!numbers)
            notNumbers.add(k);
        else if (!box.empty() && !box.holds(InterpolX[k], InterpolY[k]))
            outside.add(k);
    }
    if (notNumbers.count() > 0)
        logPrintf("Warning: %d points of the interpol file hold values that are not numbers and give no result: "
                  "points %s\n",
                  notNumbers.count(), notNumbers.text().c_str());
    if (outside.count() > 0)
        logPrintf("Warning: %d points of the interpol file lie outside the grid (more than one grid cell beyond "
                  "it): points %s\n",
                  outside.count(), outside.text().c_str());
}

enum class RecordValue { Read, Missing, NotWhole };

// One value of a record after blanks and line ends, by the number rule of the
// case files; a word or mark for no number ("nan", "NA", "#N/A", "-", "inf")
// is a point that gives no result, told among those by its number; other
// text goes on to formatted input, as before.
RecordValue readRecordValue(std::FILE* f, double& v, CaseValue& value, long& pos) {
    int c;
    while ((c = std::fgetc(f)) != EOF && c < 256 && std::isspace(c)) {
    }
    if (c != EOF) std::ungetc(c, f);
    pos = std::ftell(f);
    value = scanCaseValue(f, true);
    if (value.form == NumberForm::NotWhole && !startsLikeANumber(value)) {
        v = std::numeric_limits<double>::quiet_NaN();
        return RecordValue::Read;
    }
    if (value.form == NumberForm::NotWhole) return RecordValue::NotWhole;
    if (value.form == NumberForm::Number) {
        v = std::strtod(value.text.c_str(), nullptr);
        return RecordValue::Read;
    }
    if (pos >= 0) std::fseek(f, pos, SEEK_SET);
    return std::fscanf(f, "%lf", &v) == 1 ? RecordValue::Read : RecordValue::Missing;
}

// Reads the file into the tables; returns the number of points, -2 without a file.
int readPoints() {
    std::FILE* f = std::fopen("interpol", "r");
    if (!f) {
        logPrintf("Warning: Have not been able to open interpol file\n\n");
        return -2;
    }
    CNumericScope numbers;
    InterpolProfileWarned = 0;
    int n = 0;
    bool lastStored = false;  // the latest point record went into the tables
    bool overflowLogged = false;
    long read = 0;
    while (read < MaxCharacters) {
        const int ch = std::fgetc(f);
        if (ch == EOF) break;
        ++read;
        if (ch == 'C') {
            if (n > 0 && lastStored) InterpolBreak[n - 1] = 1;
            continue;
        }
        if (ch != 'M' && ch != 'N' && ch != 'T') continue;
        double v[3] = {0, 0, 0};
        const int wanted = ch == 'M' ? 2 : 3;
        int got = 0;
        RecordValue r = RecordValue::Read;
        CaseValue value;
        long pos = -1;
        while (got < wanted && (r = readRecordValue(f, v[got], value, pos)) == RecordValue::Read) ++got;
        if (r == RecordValue::NotWhole) {
            // A point read as far as its number goes would give a result
            // somewhere else: the points before it are kept, as after a
            // record that is not complete.
            logPrintf("%s; the rest of the interpol file is not used\n",
                      refusedValueMessage("interpol", f, pos, value).c_str());
            break;
        }
        if (got != wanted) {
            logPrintf("Warning: incomplete %c record in the interpol file is not used\n", ch);
            break;
        }
        if (n >= MaxInterpolPoints) {
            if (!overflowLogged)
                logPrintf("Warning: the interpol file holds more than %d points, the rest are not used\n",
                          MaxInterpolPoints);
            overflowLogged = true;
            lastStored = false;
            continue;
        }
        InterpolBreak[n] = 0;
        InterpolPending[n] = 0;
        InterpolMeasured[n] = NotMeasured;
        InterpolTime[n] = 0;
        if (ch == 'T') {
            InterpolTime[n] = v[0];
            InterpolX[n] = v[1];
            InterpolY[n] = v[2];
            InterpolPending[n] = 1;
        } else {
            InterpolX[n] = v[0];
            InterpolY[n] = v[1];
            if (ch == 'N') {
                InterpolMeasured[n] = v[2];
                ++NoMeasuredPoints;
                AvMeasured += std::fabs(v[2]);
            }
        }
        ++n;
        lastStored = true;
    }
    std::fclose(f);
    logPrintf("Have read %d M/N data sets from the interpol file\n", n);
    warnUnusablePoints(n);
    return n;
}
}  // namespace

void readInterpol() {
    if (NoInterpolPoints.load(std::memory_order_acquire) != -1) return;
    std::lock_guard<std::mutex> lock(readLock());
    if (NoInterpolPoints.load(std::memory_order_acquire) != -1) return;
    NoInterpolPoints.store(readPoints(), std::memory_order_release);
}
