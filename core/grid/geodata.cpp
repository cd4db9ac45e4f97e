// Reading of the geodata bed points: five file forms (lettered "geodata",
// numbered "geodatk", comma "geodatm", blank "geodatn", raster "trumvel"; a
// partitioned run reads "geodata.mpi<n>" in the lettered form), counted in a
// first pass and stored in a second. Reports go to "ravavu.bed", begun only
// once a file is found; a missing file is said in the log "ravavu", and an
// earlier read's report is removed (a read replaces it).
//
// The new arrays are filled before they are published, and NoGeoPoints is
// stored last, so a view drawing the points meanwhile never reads past the
// arrays it holds; a failed allocation leaves the earlier points in place.
#include "core/grid/geodata.h"

#include "core/model/case_number.h"
#include "core/model/geodata_points.h"
#include "core/model/value_ranges.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr const char* BedLogName = "ravavu.bed";
constexpr long CharacterBudget = 500000000L;
constexpr long RecordLimit = 500000000L;
constexpr int SpareElements = 5002;
constexpr double ReportedX = 1e12;

enum class Form { Lettered, Numbered, Comma, Blank, Raster };

struct Source {
    Form form;
    const char* name;
    const char* logText;     // when the second opening fails
    const char* statusText;
};

const Source Sources[] = {
    {Form::Lettered, "geodata", "Could not open file geodata\n", "could not open file geodata "},
    {Form::Numbered, "geodatk", "Could not open file geodatk\n", "could not open file geodatk "},
    {Form::Comma, "geodatm", "Could not open file geodatm\n", "could not open file geodatm "},
    {Form::Blank, "geodatn", "Could not open file geodatn\n", "could not open file geodatn "},
    {Form::Raster, "trumvel", "Could not open file trumvel\n", "could not open file trumvel "},
};

// The values of the bed points by the strict rule of the case files: a value
// that is not a finite number as typed ("-0,025", "nan", "NA", "1e400"), a
// point short of a value (an empty value, a line cut short) and a number
// after a point's last value on its line ("1 000") refuse the file with its
// name, line and text (code -1): a point dropped, or the rest of the file
// with it, would change the bed without a word.
const char* ReadName = "geodata";
constexpr int RefusedPoint = -1;

// E x y z after its letter (values may run over lines).
void readLetteredPoint(CaseRecord& record, double* v) { readGeodataPoint(record, v); }

// One point of the list forms, one line each; false at the end of the file.
bool readListRecord(CaseRecord& line, Form form, double& x, double& y, double& z) {
    double v[4];
    const int n = form == Form::Numbered ? 4 : 3;  // "number,x,y,z,"
    if (!line.next(n)) return false;
    for (int k = 0; k < n; ++k) {
        if (k > 0 && form != Form::Blank) line.separator(',');
        if (!line.real(v[k])) line.refuseMissing();
        // The point number of geodatk is not used.
        const int coordinate = form == Form::Numbered ? k - 1 : k;
        if (coordinate == 0 || coordinate == 1)
            line.requireRange(v[k], ranges::PlanCoordinate, coordinate == 0 ? "the x coordinate" : "the y coordinate");
        else if (coordinate == 2)
            line.requireRange(v[k], ranges::Level, "the level");
    }
    if (form == Form::Numbered) {
        // The trailing comma of the form.
        int c;
        while ((c = std::getc(line.file())) == ' ' || c == '\t') {}
        if (c != ',' && c != EOF) std::ungetc(c, line.file());
    }
    line.end();
    const double* p = form == Form::Numbered ? v + 1 : v;
    x = p[0], y = p[1], z = p[2];
    return true;
}

const char* separatorsOf(Form form) { return form == Form::Blank ? "" : ","; }

// A raster count: a number of the int range.
bool rasterCount(CaseRecord& record, int& v) {
    double x = 0;
    if (!record.real(x) || !(x >= INT_MIN && x <= INT_MAX)) return false;
    v = static_cast<int>(x);
    return true;
}

struct FirstPass {
    long count = 0;
    int lastChar = ' ';
    int converted = -1;  // result of the last conversion, -1 when none was made
    int rows = 0, columns = 0;  // raster
};

