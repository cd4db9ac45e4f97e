#include "core/results/restart_files.h"
#include "core/model/case_number.h"

#include "core/grid/bed_cells.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/fraction_files.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A numbered name that cannot be created is reported like the fixed name.
int cannotOpen(const std::string& name) {
    StatusText.format("cannot open file '%s' ", name.c_str());
    return 1;
}

// The exit of a restart file that does not fit the case: one of the wrong
// size, or a value with other characters inside or right after it ("0,25",
// "1/2"), which read as far as it goes would continue the run from another
// state.
constexpr int RestartRefusal = -1;

// Reads `rows` values per cell for cells 1..NoCells into table (and copy when
// given); the number of cells read completely. What the writer leaves for a
// value that is not finite ("nan", "inf") reads back as such.
int readCellRows(std::FILE* f, const char* name, double** table, double** copy, int rows) {
    int cells = 0;
    for (int c = 1; c <= NoCells; ++c) {
        for (int m = 0; m < rows; ++m) {
            double v;
            if (!readCaseValue(f, name, RestartRefusal, v)) return cells;
            table[m][c] = v;
            if (copy) copy[m][c] = v;
        }
        cells = c;
    }
    return cells;
}

void reportPartialRead(const char* name, int cells) {
    logPrintf("Warning: '%s' holds values for %d of %d cells\n", name, cells, NoCells);
}

void readCompres() {
    InputFile file = openInputFile("compres");
    if (!file) {
        StatusText.set("could not open 'compres' file ");
        return;
    }
    const int cells = readCellRows(file.get(), "compres", Cwq, nullptr, Fint(50));
    file.reset();
    if (cells == NoCells)
        StatusText.set("have read 'compres' file ");
    else
        reportPartialRead("compres", cells);
}

// False when there is no file to read.
bool readCon2res() {
    const int part = partitionNumber();
    const std::string name = part != 0 ? "con2res.mpi" + std::to_string(part) : "con2res";
    InputFile file = openInputFile(name.c_str());
    std::FILE* f = file.get();
    if (!f) {
        StatusText.format("have not used file '%s' ", name.c_str());
        return false;
    }
    int counts[2] = {-1, -1};
    const int got = readCaseInts(f, name.c_str(), counts, 2, RestartRefusal);
    const int cells = counts[0], sizes = counts[1];
    if (got != 2 || cells != NoCells || sizes != nfractions) {
        fatalLog(RestartRefusal,
                 "Error reading %s file\n"
                 "con2res: No. cells = %d, no. sizes = %d\n"
                 "Unstruc/control file: No. cells = %d, no. sizes = %d\n",
                 name.c_str(), cells, sizes, NoCells, nfractions);
    }
    const int read = readCellRows(f, name.c_str(), Cconc, Cconc_old, nfractions + 1);
    file.reset();
    if (read == NoCells)
        StatusText.format("have read '%s' file ", name.c_str());
    else
        reportPartialRead(name.c_str(), read);
    return true;
}

// The fraction file, one line per grid column. Numbers are read as a stream
// (a record may run over several lines, as the reader has always allowed),
// with the line of every number counted, so that a damaged record is named
// by its line. A file that ends after whole records ends the reading.
class FractionReader {
public:
    FractionReader(std::FILE* f, const std::string& name) : f_(f), name_(name) {
        values_.resize(static_cast<std::size_t>(nfractions + 1));
        sums_.assign(static_cast<std::size_t>(nfractions + 1), 0.0);
    }

    // 0, or 88 for a line naming a column outside the grid (the reading stops there).
    int readLines() {
        const long long maxLines = 20LL * ni * nj;
        for (long long line = 0; line < maxLines; ++line) {
            if (!skipSpace()) break;  // the end after whole records
            recordLine_ = line_;
            int i = 0, j = 0;
            atEnd_ = false;
            if (!readInt(i)) recordError("the column numbers i and j are not two integers");
            atEnd_ = !skipSpace();
            if (atEnd_ || !readInt(j)) recordError("the column numbers i and j are not two integers");
            if (i < 1 || i > ni + 1 || j < 1 || j > nj + 1) {
                logPrintf("Error in %s, line %ld: column %d %d is outside the grid (i 1 to %d, j 1 to %d); the rest "
                          "of the file is not read\n",
                          name_.c_str(), recordLine_, i, j, ni + 1, nj + 1);
                return 88;
            }
            // Edge grid points have no bed cell: their values are read over.
            const int b = pointbed[i][j];
            const bool stored = b >= 1 && b <= NoBedCells;
            if (Fint(443) == 1)
                initialLine(i, j, stored ? b : 0);
            else if (Fint(37) <= 2 || Fint(134) == 2)
                layerLines(i, j, stored ? b : 0, {1, 0}, false);
            else
                layerLines(i, j, stored ? b : 0, {}, true);
        }
        return 0;
    }

