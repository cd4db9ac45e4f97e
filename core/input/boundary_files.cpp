#include "core/input/boundary_files.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {
constexpr long MaxInflowRecords = 600000;
constexpr long MaxInspaceChars = 60000;

// Closes the file, writes the message and ends the process.
#define REJECT(file, code, ...)      \
    do {                             \
        std::fclose(file);           \
        fatalLog(code, __VA_ARGS__); \
    } while (0)

// One value after blanks and line ends, by the number rule of the case files:
// one with other characters inside or right after it ("0,5", "1/2") refuses
// the file with its name, line and text. Where no number starts, what
// formatted input reads ("nan") is still read, for the checks that follow.
template <class T>
bool value(std::FILE* f, const char* name, int code, T& v) {
    int c;
    while ((c = std::getc(f)) != EOF && c < 256 && std::isspace(c)) {}
    if (c != EOF) std::ungetc(c, f);
    constexpr bool real = std::is_same<T, double>::value;
    const long pos = std::ftell(f);
    const CaseValue read = scanCaseValue(f, real);
    if (read.form == NumberForm::NotWhole) {
        const std::string message = refusedValueMessage(name, f, pos, read);
        REJECT(f, code, "%s\n", message.c_str());
    }
    if (read.form == NumberForm::Number) {
        if constexpr (real) {
            v = std::strtod(read.text.c_str(), nullptr);
            return true;
        } else {
            return caseValueInt(read, v);
        }
    }
    // From where the value starts: a sign or a point the scan took ("..1")
    // must not make formatted input read what follows as a number.
    if (pos >= 0) std::fseek(f, pos, SEEK_SET);
    if constexpr (real)
        return std::fscanf(f, "%lf", &v) == 1;
    else
        return std::fscanf(f, "%d", &v) == 1;
}

// The ten coefficients of a B or C data set as sediment concentrations can
// use them: all numbers (a coefficient that is not one makes every
// concentration of the size a NaN, which no range test catches), and not a
// negative constant (the first coefficient alone, the others 0), which is a
// negative inflow concentration everywhere. Returns the message, or nullptr.
const char* unusableCoefficients(const double* a) {
    bool constant = true;
    for (int v = 1; v <= InspaceValues; ++v) {
        if (!std::isfinite(a[v])) return "a coefficient is not a number";
        if (v > 1 && a[v] != 0) constant = false;
    }
    if (constant && a[1] < 0) return "the concentration is negative";
    return nullptr;
}

void readInspaceFixed(std::FILE* f) {
    if (Fint(294) != 0)
        REJECT(f, -12,
               "Error in inspace file or F 294 data set: The B data set in the inspace\n"
               "file can not be used with the F 294 data set in the control file\n");
    int s = 0;
    if (!value(f, "inspace", -8, s) || s < 1 || s > nfractions || s > MaxInspaceFixedSizes)
        REJECT(f, -8, "Error in reading the inspace file, not correct first integer on the B data set\n");
    for (int v = 1; v <= InspaceValues; ++v)
        if (!value(f, "inspace", -8, InspaceFixed[s][v]))
            REJECT(f, -8, "Error in reading the inspace file, not enough data on the B data set\n");
    if (const char* why = unusableCoefficients(InspaceFixed[s]))
        REJECT(f, -8, "Error in reading the inspace file, B data set for size %d: %s\n", s, why);
}

// Steps that InspaceTime and InspaceTable hold.
int inspaceCapacity() { return InspaceTime && InspaceTable && Fint(294) > 0 ? Fint(294) + 2 : 0; }

void readInspaceTime(std::FILE* f) {
    if (Fint(294) == 0)
        REJECT(f, -9, "Error in reading inspace file, the T data set has to be used together with the F 294 data set\n");
    double time = 0.0;
    // A T without its time would silently become time 0.
    if (!value(f, "inspace", -8, time))
        REJECT(f, -8, "Error in reading inspace file, no time on the T data set for time step %d\n", InspaceStep);
    if (InspaceStep > 0 && InspaceTime[InspaceStep - 1] > time)
        REJECT(f, -11, "Error in reading inspace file, time steps has to increase for time step %d\n", InspaceStep);
    // Checked before storing: the tables hold F 294 + 2 steps.
    if (InspaceStep >= inspaceCapacity()) REJECT(f, -10, "Error in reading inspace file, increase F 294 integer\n");
    InspaceTime[InspaceStep] = time;
    ++InspaceStep;
}