// The files stay with their owners (the reader's InputFile and OutputFile),
// which close them when a window command is unwound; the process that ends
// flushes them.
// The message goes to the log too, as its last line: only in "ravavu.bed" a
// user reading the log saw no reason for the end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
[[noreturn]] void rasterError(std::FILE* bed, std::FILE*, const char* fmt, int a = 0, int b = 0) {
    char message[256];
    std::snprintf(message, sizeof message, fmt, a, b);
    std::fputs(message, bed);
    std::fflush(bed);  // the process ends: the line must reach the file first
    std::string line(message);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.rfind("Error in trumvel", 0) != 0) line = "Error in trumvel: " + line;
    fatalLog(-1, "%s\n", line.c_str());
}
#pragma GCC diagnostic pop

// The raster's counts must be sane, and when it is to become block 1 its grid
// points (1..rows, 1..columns) must fit the G 1 arrays.
void checkRaster(std::FILE* bed, std::FILE* in, int rows, int columns) {
    const long long points = static_cast<long long>(rows) * columns;
    const bool becomesBlock = NoBlocks == 0;
    if (rows < 0 || columns < 0 || points > INT_MAX - SpareElements ||
        (becomesBlock && (rows > ni - 1 || columns > nj - 1)))
        rasterError(bed, in, "Error in trumvel, line 1: raster of %d x %d points does not fit the G 1 grid\n", rows,
                    columns);
}

FirstPass countPoints(std::FILE* in, Form form, std::FILE* bed) {
    FirstPass p;
    if (form == Form::Lettered) {
        // S records are passed over like text here.
        CaseRecord record(in, ReadName, RefusedPoint, RecordSpan::Lines);
        record.recordLetters("ESZ");
        LetteredScanner scan(in, "EZ", CharacterBudget, geodataLines(ReadName));
        for (int letter = scan.next(); letter == 'E'; letter = scan.next()) {
            // A word beginning with E (a title "Elbe survey") is no point:
            // the points end there, as they always did; said in the log.
            if (scan.wordFollows()) {
                const FileLine at = fileLineAt(in, std::ftell(in) - 1);
                logPrintf("Warning: %s, line %ld: %s: a word beginning with E ends the bed points; the lines from "
                          "there are not read\n",
                          ReadName, at.number, at.text.c_str());
                p.converted = 0;
                break;
            }
            double v[3];
            readLetteredPoint(record, v);
            p.converted = 3;
            ++p.count;
        }
        p.lastChar = scan.lastChar();
    } else if (form == Form::Raster) {
        CaseRecord record(in, ReadName, RefusedPoint, RecordSpan::Lines);
        record.begin(2);
        p.converted = rasterCount(record, p.rows) ? (rasterCount(record, p.columns) ? 2 : 1) : 0;
        if (p.converted == 2) {
            checkRaster(bed, in, p.rows, p.columns);
            p.count = static_cast<long>(p.rows) * p.columns;
        }
    } else {
        CaseRecord line(in, ReadName, RefusedPoint, RecordSpan::OneLine, separatorsOf(form));
        double x, y, z;
        while (p.count < RecordLimit && readListRecord(line, form, x, y, z)) {
            p.converted = 3;
            ++p.count;
        }
    }
    return p;
}

struct PointArrays {
    double *x = nullptr, *y = nullptr, *z = nullptr;
    int* mark = nullptr;
};

// Zero-filled arrays of `elements` each; the bytes of every allocation that
// failed are added to failedBytes.
PointArrays allocatePoints(long elements, double& failedBytes) {
    PointArrays a;
    const std::size_t n = static_cast<std::size_t>(elements);
    auto take = [&](auto*& p) {
        using T = std::remove_reference_t<decltype(*p)>;
        p = static_cast<T*>(caseCalloc(n, sizeof(T), nullptr));
        if (!p) failedBytes += static_cast<double>(n) * sizeof(T);
    };
    take(a.x);
    take(a.y);
    take(a.z);
    take(a.mark);
    return a;
}

