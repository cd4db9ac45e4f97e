// Depth-following vertical grids: the depth-count members of F 64 (2, 5, 6,
// 7, 10, 12 and 32 to 37, generateDepthCountLevels in vertical_grids.h) and
// the column builder they share with the adaptive grid (adaptive_levels.cpp).
//
// Every grid point gets a number of levels from its water depth; the levels
// of a cell corner are spread between that corner's bed and surface while the
// cell is built (zval keeps its levels); columns are top-aligned, so at a
// shallow corner the lower cells of a deep column are squeezed onto the bed.
//
// The builder keeps the grid sound where the column counts step:
//  - two cells are joined across a side only when each is the other's
//    neighbour by the side rule and their corner levels on that side agree
//    (a face names exactly the two cells it separates, and both cells see the
//    same face corners); otherwise the side is a wall;
//  - a grid point carries one point per position: a corner point made anew
//    takes the point that an earlier cell of the block has at the same grid
//    point and position, also where the level numbers differ (squeezed cells).
#pragma once

struct BlockRecord;

// How the levels of a corner follow from its level count n (D = n - 1 + eps),
// for the cell at position p (1 the lowest) of a column of nc cells:
//  Plain     top fraction (nc - p) / D, bottom (nc - p + 1) / D, both clipped;
//  BedLayer  as Plain, but every fraction except the bottom of the lowest cell
//            at most 1 - 1/D: the lowest cell reaches from the bed to the
//            corner's first level above it, no other cell below that level;
//  SteepMarks  BedLayer at unmarked corners; at a corner marked 1 (a steep
//            bed line, cornermarkij) Plain without the clip at 1, so that the
//            levels may lie below the corner's bed.
//  BottomAligned  cells counted from the bed: MGcell[i][j][p] holds the cell
//            at position p, the top of cell p at the fraction 1 - p/D from the
//            top (clipped); the cells beyond a corner's levels pinch at its
//            surface, or, with minimumLayer, one layer below it (only the
//            column's top cell reaches the surface there).
//  Stepped   as SteepMarks with the step lines of the stepped grid: at a
//            corner marked 2 (cornermarkij, a step line passing) the levels
//            of a column deeper by at least two cells across one of its lines
//            go below the bed by at most stepij layers; at a mark 1 (a step
//            line ending) they stop at the bed.
enum class LevelRule { Plain, BedLayer, SteepMarks, BottomAligned, Stepped };

// Which cell of the neighbour column a cell faces across a side:
//  SameLevel        the neighbour column's cell at the same grid level;
//  BottomFollowing  bottomFollowingRule (column_building.h);
//  SteepSwitch      BottomFollowing, but the same level where a grid point of
//                   the side is marked 1 (cornermarkij).
//  SamePosition     the neighbour column's cell at the same position above
//                   the bed (bottom-aligned cells);
//  TopCells         SamePosition, but above the lowest a top cell takes the
//                   neighbour column's top cell and another cell none when
//                   the neighbour column has no more cells than its position;
//  StepLines        BottomFollowing, but the same level across a step line
//                   (unstructA, unstructB of the stepped grid).
enum class SideRule { SameLevel, BottomFollowing, SteepSwitch, SamePosition, TopCells, StepLines };

struct LayerRules {
    LevelRule level = LevelRule::BedLayer;
    double epsilon = 1e-10;
    SideRule side = SideRule::BottomFollowing;
    bool indexed = false;  // makeCellIndexed instead of makeCell
    // BottomAligned: corners of more than two levels keep the layer below
    // the surface for the column's top cell (F 64 4).
    bool minimumLayer = false;

    // Reference levels of the adaptive grid (fifth F 159 integer): 0 bed and
    // surface; 2 bed at most surface - thickness; 8 surface at least bed +
    // thickness; 3 bed at most surface - markedDepth at grid points marked 1;
    // 4 the lowest cells of a column on a steep bed reach down towards the
    // plane through its lowest corner (cornermarkij of the column holds the
    // largest corner layer count).
    int reference = 0;
    double thickness = 0;    // F 387
    double markedDepth = 0;  // F 94 2nd value

    // No neighbour across a side of two one-cell columns whose side points'
    // positive depths add up to less than oneCellDepth (F 64 12).
    bool oneCellCut = false;
    double oneCellDepth = 0;
    // No neighbour across a side whose two points are both shallower than
    // drySideDepth (second F 159 integer 9, 13, 10).
    bool drySideCut = false;
    double drySideDepth = 0;
    // Dry corners of each column's lowest cell move in plan towards wet ones,
    // by at most shoreLimit of a side (F 64 10, F 89).
    bool shoreline = false;
    double shoreLimit = 0.5;
};

// Builds the numbered cells of block b (activeij, zval[i][j][0] and MGcell
// set, top-aligned, or by position for BottomAligned; the rows may be
// numbered in either order of j), columns j
// outer and i inner, each from its lowest cell up. Returns false when the
// capacities were reached (capacityOverflow() reports it).
bool buildLayeredColumns(const BlockRecord& b, const LayerRules& rules);

// Reference 4: the layers of each corner of column (i, j) between its bed and
// the plane through the column's lowest corner, when the bed is steeper than
// 20 degrees (else all 0). layers[1..4] by corner; returns the largest.
int bedPlaneLayers(int i, int j, int layers[5]);
