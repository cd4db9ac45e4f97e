// Unstructured case arrays: per cell, face, point and bed cell, the solver's
// work arrays, the grid generators' per-column arrays and the time-series
// tables.
//
// Same memory model as the structured arrays (arrays.h): one global pointer
// per array, null until allocateUnstructuredArrays creates it, zero-filled,
// never freed or resized. Cells, faces, points and bed cells are numbered
// from 1; element 0 is none of them.
//
// Shapes (outermost index first):
//   per cell       a[c]              c < MaxCeller + UnstructuredSlack
//   per face       a[f]              f < MaxFlater + UnstructuredSlack
//   per point      a[p]              p < MaxPoints + UnstructuredSlack
//   per bed cell   a[b]              b < (ni+3)(nj+3)
//   cell tables    a[row][c]         e.g. Cconc[fraction][c]
//   cell lists     a[c][k]           e.g. CnbEast[c][level], F152list[c][0..]
//   bed tables     a[row][b]         e.g. Bconc[fraction][b]
//   BSedDistrib    [layer][0 thickness, 1..nfractions fractions][b]
//   plan arrays    a[i][j]           i < ni+2, j < nj+2
//   level arrays   a[i][j][k]
// Null pointers mean the option that needs the array is off.
#pragma once

#include <atomic>
#include <cstddef>

// Extra elements beyond the F 65 capacities in every per-cell, per-face and
// per-point array: the generators and the grid reader may write one cell, six
// faces and eight points past their last capacity check. Checks and messages
// use the F 65 values.
constexpr int UnstructuredSlack = 16;

// Doubles per record of TimeiConc: the time-series records write position
// f + g * nfractions for g up to 9, so a record holds at least 9 nfractions + 1.
int timeiConcWidth();

// --- per cell, int ---
extern int *Csurfe, *Csurfw, *Csurfs, *Csurfn, *Csurft, *Csurfb;
extern int *Ccelle, *Ccellw, *Ccells, *Ccelln, *Ccellt, *Ccellb;
extern int *Cpoint1, *Cpoint2, *Cpoint3, *Cpoint4, *Cpoint5, *Cpoint6, *Cpoint7, *Cpoint8;
extern int *Ckind, *Cgroup, *Cdamp, *Ctrekant, *Cbedcell;
extern int *Cfix, *Cparent;                          // F 65 (4th) > 1
extern int *Ccelle2, *Ccellw2, *Ccells2, *Ccelln2;   // F 114 = 20
extern int *CnoEast, *CnoWest, *CnoSouth, *CnoNorth; // F 137 > 0
extern int* Cwet;                                    // F 236 (1st) > 0 or F 248 > 0

// --- per cell, double ---
extern double *Cdxdi, *Cdxdj, *Cdxdk, *Cdydi, *Cdydj, *Cdydk, *Cdzdi, *Cdzdj, *Cdzdk;
extern double *Cidist, *Cjdist, *Ckdist, *Cxcenter, *Cycenter, *Czcenter;
extern double *CinvAp, *Cvol, *Cxvel, *Cyvel, *Czvel, *Cpres, *Ckinen, *Cepsilon;
extern double *Cdensitygradx, *Cdensitygrad;         // baroclinic pressure gradient
extern double *Cf, *Cf_old, *Cgamma, *Cgammaz, *Careax, *Careay, *Careaz, *Croughness;
// Cf is re-pointed at the field being solved; Cpcorr keeps the cell array that
// Cf was allocated with (the pressure correction's own field). Cf_old2 points
// at the field two time steps back (F 208 > 0); it owns no array.
extern double *Cpcorr, *Cf_old2;
extern double *Cap, *Cae, *Caw, *Cas, *Can, *Cat, *Cab, *Cf2, *CinvCap, *Csource;
extern double* Cporosity;                            // F 115 > 0
extern double *Caee, *Caww, *Cass, *Cann, *Catt, *Cabb;  // second-neighbour coefficients
extern double *Cxvel_old, *Cyvel_old, *Czvel_old, *Pres_old, *Ckinen_old, *Cepsilon_old, *CinvAp_old;  // transient
extern double *Cxvel_old2, *Cyvel_old2, *Czvel_old2; // transient and F 208 > 0
extern double* CinvAp2;                              // F 171 > 0
extern double *Cxvel_hat, *Cyvel_hat, *Czvel_hat;    // F 171 > 1
extern double *Cres_u, *Cres_v, *Cres_w, *Cpres_res, *Cres_k, *Cres_eps;  // F 153 = 1
extern double* Cwaterfrac;                           // F 236 (1st) > 0 or F 248 > 0
extern double* Cstratfactor;                         // F 71 = 5
extern double* Cdensity;                             // F 67 = 1: relative density, scratch of the density gradient
extern double* Czcenter_old;                         // F 147 (2nd) = 0
extern double* Ckdist_old;                           // F 147 (2nd) = 2
extern double *CoupleA, *CoupleB;                    // F 186 > 0, F 261 (1st) 18 or 19, F 343 = 2, F 344 1 or 2

