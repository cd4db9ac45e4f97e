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

NewCellRecord NewCell;
BlockConnectionRecord BlockConnections[MaxBlockConnections];

void resetGridModel() {
    NoCells = NoSurfaces = NoPoints = NoConnections = 0;
    CellFirst = CellLast = FaceFirst = FaceLast = BedCellFirst = BedCellLast = 0;
    std::memset(&NewCell, 0, sizeof NewCell);
    std::memset(BlockConnections, 0, sizeof BlockConnections);
}

void writeBlockLine(std::FILE* f, const BlockRecord& b) {
    std::fprintf(f, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %lf %lf\n", b.istart, b.iend, b.jstart,
                 b.jend, b.nested, b.interpolate, b.levels, b.flagA, b.flagB, b.flagC, b.cellstart, b.cellend,
                 b.surfstart, b.surfend, b.pointstart, b.pointend, b.kind, b.height, b.waterlevel);
}

int readBlockLine(std::FILE* f, BlockRecord& b) {
    return std::fscanf(f, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %lf %lf\n", &b.istart, &b.iend,
                       &b.jstart, &b.jend, &b.nested, &b.interpolate, &b.levels, &b.flagA, &b.flagB, &b.flagC,
                       &b.cellstart, &b.cellend, &b.surfstart, &b.surfend, &b.pointstart, &b.pointend, &b.kind,
                       &b.height, &b.waterlevel);
}

int checkBlockBounds(const BlockRecord& b) {
    if (b.jstart < 1 || b.jend >= nj) return -54;
    if (b.istart < 1 || b.iend >= ni) return -55;
    return 0;
}
