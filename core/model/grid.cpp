#include "core/model/grid.h"

int NoCells = 0;
int NoSurfaces = 0;
int NoPoints = 0;
int NoConnections = 0;

int CellFirst = 0, CellLast = 0;
int FaceFirst = 0, FaceLast = 0;
int BedCellFirst = 0, BedCellLast = 0;