    void logDistribution() const {
        if (Fletter(1) != 'D' || lines_ == 0) return;
        LogScope log;
        log.printf("Computed grain size distribution from fracres file: \n");
        for (int k = 1; k <= nfractions; ++k) log.printf("%d %lf %lf\n", k, sums_[k] / lines_, Diameter[k]);
    }

private:
    // Passes over blanks and line ends; false at the end of the file.
    bool skipSpace() {
        for (;;) {
            const int ch = std::fgetc(f_);
            if (ch == EOF) return false;
            if (ch == '\n') ++line_;
            if (!std::isspace(ch)) {
                std::ungetc(ch, f_);
                return true;
            }
        }
    }

    // Values by the number rule of the case files: one with other characters
    // inside or right after it ("0,25", "1/2") refuses the file with its line.
    bool readInt(int& v) { return readCaseInts(f_, name_.c_str(), &v, 1, -3) == 1; }

    // A fraction or thickness that is not a finite number passes every sum
    // test: "nan" and "inf" are refused as values that are not numbers, in
    // the reader's own words with the column.
    bool readReal(double& v) {
        atEnd_ = !skipSpace();
        return !atEnd_ && readCaseValue(f_, name_.c_str(), -3, v) && std::isfinite(v);
    }

    void readValues(int first, int last, int i, int j) {
        for (int m = first; m <= last; ++m)
            if (!readReal(values_[m])) {
                char what[160];
                std::snprintf(what, sizeof what,
                              "column %d %d is short of a value, or value %d of its layer is not a number", i, j,
                              m - first + 1);
                recordError(what);
            }
    }

    // The file stays with its owner, which closes it when the end is caught.
    [[noreturn]] void recordError(const char* what) {
        // At the end of the file the short record is named, else the line of the bad value.
        fatalLog(-3, "Error in %s, line %ld: %s\n", name_.c_str(), atEnd_ ? recordLine_ : line_, what);
    }

    double fractionSum() const {
        double s = 0;
        for (int k = 1; k <= nfractions; ++k) s += values_[k];
        return s;
    }

    [[noreturn]] void sumError(int i, int j, int layer, double sum) {
        if (layer < 0)
            fatalLog(-3, "Error in fracres, i=%d,j=%d, sum of fractions = %lf\nLine %ld of the file %s\n", i, j, sum,
                     recordLine_, name_.c_str());
        fatalLog(-3, "Error in fracres, i=%d,j=%d, layer %d, sum of fractions = %lf\nLine %ld of the file %s\n", i, j,
                 layer, sum, recordLine_, name_.c_str());
    }

    // The user's initial distribution: fractions only, copied into every layer.
    void initialLine(int i, int j, int b) {
        readValues(1, nfractions, i, j);
        if (b == 0) return;
        const double sum = fractionSum();
        if (std::fabs(sum - 1.0) > 0.0001) sumError(i, j, -1, sum);
        ++lines_;
        for (int k = 1; k <= nfractions; ++k) {
            const double share = values_[k] / sum;
            sums_[k] += share;
            for (int layer = 0; layer < std::max(Fint(134), 1); ++layer) BSedDistrib[layer][k][b] = share;
        }
        if (Fint(37) == 2 && Fint(134) >= 1) {
            const double depth = std::max(0.0, erodibleDepth(i, j));
            double a = Freal(106);
            if (!(a > 0)) a = *std::max_element(Diameter + 1, Diameter + nfractions + 1);
            BSedDistrib[1][0][b] = std::min(a, depth);
            BSedDistrib[0][0][b] = depth - BSedDistrib[1][0][b];
        }
    }

    // Layers from `order` (two-layer form) or F 134 - 1 down to 0, each the
    // thickness and the fractions.
    void layerLines(int i, int j, int b, std::initializer_list<int> order, bool tellLayer) {
        std::vector<int>& layers = layers_;
        layers.assign(order.begin(), order.end());
        if (layers.empty())
            for (int layer = Fint(134) - 1; layer >= 0; --layer) layers.push_back(layer);
        for (int layer : layers) {
            readValues(0, nfractions, i, j);
            if (b == 0) continue;
            const double sum = fractionSum();
            // A layer the run emptied (no thickness) can be written with no
            // fractions: it holds no composition, and the continuation takes
            // it as the run left it.
            const bool emptied = std::all_of(values_.begin(), values_.begin() + nfractions + 1,
                                             [](double v) { return v == 0.0; });
            if (!emptied && (sum < 0.999 || sum > 1.001)) sumError(i, j, tellLayer ? layer : -1, sum);
            if (layer > Fint(134)) continue;  // no such layer in this case
            for (int m = 0; m <= nfractions; ++m) BSedDistrib[layer][m][b] = values_[m];
        }
    }

