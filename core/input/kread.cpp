#include "core/input/kread.h"
#include "core/input/boundary_files.h"
#include "core/input/control_checks.h"
#include "core/input/structured_arrays.h"
#include "core/input/timei.h"
#include "core/model/arrays.h"
#include "core/model/case_number.h"
#include "core/model/geodata_points.h"
#include "core/model/grid.h"
#include "core/model/input_file.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/reference_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <omp.h>

BRecord BList[MaxBRecords];
int BCount = -1;

namespace {
constexpr long MaxGeodataRecords = 10000000;

// The line of the first title longer than the title keeps (0: none was).
long titleCutLine = 0;

// A cut title is said once, under the title in the log.
void noteTitleCut() {
    if (titleCutLine == 0) return;
    logPrintf("Warning: the title (T, line %ld) is longer than the %d characters after the T that are kept; the rest "
              "of its line is passed over\n\n",
              titleCutLine, TitleSize - 3);
}

bool blankChar(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A line that reads as a data set but for its letter is no data set, and
// would leave the values it meant at their defaults with no word: one typed
// in lower case ("k 1 5 10": the letter alone at the start of the line, a
// blank, a number), or with a letter that starts no data set ("E 16 0.05"
// for F 16 0.05: a letter alone, a blank, a whole number and then a number
// or the line end). The file is refused with the line. A remark that only
// begins with a letter ("f you change it, ...", "a 5 m wide channel") is
// passed over, as every remark is.
constexpr const char* SecondPassLetters = "BZ";  // the B ranges; Z of gridchange

bool dataSetLetter(int c) { return c >= 'A' && c <= 'Z' && (std::strchr(ControlLetters, c) || std::strchr(SecondPassLetters, c)); }

bool numberStart(const std::string& line, std::size_t k) {
    const char c = k < line.size() ? line[k] : '\0';
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// What the line is: 0 a data set or a remark; 'l' a data set in lower case;
// 'o' a data set of a letter that starts none.
char strayDataSet(const std::string& line) {
    std::size_t k = 0;
    while (k < line.size() && blankChar(static_cast<unsigned char>(line[k]))) ++k;
    if (k + 2 >= line.size()) return 0;
    const int letter = static_cast<unsigned char>(line[k]);
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) || dataSetLetter(letter)) return 0;
    if (!blankChar(static_cast<unsigned char>(line[++k]))) return 0;
    while (k < line.size() && blankChar(static_cast<unsigned char>(line[k]))) ++k;
    // A title typed in lower case: its text need not begin with a number.
    if (letter == 't' && k < line.size()) return 'l';
    if (!numberStart(line, k)) return 0;
    if (letter >= 'a' && dataSetLetter(std::toupper(letter))) return 'l';
    // Another letter: a whole number, then a number or the line end.
    std::size_t d = k;
    while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
    if (d == k) return 0;
    if (d < line.size() && !blankChar(static_cast<unsigned char>(line[d]))) return 0;
    while (d < line.size() && blankChar(static_cast<unsigned char>(line[d]))) ++d;
    return d == line.size() || numberStart(line, d) ? 'o' : 0;
}

void refuseStrayDataSets(std::FILE* f) {
    std::rewind(f);
    long pos = 0;
    std::string line;
    for (int c = 0; c != EOF;) {
        line.clear();
        const long start = pos;
        while ((c = std::getc(f)) != EOF && c != '\n') {
            ++pos;
            if (line.size() < 200) line += static_cast<char>(c);
        }
        ++pos;
        // A byte-order mark before the first line is no character of it.
        if (start == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const char kind = strayDataSet(line);
        if (kind == 0) continue;
        const char first = line[line.find_first_not_of(" \t\r\v\f")];
        const DataSetPlace place(f, start);
        if (kind == 'l')
            rejectDataSet(InputErrorExit,
                          "Error in control file: data sets start with a capital letter: %c, not %c; the line is no "
                          "data set",
                          std::toupper(static_cast<unsigned char>(first)), first);
        rejectDataSet(InputErrorExit,
                      "Error in control file: %c starts no data set; data sets start with F, G, H, I, K, L, M, N, P, "
                      "Q, S, T or W (B for a block range)",
                      first);
    }
}
}  // namespace

namespace {
void dispatchLetter(ControlReader& in, int letter) {
    switch (letter) {
    case 'T': handleTitle(in); break;
    case 'F': handleF(in); break;
    case 'G': handleG(in); break;
    case 'K': handleK(in); break;
    case 'W': handleW(in); break;
    case 'P': handleP(in); break;
    case 'H': handleH(in); break;
    case 'L': handleL(in); break;
    case 'S': handleS(in); break;
    case 'N': handleN(in); break;
    case 'M': handleM(in); break;
    case 'I': handleI(in); break;
    case 'Q': handleQ(in); break;
    default: break;
    }
}


// W 1's level and the G 3 levels from the bed points of "geodata" when no W 1
// data set was given. The points are read as the bed interpolation reads
// them, by the strict rule of the case files: a value that is not a finite
// number as typed, a point short of a value or a number after a point's last
// value refuses the file with its line (code -1); the levels of a point that
// is not one would be +-1e20, and the grid built on them would halt long
// before letter V could say what is wrong with the file.
void levelsFromGeodata() {
    const InputFile file = openCaseFile("geodata", GeodataRefusal);  // closed also when a refusal unwinds the reading
    std::FILE* f = file.get();
    if (!f) return;
    double zmax = -1e20, zmin = 1e20;
    long records = 0;
    CaseRecord record(f, "geodata", GeodataRefusal, RecordSpan::Lines);
    record.recordLetters(GeodataLetters);
    LetteredScanner scan(f, "EZ", -1, geodataLines("geodata"));
    for (int letter = scan.next(); letter == 'E' && records < MaxGeodataRecords; letter = scan.next()) {
        if (scan.wordFollows()) break;  // a word beginning with E ends the points
        double v[3];
        readGeodataPoint(record, v);
        ++records;
        zmax = std::max(zmax, v[2]);
        zmin = std::min(zmin, v[2]);
    }
    // A geodata file without a single point leaves the defaults.
    if (records == 0) return;
    Wreal(1, 3) = zmax + 1.0;
    for (int k = 1; k <= 11; ++k) G3Level[k] = zmin + (k - 1) * (zmax - zmin) / 10.0;
}

void probeFracres() {
    if (NCount != 0) return;
    char name[64];
    if (Fint(308) != 0)
        std::snprintf(name, sizeof name, "fracres.mpi%d", Fint(308));
    else
        std::snprintf(name, sizeof name, "fracres");
    if (std::FILE* f = std::fopen(name, "r")) {
        std::fclose(f);
        NCount = -1;
    }
}

// Skips n characters (second pass: run letters and titles may hold a B).
void skipChars(std::FILE* f, int n) {
    for (int k = 0; k < n; ++k) {
        const int c = std::getc(f);
        if (LetteredScanner::endsPass(c)) {
            std::ungetc(c, f);
            return;
        }
    }
}

void readBDataSet(std::FILE* f) {
    const DataSetPlace place(f, std::ftell(f) - 1);
    BRecord b{};
    // Values that do not convert stay 0 and fail the range test below.
    ControlReader in;
    in.file = f;
    const bool read = in.readInt(b.block) && in.readInt(b.ifirst) && in.readInt(b.ilast) && in.readInt(b.jfirst) &&
                      in.readInt(b.jlast);
    (void)read;
    if (in.notWhole) rejectDataSet(1, "Input error for B in control");
    if (b.block < 0 || b.block > 19) rejectDataSet(1, "Input error for B in control");
    if (b.block == 0) {
        b.ifirst = 2;
        b.ilast = ni;
        b.jfirst = 2;
        b.jlast = nj;
    }
    const bool ok = b.ifirst <= ni && b.ilast >= 2 && b.jfirst <= nj && b.jlast >= 2 && b.jfirst <= b.jlast &&
                    b.ifirst <= b.ilast;
    // The list holds 20 records; a 21st is refused like a bad range.
    if (!ok || BCount + 1 >= MaxBRecords) rejectDataSet(1, "Input error for B in control");
    BList[++BCount] = b;
}

void secondPass() {
    CaseFileKind kind;
    const InputFile file = openCaseFile("control", kind);
    std::FILE* f = file.get();
    if (!f) fatalStatus(-3, "cannot open file 'control' ");
    LetteredScanner scan(f, "FTB");
    while (int letter = scan.next()) {
        if (letter == 'F') {
            int n = 0;
            if (std::fscanf(f, "%d", &n) == 1 && (n == 2 || n == 7)) skipChars(f, 10);
        } else if (letter == 'T') {
            // The title is its whole line.
            for (int c = std::getc(f); c != EOF && c != '\n'; c = std::getc(f)) {}
        } else {
            readBDataSet(f);
        }
    }
}

void markG13Regions() {
    for (int r = 1; r <= G13Count; ++r) {
        const G13Record& g = G13List[r];
        // The G 13 handler keeps ranges inside the grid; clip anyway so that
        // a list filled by other means cannot write past the plan arrays.
        const int i0 = g.ifirst < 0 ? 0 : g.ifirst, i1 = g.ilast > ni + 1 ? ni + 1 : g.ilast;
        const int j0 = g.jfirst < 0 ? 0 : g.jfirst, j1 = g.jlast > nj + 1 ? nj + 1 : g.jlast;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) g13ij[i][j] = 1;
    }
}

void fillDefaultGrid() {
    const double level = Wreal(1, 3);
    for (int i = 1; i <= ni + 1; ++i) {
        for (int j = 1; j <= nj + 1; ++j) {
            Xgrid[i][j] = i;
            Ygrid[i][j] = j;
            double* z = zval[i][j];
            for (int k = 1; k <= nk; ++k) z[k] = (k - 1) * level / (nk - 1);
            z[nk + 1] = z[nk];
            Surfaces[3][i][j] = z[1] - 10.0;
        }
    }
}

void afterReading() {
    if (Fint(400) > 0 && Fint(50) < nfractions + 1) Fint(50) = nfractions + 1;
    if (!W1Read) levelsFromGeodata();
    logPrintf("TurbulenceModel = %d (F 24)\n", TurbulenceModel);
    if (Fint(206) == 0) {
        omp_set_num_threads(1);
        omp_set_dynamic(0);
    }
    logPrintf("Number of threads: %d (F 206)\n", Fint(206));
    probeFracres();
    checkControlFirstGroup();

    if (allocateStructuredArrays() != 0) fatalLog(-3, "Could not allocate enough memory");

    logPrintf("%s\n\n", Title + 1);
    noteTitleCut();
    checkControlSecondGroup();
    secondPass();
    markG13Regions();
    fillDefaultGrid();
    if (Fint(370, 3) > ni)
        logPrintf("Error in control file: index on F 370 data set larger than number of cross-sections on W 1 data set\n");
    if (Fint(236) > 0) {
        for (int i = 1; i <= ni + 1; ++i)
            for (int j = 1; j <= nj + 1; ++j) Surfaces[6][i][j] = 0.0;
    }
    if (Fint(174) > 0) readCyclicFile();
    readInflowFile();
    clearTimeoRecords();
    readInspaceFile();
    StatusText.set(" Have read data file    ");
}
}  // namespace

