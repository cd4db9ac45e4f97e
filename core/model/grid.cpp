/*
 * Holds the grid's counts, active ranges and building records as globals, and gives block records
 * their saved text form. resetGridModel returns this shared state to zero. writeBlockLine and
 * readBlockLine must list the same fields in the same order, or saved blocks read back wrongly.
 * bedAccountBlock relies on checkBlockBounds, whose answer follows the current ni and nj.
 */
#include "core/model/grid.h"

#include "core/model/case_params.h"

#include <cstring>

int NoCells = 0;
int NoSurfaces = 0;
int NoPoints = 0;
int NoConnections = 0;

int CellFirst = 0, CellLast = 0;
int FaceFirst = 0, FaceLast = 0;
int BedCellFirst = 0, BedCellLast = 0;

double MaxDepth = 0;
int MaxNested = 0;
int NoCellsGenerated = 0, NoSurfacesGenerated = 0, NoBlocksGenerated = 0;
int NoBlockConnectionsGenerated = 0, NoConnectionsGenerated = 0;
double GridTimeStart = 0, GridTimeTotal = 0;
int RefinedBlock = 0;
int UnstrucType = 0;

NewCellRecord NewCell;
BlockConnectionRecord BlockConnections[MaxBlockConnections];

void resetGridModel() {
    NoCells = NoSurfaces = NoPoints = NoConnections = 0;
    CellFirst = CellLast = FaceFirst = FaceLast = BedCellFirst = BedCellLast = 0;
    // Clearing by bytes holds only while these records stay plain data.
    std::memset(&NewCell, 0, sizeof NewCell);
    std::memset(BlockConnections, 0, sizeof BlockConnections);
    MaxDepth = 0;
    MaxNested = 0;
    NoCellsGenerated = NoSurfacesGenerated = NoBlocksGenerated = 0;
    NoBlockConnectionsGenerated = NoConnectionsGenerated = 0;
    GridTimeStart = GridTimeTotal = 0;
    RefinedBlock = 0;
    UnstrucType = 0;
}

void writeBlockLine(std::FILE* f, const BlockRecord& b) {
    // %lf keeps six decimals: a height of 0.1234567 is saved as 0.123457.
    std::fprintf(f, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %lf %lf\n", b.istart, b.iend, b.jstart,
                 b.jend, b.nested, b.interpolate, b.levels, b.flagA, b.flagB, b.flagC, b.cellstart, b.cellend,
                 b.surfstart, b.surfend, b.pointstart, b.pointend, b.kind, b.height, b.waterlevel);
}

int readBlockLine(std::FILE* f, BlockRecord& b) {
    // Line ends count as blanks here, so a short line takes its missing values from the next one.
    return std::fscanf(f, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %lf %lf\n", &b.istart, &b.iend,
                       &b.jstart, &b.jend, &b.nested, &b.interpolate, &b.levels, &b.flagA, &b.flagB, &b.flagC,
                       &b.cellstart, &b.cellend, &b.surfstart, &b.surfend, &b.pointstart, &b.pointend, &b.kind,
                       &b.height, &b.waterlevel);
}

int checkBlockBounds(const BlockRecord& b) {
    // With nj = 10, a jend of 9 fits and 10 gives -54.
    if (b.jstart < 1 || b.jend >= nj) return -54;
    if (b.istart < 1 || b.iend >= ni) return -55;
    return 0;
}

bool bedAccountBlock(const BlockRecord& b) {
    return b.kind == 0 && b.derived == 0 && b.slide == 0 && checkBlockBounds(b) == 0;
}