// --- per cell, lists [c][k] ---
extern int **CnbEast, **CnbWest, **CnbSouth, **CnbNorth;          // nk per cell, F 137 > 0
extern double **CaEast, **CaWest, **CaSouth, **CaNorth;           // nk per cell, F 137 > 0
extern double **CaaEast, **CaaWest, **CaaSouth, **CaaNorth;       // nk per cell
extern int** F152list;                               // 2 (F 152 = 2) or 5 ints per cell, F 152 > 0

// Multigrid link of a cell slot (grid or coarse cell): the cell of the next
// coarser level that contains it, and its children. A level-1 cell's children
// are its column's lowest and top cells (child1, child2); a coarser cell's are
// the four cells of its 2 x 2 group (0 = missing).
struct MGLinkRecord {
    int parent;
    int child1, child2, child3, child4;
};
extern MGLinkRecord* MGLink;                         // per cell, F 168 > 0

// --- per cell, tables [row][c] ---
extern double **Cfrac1, **Cfrac2, **Capm, **Csourcem;
extern double **Cfrac3, **Cfrac4, **Cfrac5, **Cfrac6;             // F 78 (1st) > 4
extern double **FastCoeff, **FastSolverWork;                      // 5 rows, F 170 > 0
extern double **Cconc, **Cconc_old;                               // [fraction 0..nfractions][c]
extern double **Cwq, **Ccomp;                                     // [constituent 0..F 50 - 1][c]
extern double** Cstress;                                          // 13 rows, F 248 > 0
extern double **SWrecord1, **SWrecord2, **SWrecord3;              // 3 rows, F 311 > 0

// --- per face ---
extern int *Fcell1, *Fcell2, *Fcell22, *Fcell11, *Ftype1, *Ftype2, *Fflagflow;
extern int *Fpoint1, *Fpoint2, *Fpoint3, *Fpoint4, *Fsign, *Fkind;
extern double *Fflux, *Fdensitygrad, *Fdepth, *Fareas, *Fdist2, *Fdist1;
extern double *Fax, *Fay, *Faz, *Fvecx, *Fvecy, *Fvecz;
extern double **SWfaceX, **SWfaceY;                               // [4][f], F 311 > 0

// --- per point ---
extern double *Px, *Py, *Pz;
extern int *Pmap, *Pi, *Pj;

// --- nested-block interface list (F 65 4th) and connecting surfaces (F 65 5th) ---
extern int** InterfaceSourceCells;                   // [entry][4]
extern int *InterfaceValue, *InterfaceFace, *InterfaceCell, *InterfaceBlock;
extern double*** InterfaceVectors;                   // [entry][4][3]
extern double** InterfaceWeights;                    // [entry][4]
extern double* InterfaceFlux;
extern int** ConnectingSurfaces;                     // [entry][2]

// --- work tables of the joins across blocks (core/grid/cells.cpp) ---
// One entry of the positional index of free top-cell sides: the bucket of one
// end of side `side` of top cell `cell`.
struct FreeSideEntry {
    int bx, by;
    int cell, side;
};
extern FreeSideEntry* FreeSides;                     // 8 x min(cells, bed cells): two ends of four sides per top cell
extern double *JoinStationsA, *JoinStationsB;        // nj + 2: column stations along the joined block sides
extern int *JoinCellsA, *JoinCellsB;                 // nk + 2: the cells of a joined column below its top
extern double *JoinLevelsA, *JoinLevelsB;            // nk + 2: their levels

