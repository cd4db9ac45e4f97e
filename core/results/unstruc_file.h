// The unstructured grid file: "unstruc" ("unstruc.dbg" when F 257 is above 1,
// "unstruc.dry" when the grid leaves dry columns, "unstruc.mpi%d" in a
// partitioned run) with its grid-line companion files, and the numbered
// copies "unstruc.%d" of the sediment run.
//
// The sections of the grid file (points, cells, faces, blocks, block
// connections, connecting faces, discharge groups, load records, interface
// list) are shared with the complete-state file "alldata", which repeats the
// same layout in its first part; their writers and readers are declared below.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/input/grid_point_files.h"
#include "core/model/case_number.h"
#include "core/model/records.h"

// Writes the grid as it stands. -4 when the grid file cannot be opened (or
// there is no grid), 1 when
// a companion file cannot, otherwise the number of dry grid columns found
// (0 when F 297 is above 2 and the coverage is not tested).
int writeUnstruc();

// Writes the numbered copy "unstruc.%d" (type 1, current counts) when Iter is
// a multiple of the first F 101 value. Ends the process with -3 when the file
// cannot be created.
void writeUnstrucSeries();

// Calls of writeUnstruc so far, and an optional observer called at the start
// of every call (tests).
int unstrucWriteCalls();
void setUnstrucWriteObserver(void (*observer)());

// --- sections shared with the complete-state file ----------------------------

// The counts the sections of a grid file run over.
struct GridFileCounts {
    int cells, faces, blocks, blockConnections, connections, interfaces, points;
};

// The current counts, and the counts recorded when the grid was made (with the
// current interface and point counts); both held within the array capacities,
// so that a file never announces more than its sections hold.
GridFileCounts currentGridCounts();
GridFileCounts generatedGridCounts();

// Entries ConnectingSurfaces and the interface list hold (index 0 is no
// entry); 0 when the arrays do not exist.
int connectingCapacity();
int interfaceCapacity();

// Whether the structured and unstructured arrays the grid files are made of
// exist (there is a grid to write or to read into).
bool gridArraysExist();

// Whether the grid points of a block (istart - 1 .. iend, jstart - 1 .. jend)
// lie in the structured arrays. Writers and readers of the per-block column
// lines skip a block that does not, so both run over the same lines.
bool blockColumnsFit(const BlockRecord& r);

void writePointSection(std::FILE* f, int points);
// One cell's twenty topology values, each "%d ", and the line end.
void writeCellTopology(std::FILE* f, int c);
void writeFaceSection(std::FILE* f, int faces);
void writeBlockSection(std::FILE* f, int blocks);
void writeBlockConnectionSection(std::FILE* f, int connections);
void writeConnectingFaceSection(std::FILE* f, int connections);
void writeDischargeGroupSection(std::FILE* f);
void writeLoadRecordSection(std::FILE* f);
void writeInterfaceSection(std::FILE* f, int interfaces);

// Reads a grid file value by value through a buffer of its own, counting the
// lines, so that a damaged file is reported with the line where it goes wrong.
// Every failure ends the process with -1 after a log line naming the file:
// "Error reading the <name> file at line %d\n" for a value that does not
// convert (or a file that ends early), "Error in <name>, line <n>: <text of
// the line>: the value ... is not a number (...)" for a number with other
// characters inside or right after it (the case files' number rule), and a
// line with the value and its bounds for a value out of range.
struct GridFileReader {
    std::FILE* file = nullptr;
    const char* name = "";
    int line = 1;  // line of the value read last
    // The exit code of a damaged file: letter U's grid file ends the start-up
    // run as its missing file does (EndedEarlyExit), the others with -1.
    int exitCode = -1;

    GridFileReader(std::FILE* f, const char* fileName) : file(f), name(fileName), bufferAt_(std::ftell(f)) {}

    // One value; false when the next value is missing or does not convert
    // (endOfFile() then tells which).
    bool tryInt(int& v);
    bool tryReal(double& v);
    // One value or the end of the process.
    int readInt();
    double readReal();
    // An integer in lo .. hi or the end of the process; `what` names it.
    int readIndex(int lo, int hi, const char* what);
    [[noreturn]] void failConversion();
    [[noreturn]] void failRange(const char* what, long long value, long long lo, long long hi);
    // Whether the last value asked for was missing because the file ended.
    bool endOfFile() const { return eof_; }
    // The character that ended the last value read: a blank, '\n' or EOF
    // (what "%d%c" reads after a number).
    int endedBy() const { return endedBy_; }

private:
    static constexpr std::size_t BufferSize = 1 << 16;
    static constexpr std::size_t TokenSize = 400;
    char buffer_[BufferSize];
    std::size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
    int endedBy_ = EOF;
    long bufferAt_;         // the file position of the buffer's first character (-1: unknown)
    long tokenStart_ = -1;  // the file position of the last value
    CaseValue notWhole_;    // the last value, when it was not wholly a number
    bool token(char* out);
    bool notWhole(const char* t, bool real);
    int next();
};

// The section readers: each stores what it reads and checks every number that
// indexes an array against the counts the file announced.
void readPointSection(GridFileReader& r, int points);
void readCellTopology(GridFileReader& r, int c, const GridFileCounts& n);
void readFaceSection(GridFileReader& r, const GridFileCounts& n);
// After the cells: every chain of neighbours below (Ccellb) and above
// (Ccellt) a cell ends, or the end of the process with -1 ("... the cells
// below cell %d form a loop"): the flow walks the columns to their ends.
void checkCellColumns(const GridFileReader& r, int cells);
// One block line into b: istart and jstart from grid line 2 on (the grid
// lines before a block are read and written), iend and jend not negative,
// the cell, face and point ranges within the counts. Whether iend and jend
// fit G 1 is the caller's test.
void readBlockRecord(GridFileReader& r, BlockRecord& b, const GridFileCounts& n);
// Blocks 1 .. n.blocks, each also ending inside the structured arrays.
void readBlockSection(GridFileReader& r, const GridFileCounts& n);
void readBlockConnectionSection(GridFileReader& r, int connections);
void readConnectingFaceSection(GridFileReader& r, const GridFileCounts& n);
// The nine groups; the oldest layout (sidePoints false) has neither the count
// of side points in the group line nor the side-point lines.
void readDischargeGroupSection(GridFileReader& r, const GridFileCounts& n, bool sidePoints = true);
void readLoadRecordSection(GridFileReader& r, const GridFileCounts& n);
void readInterfaceSection(GridFileReader& r, const GridFileCounts& n);

// The top cell of the column above cell c (through Ccellt), with the number of
// steps taken; -1 when the chain is longer than a column's nk + 1 cells.
int columnTop(int c, int* steps = nullptr);

// The grid-column section as rows of lowest-cell numbers (i = 1 .. ni + 1,
// j = 1 .. nj + 1; a row may end early at a line end, the rest of it then
// has no cells, and where the file ends every column not reached has none). The four
// grid points around a column with cells take their plan position and bed
// level from the lowest cell's bottom corners and their water level from the
// top cell's. Returns the extent of the columns' (i, j) corners.
PlanExtent readColumnRows(GridFileReader& r, const GridFileCounts& n);
// The grid-column section as per-block lines (lowest cell, bed and water
// level, x, y) over every block's grid points. Returns the extent of the
// last block's grid points.
PlanExtent readColumnLines(GridFileReader& r, const GridFileCounts& n);