    static double erodibleDepth(int i, int j) {
        const int pi[4] = {i, i - 1, i, i - 1}, pj[4] = {j, j, j - 1, j - 1};
        double bed = 0, rock = 0;
        for (int n = 0; n < 4; ++n) {
            bed += zval[pi[n]][pj[n]][1];
            rock += Surfaces[3][pi[n]][pj[n]];
        }
        return (bed - rock) / 4;
    }

    std::FILE* f_;
    std::string name_;
    long line_ = 1;        // the line the file position is on
    long recordLine_ = 1;  // the line the current record starts on
    bool atEnd_ = false;   // the last value was looked for at the end of the file
    std::vector<double> values_, sums_;
    std::vector<int> layers_;
    int lines_ = 0;
};

int readFracres() {
    const int part = partitionNumber();
    const std::string name = part != 0 ? "fracres.mpi" + std::to_string(part) : "fracres";
    InputFile file = openInputFile(name.c_str());
    if (!file) {
        StatusText.format("cannot open file %s ", name.c_str());
        return 2;
    }
    if (NoBedCells == 0) BedMake();
    FractionReader reader(file.get(), name);
    const int result = reader.readLines();
    file.reset();
    reader.logDistribution();
    CompresRead = 1;
    return result;
}

}  // namespace

int writeCompres() {
    const int constituents = Fint(50);
    if (constituents <= 0) return -1;
    FileWriteScope writing;
    CNumericScope numeric;
    const std::string name = Pint(9) != 0 ? firstFreeName("compres.", 3, 0) : "compres";
    // "compres" is also the name letter O reads: a failed write must not
    // destroy the file this run started from.
    OutputFile out(name, "w", OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) return cannotOpen(name);
    for (int c = 1; c <= NoCells; ++c) {
        for (int m = 0; m < constituents; ++m) std::fprintf(f, "%e ", Cwq[m][c]);
        std::fputc('\n', f);
    }
    if (!out.close()) return 1;
    StatusText.set("have written 'compres' file ");
    return 0;
}

int writeCon2res() {
    FileWriteScope writing;
    CNumericScope numeric;
    const int part = partitionNumber();
    std::string name;
    if (Pint(9) != 0)
        name = firstFreeName("con2res.", 3, part);
    else if (numberedOutput())  // beside the numbered result and bed result it goes with
        name = firstFreeName("con2res.", 4, part);
    else
        name = part != 0 ? "con2res.mpi" + std::to_string(part) + ".new" : "con2res.new";
    // Whole or not at all: a continuation reads it.
    OutputFile out(name, "w", OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) return cannotOpen(name);
    for (int c = 1; c <= NoCells; ++c) {
        double sum = 0;
        for (int m = 1; m <= nfractions; ++m) sum += Cconc[m][c];
        Cconc[0][c] = sum;
    }
    std::fprintf(f, "%d %d\n", NoCells, nfractions);
    // Every digit of a double: the concentrations drive the bed of the
    // continued run, and "%e"'s seven digits left it 1e-10 m off the bed of a
    // run that went on without stopping.
    for (int c = 1; c <= NoCells; ++c) {
        for (int m = 0; m <= nfractions; ++m) std::fprintf(f, "%.16e ", Cconc[m][c]);
        std::fputc('\n', f);
    }
    if (!out.close()) return 1;
    StatusText.set("have written 'con2res' file ");
    return 0;
}

int readCompresFiles() {
    CNumericScope numeric;
    if (Fint(50) > 0 && Cwq) readCompres();
    // A restart without its files starts from what the case gives: said, so
    // that it is not taken for the continuation of the earlier run.
    const bool con2res = Fint(37) <= 0 || readCon2res();
    const int result = Fint(306) > 0 ? 0 : readFracres();
    const bool fracres = Fint(306) > 0 || result != 2;
    if (!con2res || !fracres) {
        const int part = partitionNumber();
        const std::string suffix = part != 0 ? ".mpi" + std::to_string(part) : "";
        std::string files, from;
        if (!con2res) {
            files = "'con2res" + suffix + "'";
            from = "the concentrations in memory (zero in a new run)";
        }
        if (!fracres) {
            files += (files.empty() ? "'fracres" : " and 'fracres") + suffix + "'";
            from += (from.empty() ? "" : " and ") + std::string("the bed composition of the N data sets");
        }
        logPrintf("Letter O: no restart files (%s), starting from %s\n", files.c_str(), from.c_str());
    }
    return result;
}
