#include "core/input/boundary_files.h"
#include "core/model/arrays.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/input_file.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/value_ranges.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {
constexpr long MaxInflowRecords = 600000;
constexpr long MaxInspaceChars = 60000;

// Writes the message and ends the process; the reader's InputFile closes
// the file (also when the end unwinds a window command).
#define REJECT(file, code, ...)      \
    do {                             \
        (void)(file);                \
        fatalLog(code, __VA_ARGS__); \
    } while (0)

// Every value by the strict rule of the case files: a value that is not a
// finite number as typed ("0,5", "nan", "NA", "1e400") refuses the file with
// its name, line and text; so does a record short of a value (an empty value,
// a line cut short) and a number after a record's last value on its line
// (a blank inside a number, "1 000"). A velocity, a level or a coefficient
// that is not a number would otherwise go into the run.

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

// The coefficients of a B or C record into a[1..10]; a missing one is
// refused with the record's message (missing(v), v the value's number).
template <class MissingMessage>
void readCoefficients(CaseRecord& record, double* a, MissingMessage missing) {
    record.ownMessage(0, "");
    for (int v = 1; v <= InspaceValues; ++v)
        if (!record.real(a[v], ranges::Magnitude, "the coefficient")) record.refuseMissing(-8, missing(v));
    record.end();
}

void readInspaceFixed(std::FILE* f) {
    if (Fint(294) != 0)
        REJECT(f, -12,
               "Error in inspace file or F 294 data set: The B data set in the inspace\n"
               "file can not be used with the F 294 data set in the control file\n");
    CaseRecord record(f, "inspace", -8, RecordSpan::Lines);
    record.recordLetters("ABTC");
    record.begin(InspaceValues + 1);
    const char* sizeMessage = "Error in reading the inspace file, not correct first integer on the B data set\n";
    record.ownMessage(-8, sizeMessage);
    int s = 0;
    if (!record.integer(s)) record.refuseMissing(-8, sizeMessage);
    if (s < 1 || s > nfractions || s > MaxInspaceFixedSizes) REJECT(f, -8, "%s", sizeMessage);
    readCoefficients(record, InspaceFixed[s],
                     [](int) { return std::string("Error in reading the inspace file, not enough data on the B data set\n"); });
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
    CaseRecord record(f, "inspace", -8, RecordSpan::Lines);
    record.recordLetters("ABTC");
    record.begin(1);
    const std::string noTime =
        formatText("Error in reading inspace file, no time on the T data set for time step %d\n", InspaceStep);
    record.ownMessage(-8, noTime);
    if (!record.real(time, ranges::Magnitude, "the time")) record.refuseMissing(-8, noTime);
    record.end();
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
    const std::string sizeMessage = formatText(
        "Error in reading the inspace file, not correct first integer on the C data set\nfor time step %lf\n\n", time);
    CaseRecord record(f, "inspace", -8, RecordSpan::Lines);
    record.recordLetters("ABTC");
    record.begin(InspaceValues + 1);
    record.ownMessage(-8, sizeMessage);
    if (!record.integer(s)) record.refuseMissing(-8, sizeMessage);
    if (s < 1 || s > nfractions) REJECT(f, -8, "%s", sizeMessage.c_str());
    if (s >= InspaceTableSizes)
        REJECT(f, -8,
               "Error in reading the inspace file, size no: %d on the C data set, at most %d sizes can be given\n"
               "for time step %lf\n\n",
               s, InspaceTableSizes - 1, time);
    readCoefficients(
        record, InspaceTable[t][s],
        [&](int v) {
            return formatText("Error in reading the inspace file, not enough data on the C data set\n"
                              "for time step %lf, size no: %d, point no: %d\n\n",
                              time, s, v);
        });
    if (const char* why = unusableCoefficients(InspaceTable[t][s]))
        REJECT(f, -8, "Error in reading the inspace file, C data set for size %d at time step %lf: %s\n", s, time,
               why);
}
}  // namespace

void readCyclicFile() {
    const InputFile file = openCaseFile("cyclic", -2);
    std::FILE* f = file.get();
    if (!f) {
        logPrintf("Have not used cyclic file\n");
        return;
    }
    // One level a line; the file ends at its end, or at a level whose number
    // is not its place (the values of that line are kept).
    CaseRecord line(f, "cyclic", -2, RecordSpan::OneLine);
    int level = 0;  // level number of the last record read
    for (int k = 1; k <= nk && line.next(4); ++k) {
        int lv = 0;
        double u = 0, tke = 0, eps = 0;
        if (!line.integer(lv) || !line.real(u, ranges::Velocity, "the velocity") ||
            !line.real(tke, ranges::TurbulentEnergy, "the turbulent kinetic energy") ||
            !line.real(eps, ranges::Dissipation, "the dissipation"))
            line.refuseMissing();
        line.end();
        level = lv;
        if (k > MaxCyclicLevels)
            REJECT(f, -2, "Error in reading cyclic file, more than %d levels in cyclic file\n", MaxCyclicLevels);
        CyclicValue2[k] = u;
        CyclicValue3[k] = tke;
        CyclicValue4[k] = eps;
        if (lv != k) break;
    }
    logPrintf("Have read %d points from cyclic file\n", level);
    if (level > 1) CyclicRead = 1;
}