namespace {
// A capital that begins a word for no number ("NaN", "NA", "N/A", "Inf",
// "Infinity", as other programs and spreadsheets write them) is that value,
// not a data set: standing where a number was meant (after a data set's
// values, among the values of a Z data set), it is refused with its line;
// read as a data set, the values after it kept their defaults without a word.
void refuseWordForNoNumber(std::FILE* file, long letterPos) {
    if (letterPos > 0) {
        std::fseek(file, letterPos - 1, SEEK_SET);
        const int before = std::getc(file);
        std::fseek(file, letterPos + 1, SEEK_SET);
        if (!(before == ' ' || before == '\t' || before == '\n' || before == '\r')) return;
    }
    std::fseek(file, letterPos, SEEK_SET);
    const CaseValue word = scanCaseValue(file, true);
    if (word.form == NumberForm::NotWhole && word.kind != NotANumber::Word)
        fatalLog(InputErrorExit, "%s\n", refusedValueMessage("control", file, letterPos, word).c_str());
    std::fseek(file, letterPos + 1, SEEK_SET);
}
}  // namespace

void readDataSets(std::FILE* file, long budget) {
    ControlReader in;
    in.file = file;
    LetteredScanner scan(file, ControlLetters, budget);
    while (int letter = scan.next()) {
        // The letter was the character read last: its line is the data set's.
        const DataSetPlace place(file, std::ftell(file) - 1);
        if (letter == 'N' || letter == 'I') refuseWordForNoNumber(file, std::ftell(file) - 1);
        in.notWhole = false;
        dispatchLetter(in, letter);
        // The table's rows are refused by the table; the other handlers here.
        if (in.notWhole) rejectNotWhole(static_cast<char>(letter), in);
    }
}