long readLettered(std::FILE* in, std::FILE* bed, const PointArrays& a, long count) {
    const double scale = Freal(225, 1), offset = Freal(225, 2);
    GeoRegionValid = 0;
    LetteredScanner scan(in, "ESZ", CharacterBudget, geodataLines(ReadName));
    CaseRecord record(in, ReadName, RefusedPoint, RecordSpan::Lines);
    record.recordLetters("ESZ");
    long n = 0;
    while (n < count) {
        const int letter = scan.next();
        if (letter == 'E') {
            if (scan.wordFollows()) break;
            double v[3];
            readLetteredPoint(record, v);
            const double x = v[0], y = v[1], z = v[2];
            a.x[n] = x * scale + offset;
            a.y[n] = y * scale + offset;
            a.z[n] = z * scale + offset;
            a.mark[n] = 0;
            if (std::fabs(a.x[n]) > ReportedX) std::fprintf(bed, "xg = %le\n", a.x[n]);
            ++n;
        } else if (letter == 'S') {
            // The region is kept for no computation: a record whose values do
            // not read (a word beginning with S in a remark) leaves it unset,
            // as the first pass passes S over as text.
            double r[4];
            int converted = 0;
            while (converted < 4 && readCaseValue(in, ReadName, RefusedPoint, r[converted])) ++converted;
            if (converted == 4 && std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) &&
                std::isfinite(r[3])) {
                std::copy(r, r + 4, GeoRegion);
                GeoRegionValid = r[0] <= r[2] && r[1] <= r[3] ? 1 : 0;
            }
        } else {
            break;  // Z, end of file, byte 255 or the character budget
        }
    }
    return n;
}

long readList(std::FILE* in, Form form, const PointArrays& a, long count) {
    long n = 0;
    double x, y, z;
    CaseRecord line(in, ReadName, RefusedPoint, RecordSpan::OneLine, separatorsOf(form));
    // The first-pass count bounds the arrays, whatever the file holds now.
    while (n < count && readListRecord(line, form, x, y, z)) {
        a.x[n] = x;
        a.y[n] = y;
        a.z[n] = z;
        ++n;
    }
    return n;
}

// The raster of the first pass's size; with no block yet it also becomes block 1.
long readRaster(std::FILE* in, std::FILE* bed, const PointArrays& a, int rows, int columns) {
    // The raster's values may run over lines; one that is missing is refused
    // with the raster's own message, after the line where it is missing.
    CaseRecord record(in, ReadName, RefusedPoint, RecordSpan::Lines);
    const auto missing = [&](const char* fmt, int u = 0, int v = 0) {
        char message[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(message, sizeof message, fmt, u, v);
#pragma GCC diagnostic pop
        std::fputs(message, bed);
        std::fflush(bed);
        record.refuseUnread(RefusedPoint, std::string("Error in trumvel: ") + message);
    };
    record.deferRefusals();
    record.begin(2);
    int r2 = 0, c2 = 0;
    if (!(rasterCount(record, r2) && rasterCount(record, c2)))
        missing("Error reading file, two integers are required initially\n\n");
    record.end();
    record.begin(columns);
    for (int c = 1; c <= columns; ++c) {
        if (!record.real(a.y[c - 1])) missing("Error reading file, first line, j=%d\n\n", c);
        record.requireRange(a.y[c - 1], ranges::PlanCoordinate, "the y coordinate");
    }
    record.end();
    const bool makeBlock = NoBlocks == 0 && Xgrid && Ygrid && zval && rows >= 2 && columns >= 2;
    long n = 0;
    for (int r = 1; r <= rows; ++r) {
        double x = 0;
        record.begin(columns + 1);
        if (!record.real(x)) missing("Error reading file, first number line, j=%d\n\n", r);
        record.requireRange(x, ranges::PlanCoordinate, "the x coordinate");
        const long row = static_cast<long>(r - 1) * columns;
        for (int c = 1; c <= columns; ++c) {
            double level = 0;
            if (!record.real(level)) missing("Error reading file, line %d, number, %d\n\n", c, r);
            record.requireRange(level, ranges::Level, "the level");
            const double y = a.y[c - 1];
            a.x[row + c - 1] = x;
            a.y[row + c - 1] = y;
            a.z[row + c - 1] = level;
            if (makeBlock) {
                Xgrid[r][c] = x;
                Ygrid[r][c] = y;
                zval[r][c][1] = level;
            }
            ++n;
        }
        record.end();
    }
    if (makeBlock) {
        BlockRecord& b = BlockTable[1];
        b.istart = 2;
        b.iend = rows;
        b.jstart = 2;
        b.jend = columns;
        NoBlocks = 1;
    }
    return n;
}

// No geodata file to read: the miss goes to the log and the status line. A
// read replaces the reader's report "ravavu.bed"; one of an earlier read
// would be taken for this one's (and the bed interpolation appends to it),
// so it goes, and none is begun for the miss.
void noFileRead(const std::string& logLine, const std::string& status) {
    std::remove(BedLogName);
    logPrintf("%s\n", logLine.c_str());
    StatusText.set(status);
}

std::atomic<const char*> FoundName{""};
char PartitionedName[64];

}  // namespace

