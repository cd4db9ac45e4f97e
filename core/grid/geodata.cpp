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

// One value of a bed point by the number rule of the case files: a value
// with other characters inside or right after it ("-0,025", the decimal comma
// of a spreadsheet) refuses the file with its line. Text where a number
// stands ("nan", a word) reads as formatted input reads it: a point that is
// not a number is passed over, and text ends the points.
const char* ReadName = "geodata";

bool geoValue(std::FILE* f, double& v, const char* separators = "") {
    return readCaseValue(f, ReadName, -1, v, separators);
}

bool geoValues(std::FILE* f, double* v, int n, int& converted, const char* separators = "") {
    for (converted = 0; converted < n; ++converted) {
        if (converted > 0 && *separators) {
            const int c = std::getc(f);
            if (c != *separators) {
                if (c != EOF) std::ungetc(c, f);
                return false;
            }
        }
        if (!geoValue(f, v[converted], separators)) return false;
    }
    return true;
}

bool geoInt(std::FILE* f, int& v) {
    double x = 0;
    if (!geoValue(f, x) || !(x >= INT_MIN && x <= INT_MAX)) return false;
    v = static_cast<int>(x);
    return true;
}

// One point of the list forms; false when the record cannot be read whole.
bool readListRecord(std::FILE* f, Form form, double& x, double& y, double& z, int& converted) {
    double v[4];
    bool whole = false;
    switch (form) {
    case Form::Numbered:  // "number,x,y,z,"
        whole = geoValues(f, v, 4, converted, ",") && std::getc(f) == ',';
        x = v[1], y = v[2], z = v[3];
        return whole;
    case Form::Comma:
        whole = geoValues(f, v, 3, converted, ",");
        break;
    default:
        whole = geoValues(f, v, 3, converted);
        break;
    }
    x = v[0], y = v[1], z = v[2];
    return whole;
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
        LetteredScanner scan(in, "EZ", CharacterBudget);
        for (int letter = scan.next(); letter == 'E'; letter = scan.next()) {
            double v[3];
            if (!geoValues(in, v, 3, p.converted)) break;
            ++p.count;
        }
        p.lastChar = scan.lastChar();
    } else if (form == Form::Raster) {
        p.converted = geoInt(in, p.rows) ? (geoInt(in, p.columns) ? 2 : 1) : 0;
        if (p.converted == 2) {
            checkRaster(bed, in, p.rows, p.columns);
            p.count = static_cast<long>(p.rows) * p.columns;
        }
    } else {
        double x, y, z;
        while (p.count < RecordLimit && readListRecord(in, form, x, y, z, p.converted)) ++p.count;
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
    LetteredScanner scan(in, "ESZ", CharacterBudget);
    long n = 0;
    while (n < count) {
        const int letter = scan.next();
        if (letter == 'E') {
            double v[3];
            int converted;
            if (!geoValues(in, v, 3, converted)) break;
            const double x = v[0], y = v[1], z = v[2];
            a.x[n] = x * scale + offset;
            a.y[n] = y * scale + offset;
            a.z[n] = z * scale + offset;
            a.mark[n] = 0;
            if (std::fabs(a.x[n]) > ReportedX) std::fprintf(bed, "xg = %le\n", a.x[n]);
            ++n;
        } else if (letter == 'S') {
            double r[4];
            int converted;
            if (geoValues(in, r, 4, converted)) {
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
    int converted;
    // The first-pass count bounds the arrays, whatever the file holds now.
    while (n < count && readListRecord(in, form, x, y, z, converted)) {
        a.x[n] = x;
        a.y[n] = y;
        a.z[n] = z;
        ++n;
    }
    return n;
}

// The raster of the first pass's size; with no block yet it also becomes block 1.
long readRaster(std::FILE* in, std::FILE* bed, const PointArrays& a, int rows, int columns) {
    int r2, c2;
    if (!(geoInt(in, r2) && geoInt(in, c2)))
        rasterError(bed, in, "Error reading file, two integers are required initially\n\n");
    for (int c = 1; c <= columns; ++c)
        if (!geoValue(in, a.y[c - 1])) rasterError(bed, in, "Error reading file, first line, j=%d\n\n", c);
    const bool makeBlock = NoBlocks == 0 && Xgrid && Ygrid && zval && rows >= 2 && columns >= 2;
    long n = 0;
    for (int r = 1; r <= rows; ++r) {
        double x;
        if (!geoValue(in, x)) rasterError(bed, in, "Error reading file, first number line, j=%d\n\n", r);
        const long row = static_cast<long>(r - 1) * columns;
        for (int c = 1; c <= columns; ++c) {
            double level;
            if (!geoValue(in, level))
                rasterError(bed, in, "Error reading file, line %d, number, %d\n\n", c, r);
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
        inFile = openInputFile(partitioned);
        if (!inFile) {
            noFileRead(std::string("Could not open file geodata (") + partitioned + ")",
                       std::string("could not open file ") + partitioned + " ");
            return -2;
        }
        source = &mpi;
    } else {
        for (const Source& s : Sources) {
            inFile = openInputFile(s.name);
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

    inFile = openInputFile(source->name);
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