void readInspaceStepValues(std::FILE* f) {
    if (Fint(294) == 0)
        REJECT(f, -9, "Error in reading inspace file, the C data set has to be used together with the F 294 data set\n");
    if (InspaceStep < 1)
        REJECT(f, -8, "Error in reading the inspace file, the C data set has to follow a T data set\n");
    const int t = InspaceStep - 1;
    const double time = InspaceTime[t];
    int s = 0;
    if (!value(f, "inspace", -8, s) || s < 1 || s > nfractions)
        REJECT(f, -8,
               "Error in reading the inspace file, not correct first integer on the C data set\n"
               "for time step %lf\n\n",
               time);
    if (s >= InspaceTableSizes)
        REJECT(f, -8,
               "Error in reading the inspace file, size no: %d on the C data set, at most %d sizes can be given\n"
               "for time step %lf\n\n",
               s, InspaceTableSizes - 1, time);
    for (int v = 1; v <= InspaceValues; ++v)
        if (!value(f, "inspace", -8, InspaceTable[t][s][v]))
            REJECT(f, -8,
                   "Error in reading the inspace file, not enough data on the C data set\n"
                   "for time step %lf, size no: %d, point no: %d\n\n",
                   time, s, v);
    if (const char* why = unusableCoefficients(InspaceTable[t][s]))
        REJECT(f, -8, "Error in reading the inspace file, C data set for size %d at time step %lf: %s\n", s, time,
               why);
}
}  // namespace

void readCyclicFile() {
    std::FILE* f = std::fopen("cyclic", "r");
    if (!f) {
        logPrintf("Have not used cyclic file\n");
        return;
    }
    int level = 0;  // level number of the last record read
    for (int k = 1; k <= nk; ++k) {
        int lv = 0;
        double u = 0, tke = 0, eps = 0;
        const int got = !value(f, "cyclic", -2, lv) ? 0
                        : !value(f, "cyclic", -2, u) ? 1
                        : !value(f, "cyclic", -2, tke) ? 2
                        : !value(f, "cyclic", -2, eps) ? 3
                                                       : 4;
        if (got >= 1) level = lv;
        if (got >= 1 && k > MaxCyclicLevels)
            REJECT(f, -2, "Error in reading cyclic file, more than %d levels in cyclic file\n", MaxCyclicLevels);
        if (got >= 2) CyclicValue2[k] = u;
        if (got >= 3) CyclicValue3[k] = tke;
        if (got >= 4) CyclicValue4[k] = eps;
        if (got < 4 || lv != k) break;
    }
    logPrintf("Have read %d points from cyclic file\n", level);
    if (level > 1) CyclicRead = 1;
    std::fclose(f);
}

void readInflowFile() {
    std::FILE* f = std::fopen("inflow", "r");
    if (!f) {
        logPrintf("Have not used inflow file\n");
        return;
    }
    long points = 0;
    for (long n = 0; n < MaxInflowRecords; ++n) {
        char letter = 0;
        int p = 0, q = 0;
        const int read = std::fscanf(f, "%c", &letter);
        if (read < 1) break;
        const int got = !value(f, "inflow", -3, p) ? 1 : !value(f, "inflow", -3, q) ? 2 : 3;
        // Any record that does not start with D is refused, also when its
        // numbers do not follow (" D 1 1 ..." reads a blank as the letter).
        if (letter != 'D') REJECT(f, -8, "Error in reading inflow file, the D data set has to be used\n");
        if (got < 3) break;
        if (p > MaxInflowP || q > MaxInflowQ)
            REJECT(f, -2, "Error in reading inflow file, too large indexes in inflow file: %d %d\n", p, q);
        if (p < 0 || q < 0)
            REJECT(f, -2, "Error in reading inflow file, negative indexes in inflow file: %d %d\n", p, q);
        if (!(value(f, "inflow", -3, InflowU[p][q]) && value(f, "inflow", -3, InflowV[p][q]) &&
              value(f, "inflow", -3, InflowW[p][q]) && value(f, "inflow", -3, InflowK[p][q]) &&
              value(f, "inflow", -3, InflowEps[p][q])))
            REJECT(f, -3,
                   "Error in reading inflow file for line: %d %d\n"
                   "Note that five floating point numbers must be given\n",
                   p, q);
        const int blanks = std::fscanf(f, " ");  // to the next record's letter
        (void)blanks;
        if (InflowFileRows < p) InflowFileRows = p;
        if (InflowFileCols < q) InflowFileCols = q;
        ++points;
    }
    logPrintf("Have read %ld points in a %d x %d array from inflow file\n", points, InflowFileRows, InflowFileCols);
    std::fclose(f);
}

void readInspaceFile() {
    std::FILE* f = std::fopen("inspace", "r");
    if (!f) return;
    if (std::getc(f) == 'A') {
        if (!value(f, "inspace", -8, InspaceMode) || InspaceMode <= 0)
            REJECT(f, -8, "Error in reading the inspace file, the A data set has to be used with an integer\n");
    }
    for (long n = 0; n < MaxInspaceChars; ++n) {
        const int c = std::getc(f);
        if (c == EOF || LetteredScanner::endsPass(c)) break;
        if (c == 'B')
            readInspaceFixed(f);
        else if (c == 'T')
            readInspaceTime(f);
        else if (c == 'C')
            readInspaceStepValues(f);
    }
    std::fclose(f);
    logPrintf("Inspace file read: \n");
}