const char* geodataFileName() { return FoundName.load(); }

double readGeodata() {
    const Source* source = nullptr;
    char* const partitioned = PartitionedName;
    FoundName.store("");
    Source mpi{Form::Lettered, partitioned, Sources[0].logText, Sources[0].statusText};
    InputFile inFile;
    if (Fint(308) != 0) {
        std::snprintf(partitioned, sizeof PartitionedName, "geodata.mpi%d", Fint(308));
        inFile = openCaseFile(partitioned, RefusedPoint);
        if (!inFile) {
            noFileRead(std::string("Could not open file geodata (") + partitioned + ")",
                       std::string("could not open file ") + partitioned + " ");
            return -2;
        }
        source = &mpi;
    } else {
        for (const Source& s : Sources) {
            inFile = openCaseFile(s.name, RefusedPoint);
            if (inFile) {
                source = &s;
                break;
            }
        }
        if (!inFile) {
            noFileRead("Could not open file geodata/geodatk/geodatm (nor geodatn or trumvel)",
                       "could not open file geodata, geodatk, geodatm, geodatn or trumvel ");
            return -2;
        }
    }
    // The reader's own log is begun only for a file it reads: a missing file
    // left a "ravavu.bed" that held nothing but the miss.
    OutputFile bedOut(BedLogName, "w");
    std::FILE* bed = bedOut.get();
    if (!bed) {
        StatusText.set("cannot open file 'ravavu.bed' ");
        return -1;
    }

    FoundName.store(source->name);
    ReadName = source->name;
    const FirstPass first = countPoints(inFile.get(), source->form, bed);
    inFile.reset();
    const long count = first.count;
    std::fprintf(bed, "Number of points in geodata file: %d\n", static_cast<int>(count));
    if (count == 0) {
        const int c = std::isprint(first.lastChar) ? first.lastChar : ' ';
        std::fprintf(bed, "\nProbable error in geodata file. Last read charachter: %c\n", c);
        std::fprintf(bed, "Last read %d number of floating points.\n", first.converted);
    }

    // Room for the grid editor's appends, and never less than the arrays a
    // view may still be drawing hold.
    const long elements = std::max<long>(count + SpareElements, GeoPointCapacity.load());
    double failedBytes = 0;
    const PointArrays arrays = allocatePoints(elements, failedBytes);
    if (failedBytes > 0) {
        NoGeoPoints.store(0, std::memory_order_release);
        std::fprintf(bed, "Error: could not allocate the geodata arrays (%.0lf bytes)\n", failedBytes);
        bedOut.close();
        StatusText.set("Error: geodata arrays could not be allocated ");
        return failedBytes;
    }

    inFile = openCaseFile(source->name, RefusedPoint);
    std::FILE* in = inFile.get();
    if (!in) {
        // The earlier points stay; nothing of this reading is published.
        std::fputs(source->logText, bed);
        StatusText.set(source->statusText);
        bedOut.close();
        return 0;
    }
    long n = 0;
    switch (source->form) {
    case Form::Lettered: n = readLettered(in, bed, arrays, count); break;
    case Form::Raster: n = readRaster(in, bed, arrays, first.rows, first.columns); break;
    default: n = readList(in, source->form, arrays, count); break;
    }
    inFile.reset();

    xg = arrays.x;
    yg = arrays.y;
    zg = arrays.z;
    GeoPointMark = arrays.mark;
    GeoPointCapacity.store(static_cast<int>(elements), std::memory_order_release);
    NoGeoPoints.store(static_cast<int>(count), std::memory_order_release);

    std::fprintf(bed, "Number of points read from geodata file: %ld\n", n);
    bedOut.close();
    return 0;
}