bool readDataSetNumber(ControlReader& in, bool skipBlanksAfter, char letter) {
    int n;
    if (!in.readNumberOfDataSet(n)) {
        if (letter) refuseMistypedNumber(in, letter);
        return false;
    }
    in.dataSetNumber = n;
    if (skipBlanksAfter) in.skipBlanks();
    return true;
}

void warnUnusedDataSet(ControlReader& in, char letter, long letterPos) {
    logPrintf("Warning: data set %c %d on line %ld is not used by this program\n", letter, in.dataSetNumber,
              fileLineAt(in.file, letterPos).number);
}

void handleNumbered(ControlReader& in, char letter, bool skipBlanksAfter) {
    // The letter was the character read last: its line is that of the data set.
    const long letterPos = std::ftell(in.file) - 1;
    if (!readDataSetNumber(in, skipBlanksAfter, letter)) return;
    const DataSetRow* row = findRow(letter, in.dataSetNumber);
    // A typo in a number (F 273 for F 237) would give another case with no word.
    if (!row) {
        warnUnusedDataSet(in, letter, letterPos);
        return;
    }
    readRowValues(in, *row);
}

void handleF(ControlReader& in) { handleNumbered(in, 'F', false); }
void handleG(ControlReader& in) { handleNumbered(in, 'G', false); }
void handleK(ControlReader& in) { handleNumbered(in, 'K', true); }
void handleW(ControlReader& in) { handleNumbered(in, 'W', true); }