void readInflowFile() {
    const InputFile file = openCaseFile("inflow", -8);
    std::FILE* f = file.get();
    if (!f) {
        logPrintf("Have not used inflow file\n");
        return;
    }
    long points = 0;
    // "D p q" and five values; the values of a point may run over lines.
    // Every line starts with D or goes on with the values of the point above
    // it: any other start (a blank before the D, which was read as the
    // letter, a header, a lower-case d) is refused with its line.
    CaseRecord record(f, "inflow", -3, RecordSpan::Lines);
    record.recordLetters("D");
    const char* notD = "Error in reading inflow file, the D data set has to be used\n";
    // What to change, after the file's own line.
    const char* writeD = "Write line %ld of inflow as a record: D at the start of the line, then the two indexes of "
                         "its cell and five values";
    LetteredScanner scan(f, "D", -1, RecordLines{"inflow", "D", -8, notD, false, "", writeD});
    for (long n = 0; n < MaxInflowRecords && scan.next() == 'D'; ++n) {
        // A record that starts its line starts it with its D: a blank before
        // it was always read as the record's letter, and refused.
        const long letterPos = std::ftell(f) - 1;
        if (letterPos > 0) {
            long k = letterPos - 1;
            int before = 0;
            bool blanks = false;
            for (; k >= 0; --k) {
                std::fseek(f, k, SEEK_SET);
                before = std::getc(f);
                if (before != ' ' && before != '\t') break;
                blanks = true;
            }
            std::fseek(f, letterPos + 1, SEEK_SET);
            if (blanks && (k < 0 || before == '\n')) {
                const FileLine line = fileLineAt(f, letterPos);
                REJECT(f, -8, "Error in inflow, line %ld: %s: a blank before the D; every record of inflow starts with "
                              "its D at the start of its line\n%s%s\n",
                       line.number, line.text.c_str(), notD, formatText(writeD, line.number).c_str());
            }
        }
        int p = 0, q = 0;
        record.begin(7);
        if (!record.integer(p) || !record.integer(q)) record.refuseMissing();
        if (p > MaxInflowP || q > MaxInflowQ)
            REJECT(f, -2, "Error in reading inflow file, too large indexes in inflow file: %d %d\n", p, q);
        if (p < 0 || q < 0)
            REJECT(f, -2, "Error in reading inflow file, negative indexes in inflow file: %d %d\n", p, q);
        if (!(record.real(InflowU[p][q], ranges::Velocity, "the velocity U") &&
              record.real(InflowV[p][q], ranges::Velocity, "the velocity V") &&
              record.real(InflowW[p][q], ranges::Velocity, "the velocity W") &&
              record.real(InflowK[p][q], ranges::TurbulentEnergy, "the turbulent kinetic energy") &&
              record.real(InflowEps[p][q], ranges::Dissipation, "the dissipation")))
            record.refuseMissing(-3, formatText("Error in reading inflow file for line: %d %d\n"
                                                "Note that five floating point numbers must be given\n",
                                                p, q));
        record.end();
        if (InflowFileRows < p) InflowFileRows = p;
        if (InflowFileCols < q) InflowFileCols = q;
        ++points;
    }
    logPrintf("Have read %ld points in a %d x %d array from inflow file\n", points, InflowFileRows, InflowFileCols);
}

void readInspaceFile() {
    const InputFile file = openCaseFile("inspace", -8);
    std::FILE* f = file.get();
    if (!f) return;
    // A 1 first, then the B, or the T and C, records. The A record selects
    // how the sediment inflow takes the file (without it the file was read and
    // not used at all); a blank, an empty line or a byte-order mark before it
    // is no reason to pass it over.
    LetteredScanner scan(f, "ABTC", MaxInspaceChars, RecordLines{"inspace", "ABTC", -8});
    bool modeRead = false;
    for (int letter = scan.next(); letter != 0; letter = scan.next()) {
        if (letter == 'A') {
            const char* message = "Error in reading the inspace file, the A data set has to be used with an integer\n";
            if (modeRead) {
                const FileLine line = fileLineAt(f, std::ftell(f) - 1);
                REJECT(f, -8, "Error in inspace, line %ld: %s: a second A record; the file gives its A record once, "
                              "first\n",
                       line.number, line.text.c_str());
            }
            CaseRecord record(f, "inspace", -8, RecordSpan::Lines);
            record.recordLetters("ABTC");
            record.begin(1);
            record.ownMessage(-8, message);
            if (!record.integer(InspaceMode)) record.refuseMissing(-8, message);
            record.end();
            if (InspaceMode <= 0) REJECT(f, -8, "%s", message);
            modeRead = true;
            continue;
        }
        if (!modeRead) {
            const FileLine line = fileLineAt(f, std::ftell(f) - 1);
            REJECT(f, -8,
                   "Error in inspace, line %ld: %s: a %c record before the A record: the file starts with its A "
                   "record (A 1: the sediment inflow takes the file's values), without which it is not used\n",
                   line.number, line.text.c_str(), letter);
        }
        if (letter == 'B')
            readInspaceFixed(f);
        else if (letter == 'T')
            readInspaceTime(f);
        else
            readInspaceStepValues(f);
    }
    logPrintf("Inspace file read: \n");
}