// --- other solver arrays ---
extern double *BlockCorrSum, *BlockCorrFactor;       // max(ni, nj, nk) + 2
// The bottom cells the level-equation solver sweeps, gathered once per call
// (one int per bed cell), and the line-level work rows of its line correction
// ([5][3 (ni + 2)]: west, east, diagonal, source, value per line slot).
extern int* LevelEquationCells;
extern double** LineLevelWork;
// Chunk-end tables of the thread-parallel solvers, one row per solver:
// [4][max(F 206, 32) + 1]; the row stride is the table's capacity.
extern int** ChunkEndTables;
extern double *TimeiTime, *TimeiValue2, *TimeiValue, *TimeiLevel, *TimeiIrradiance, *TimeiQ1060;  // F 81 + 1
extern double** TimeiConc;                           // [record][timeiConcWidth()]
extern double** TimeiWind;                           // [record][3]
extern double** TimeiQ;                              // [record][10]
extern double *StoneX, *StoneY, *StoneZ;             // 1000, F 424 > 0
extern int* StoneCell;
extern double **ProfileZ, **ProfileU, **ProfileV, **ProfileW, **ProfileK, **ProfileEps;  // [4][200]
extern double*** ProfileConc;                        // [4][200][nfractions + 1]

// --- per grid column [i][j] ---
extern int **activeij, **nolevelsij, **blockpointij, **blockcellij, **cornermarkij;
extern int*** MGcell;                                // [i][j][max(F 168, nk, ln(max(ni, nj) + 2) + 3) + 2]
extern int*** f64levels;                             // [i][j][nk + 2], F 64 14 or 15
extern int **unstructA, **unstructB, **stepij;       // F 64 = 9
extern int **pondsidei, **pondij;                    // F 394 > 1000
extern int **unstruct2A, **unstruct2B, **unstruct2C, **unstruct2D, **unstruct2E, **unstruct2F;  // F 488 > 0
extern double **gridwork8ij, **gridwork9ij, **toplevelij;  // F 488 > 0
extern double** bedshear;                            // F 499 > 0 or F 189 (1st) > 0

// --- per bed cell, int ---
extern int *Bcellb, *Bcellt_old, *Bslideflag, *Bnocells, *Bnocells_old, *Bkooi, *Bkooj, *BlayerTop;
extern int* Bsecondcell_old;                         // F 339 > 0
extern int* Bparent;                                 // F 261 (1st) > 0 or F 238 (1st) > 2
extern int* Bponds;                                  // F 394 > 0
extern int* Bmixflag;                                // F 548 > 0
extern int* BlayerLimit;                             // F 37 = 3

// --- per bed cell, double ---
extern double *Bdepth, *Bcolumnvalue, *Bslope, *Bformheight, *Broughness, *Bd90, *Bfroude;
extern double *Bedmove, *Binflow, *Barea;
extern double* Bbedlevel4;                           // F 255 > 1, F 37 = 3 or F 236 (1st) > 0
extern double* Bcohesion4;                           // F 385 (1st) > 4
extern double *Bwaterlevel, *Bslide1, *Bslide2;      // F 236 (1st) > 0 or F 248 > 0
extern double* BcolumnPressure;                      // F 233 6 or 7
extern double* Csurfacework;                         // F 36 = 50 or F 271 > 0
extern double* Bsurfacesolve;                        // F 36 = 50
extern double* Bgroundwater;                         // F 262 (1st) > 0
extern double *Bangle1, *Bangle2, *Bangle3, *Bangle4;  // F 274 > 0
extern double* Bdefect;                              // F 277 > 0
extern double* Bsurfaceestimate;                     // F 351 (1st) > 0
extern double *Bminwaterlevel, *Bsurfacework;        // F 371 (1st) > 0
extern double *f285array1, *f285array2;              // F 285 (1st) = 3
extern double* Btracer;                              // F 433 (1st) > 0
extern double *Bturbtime, *Bturbq, *Bturbdepth;      // F 71 > 0

// --- per bed cell, tables ---
extern double** Bsolidfraction;                      // [layer 0..F 134][b]
extern double** Bcohesion;                           // [layer 0..F 134][b]
extern double*** BSedDistrib;                        // [layer][0 thickness, 1..nfractions][b]
extern double **Bconc, **Bfrac1, **Bsource, **Bvolleft;  // [fraction 0..nfractions][b]
extern double **Bupflux, **Bbedchange;               // F 37 = 3
extern double** Bplastic;                            // F 417 > 0
extern double** Cinflowconc;                         // [0 .. F 79 (1st) - 1][b]

// --- vegetation (F 115 > 0) ---
extern double**** VegData;                           // [b][time][variable][slot]
extern double* VegLevels;                            // F 201 (3rd) + 1

// Set once every unstructured array exists (a complete allocation).
extern std::atomic<bool> UnstructuredArraysComplete;

// Sets every unstructured array pointer to null without freeing anything.
void resetUnstructuredArrayPointers();