// The title is the rest of the line, whatever characters it holds (a tab is
// a blank; letters of other languages in UTF-8 or Latin-1 are kept as they
// are): nothing on its line is a data set.
void handleTitle(ControlReader& in) {
    const long letterPos = std::ftell(in.file) - 1;
    constexpr int Kept = TitleSize - 3;
    int p = 1;
    bool cut = false;
    for (int c = in.getChar(); c != EOF && c != '\n'; c = in.getChar()) {
        if (c == '\r') continue;
        if (p > Kept) {
            cut = true;
            continue;
        }
        Title[p++] = (c >= 0 && c < 0x20) || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    if (cut && titleCutLine == 0) titleCutLine = fileLineAt(in.file, letterPos).number;
    // End the title after its closing blank: a shorter title must not show
    // the tail of an earlier one (or of the provisional title of the windows).
    Title[p++] = ' ';
    for (; p < TitleSize; ++p) Title[p] = '\0';
}

void setCaseDefaults() {
    ensureRowsDefined();
    std::memset(&Params, 0, sizeof Params);
    applyRowDefaults();
    W1Read = false;
    titleCutLine = 0;
    clearDataSetPositions();
    resetGParams();
    resetF1Params();
    resetF2Params();
    resetF3Params();
    resetKPWHLParams();
    resetSNMIQParams();
    std::memset(BList, 0, sizeof BList);
    BCount = -1;
    resetBlockTable();
    resetGridModel();
    resetDischargeGroups();
    resetRunState();
    resetReferenceState();
}

// A control file saved as UTF-16 (or holding NUL bytes) reads as letters
// between NULs: the reader would pass over most of it and run nothing.
bool singleByteText(std::FILE* f) {
    unsigned char head[2] = {0, 0};
    const std::size_t n = std::fread(head, 1, 2, f);
    if (n == 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return false;
    if ((n >= 1 && head[0] == 0) || (n == 2 && head[1] == 0)) return false;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
        if (std::memchr(block, 0, got)) return false;
    return true;
}

void kread() {
    logTruncate();
    // A refused data set ends the reading with a fatal error; where that end
    // is caught (the fuzz targets), the file must not stay open.
    CaseFileKind kind;
    InputFile file = openCaseFile("control", kind);
    std::FILE* control = file.get();
    if (kind == CaseFileKind::Folder) {
        StatusText.set("cannot open file 'control' ");
        fatalLog(-4, "Error, cannot open file 'control': it is a folder, not a file\n");
    }
    if (!control) {
        StatusText.set("cannot open file 'control' ");
        fatalLog(-4, "Error, cannot open file 'control'\n");
    }
    StatusText.set(" Reading data file    ");
    ActivityText.set(" In kread         ");
    logPrintf("KOBRU 2.586 output file. 4. June 2024.\n");
    logPrintf("In kread \n\n");
    if (!singleByteText(control)) {
        file.reset();
        StatusText.set("Error in control file: not plain text ");
        rejectDataSet(InputErrorExit,
                      "Error in control file: it is not plain single-byte text (UTF-16, or NUL bytes in it). "
                      "Save it as plain text (ASCII)\n");
    }
    std::rewind(control);

    setCaseDefaults();
    refuseStrayDataSets(control);
    std::rewind(control);
    readDataSets(control, -1);
    noteGridIndexLines(control);
    file.reset();
    afterReading();
}
