// The OpenFOAM case export: the grid as "blockMeshDict" with one hex block per
// cell, the initial fields of a two-phase river case and the cell levels, in
// an OpenFOAM case folder "openfoam" of their own (system/, 0/).
//
// Block 1 is the reach: west faces on its first column line form the inlet,
// east faces on its last line the outlet; inner west and east walls (blocked
// columns) go to the left-side patch, which is what OpenFOAM users of the
// program expect. The inlet and outlet velocities of "U" are the discharge of
// group 1 over the wetted areas below the F 298 levels.
//
// The grid holds the water body only, so its top is a rigid lid. Each patch
// has one type, the same in the grid file and in every field file, so that
// OpenFOAM loads the fields (a field whose patch type differs from a
// constraint type of the mesh is refused).
#include "core/results/openfoam_file.h"

#include "core/grid/bed_cells.h"
#include "core/grid/cell_walks.h"
#include "core/grid/metric.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"
#include "core/results/plan_lattice.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* Separator = "// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //\n\n";

// F 298 (2nd, 3rd) at or above this leave the outlet whole and add no outlet2 entries.
constexpr double NoLevelLimit = 1e10;

// Discharges are kg/s; the velocities m/s.
constexpr double PerKilogram = 0.001;

// The kind of a closed boundary: a wall (no slip, wall functions) or a
// symmetry plane (slip, no flux), the same in the grid file and every field.
enum class PatchKind { Wall, Symmetry };

struct Options {
    int counts[3];        // F 516: cells of every hex block per direction
    PatchKind sides;      // the left and right sides
    PatchKind surface;    // the water surface: a rigid lid
    double inletLimit;    // F 298 (2nd)
    double outletSplit;   // F 298 (3rd)
    bool outlet2;         // outletSplit below NoLevelLimit
    double roughness;     // F 16 as the flow takes it (m)
    std::string title;
};

// The sides are symmetry planes when the export is asked for them (F 298
// first integer 1, K 2 first integer non-zero) or when the flow computation
// does not take its lateral boundary faces as walls (F 70 other than 0, 3 and
// 4); walls otherwise. The water surface is the lid of the water body the
// grid holds: a wall where the case makes it one (F 70 4 and 5), else a
// symmetry plane.
Options readOptions() {
    Options o;
    for (int d = 0; d < 3; ++d) o.counts[d] = Fint(516, d + 1);
    const int f70 = Fint(70);
    const bool lateralWalls = f70 == 0 || f70 == 3 || f70 == 4;
    o.sides = Fint(298, 1) == 1 || Kint(2, 1) != 0 || !lateralWalls ? PatchKind::Symmetry : PatchKind::Wall;
    o.surface = f70 == 4 || f70 == 5 ? PatchKind::Wall : PatchKind::Symmetry;
    o.inletLimit = Freal(298, 2);
    o.outletSplit = Freal(298, 3);
    o.outlet2 = o.outletSplit < NoLevelLimit;
    // A negative F 16 selects the Strickler form of the first W 1 value, as
    // the flow initialisation takes it.
    double r = Freal(16, 1);
    if (r < 0.0) r = Wreal(1, 1) > 0.0 ? std::pow(26.0 / Wreal(1, 1), 6.0) : 0.0;
    o.roughness = std::fmax(r, 1e-5);
    o.title = caseTitle();
    return o;
}

const char* meshType(PatchKind kind) { return kind == PatchKind::Symmetry ? "symmetryPlane" : "wall"; }

// The export is an OpenFOAM case of its own in the case folder: the grid in
// "openfoam/system", the fields of time 0 in "openfoam/0" (their location
// line says "0"), the level list beside them; nine files loose in the case
// folder mixed with the program's own.
constexpr const char* ExportFolder = "openfoam";

std::string exportPath(const char* name) {
    const std::string n = name;
    if (n == "blockMeshDict") return std::string(ExportFolder) + "/system/" + n;
    if (n == "levels") return std::string(ExportFolder) + "/" + n;
    return std::string(ExportFolder) + "/0/" + n;
}

OutputFile create(const char* name) {
    const std::string path = exportPath(name);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    OutputFile out(path.c_str(), "w");
    if (!out) cannotWrite(path.c_str());
    return out;
}

void put(std::FILE* f, const char* text) { std::fputs(text, f); }

// ---- blockMeshDict ---------------------------------------------------------

const int* cornerArray(int k) {
    const int* const corners[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return corners[k];
}

// The grid line i of the column holding cell c; 0 when the cell has no bed cell.
int columnOf(int c) {
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells ? Bkooi[b] : 0;
}

enum class Line { Any, AtStart, AtEnd, BeforeEnd, AfterStart };

struct PatchPass {
    const int* const* neighbour;  // the side's neighbour array: a face where it is 0
    Line line;
    int corners[4];
    bool skipCollapsed;  // leave out a face whose vertical edges have no height (two bottom corners)
};

bool onLine(int c, Line line, const BlockRecord& reach) {
    if (line == Line::Any) return true;
    const int i = columnOf(c);
    if (i == 0) return false;
    switch (line) {
    case Line::AtStart: return i == reach.istart;
    case Line::AtEnd: return i == reach.iend;
    case Line::BeforeEnd: return i < reach.iend;
    case Line::AfterStart: return i > reach.istart;
    default: return true;
    }
}

void writePatch(std::FILE* f, const char* name, const char* type, std::initializer_list<PatchPass> passes,
                const BlockRecord& reach) {
    std::fprintf(f, "   %s\n   %c\n", name, '{');
    std::fprintf(f, "      type %s%c\n", type, ';');
    std::fprintf(f, "      faces\n      %c\n", '(');
    for (const PatchPass& pass : passes) {
        const int* const neighbour = *pass.neighbour;
        const int* p[4];
        for (int k = 0; k < 4; ++k) p[k] = cornerArray(pass.corners[k]);
        // A lateral face collapses when both its bottom corners equal the corners above them.
        const int* bottom[2] = {nullptr, nullptr};
        const int* top[2] = {nullptr, nullptr};
        for (int k = 0, n = 0; k < 4 && pass.skipCollapsed; ++k)
            if (pass.corners[k] <= 4 && n < 2) {
                bottom[n] = cornerArray(pass.corners[k]);
                top[n++] = cornerArray(pass.corners[k] + 4);
            }
        for (int c = 1; c <= NoCells; ++c) {
            if (neighbour[c] != 0 || !onLine(c, pass.line, reach)) continue;
            if (pass.skipCollapsed && bottom[0][c] == top[0][c] && bottom[1][c] == top[1][c]) continue;
            std::fprintf(f, "         (%d %d %d %d)\n", p[0][c] - 1, p[1][c] - 1, p[2][c] - 1, p[3][c] - 1);
        }
    }
    std::fprintf(f, "      %c%c\n", ')', ';');
    std::fprintf(f, "   %c\n\n", '}');
}

void writeBlockMeshDict(const Options& o, const BlockRecord& reach) {
    OutputFile out = create("blockMeshDict");
    std::FILE* f = out.get();
    std::fprintf(f, "/* OpenFOAM grid file from KOBRU 2.486 or later %s */\n\n", o.title.c_str());
    put(f, "FoamFile \n{\n");
    put(f, "    version      2.0;\n");
    put(f, "    format       ascii;\n\n");
    put(f, "    class        dictionary;\n");
    put(f, "    object       blockMeshDict;\n}\n\n");
    put(f, Separator);
    put(f, "convertToMeters 1;\n\n");

    std::fprintf(f, "vertices        \n%c\n", '(');
    for (int p = 1; p <= NoPoints; ++p) std::fprintf(f, "     %c%lf %lf %lf%c\n", '(', Px[p], Py[p], Pz[p], ')');
    std::fprintf(f, "%c%c\n\n", ')', ';');

    put(f, "blocks      \n(\n");
    for (int c = 1; c <= NoCells; ++c)
        std::fprintf(f, "     hex (%d %d %d %d %d %d %d %d)  (%d %d %d) simpleGrading (1 1 1)\n", Cpoint1[c] - 1,
                     Cpoint2[c] - 1, Cpoint3[c] - 1, Cpoint4[c] - 1, Cpoint5[c] - 1, Cpoint6[c] - 1, Cpoint7[c] - 1,
                     Cpoint8[c] - 1, o.counts[0], o.counts[1], o.counts[2]);
    std::fprintf(f, "%c%c\n\n", ')', ';');

    std::fprintf(f, "edges \n%c\n%c%c\n\n", '(', ')', ';');

    std::fprintf(f, "boundary    \n%c\n", '(');
    const char* const side = meshType(o.sides);
    writePatch(f, "freeSurface", meshType(o.surface), {{&Ccellt, Line::Any, {5, 6, 7, 8}, false}}, reach);
    writePatch(f, "inletWater", "patch", {{&Ccellw, Line::AtStart, {1, 5, 8, 4}, true}}, reach);
    writePatch(f, "outletWater", "patch", {{&Ccelle, Line::AtEnd, {2, 3, 7, 6}, true}}, reach);
    writePatch(f, "bedWall", "wall", {{&Ccellb, Line::Any, {4, 3, 2, 1}, false}}, reach);
    writePatch(f, "rightSide", side, {{&Ccells, Line::Any, {1, 2, 6, 5}, true}}, reach);
    writePatch(f, "leftSide", side,
               {{&Ccelln, Line::Any, {3, 4, 8, 7}, true},
                {&Ccelle, Line::BeforeEnd, {2, 3, 7, 6}, false},
                {&Ccellw, Line::AfterStart, {1, 5, 8, 4}, false}},
               reach);
    put(f, ")\n\n");
    std::fprintf(f, "mergePatchPairs\n%c\n%c%c\n\n", '(', ')', ';');
    put(f, "\n\n");
    put(f, "//**************************************************************//\n\n");
    out.close();
}

// ---- inlet and outlet areas --------------------------------------------------

struct Areas {
    double inletX = 0, inletY = 0;
    double lowerX = 0, lowerY = 0;  // outlet below the F 298 (3rd) level
    double upperX = 0, upperY = 0;  // outlet above it
};

// Calls take(c) for every cell of the columns j = jstart..jend of line i,
// each column from its lowest cell up.
template <class Take>
void forEachLineCell(int i, const BlockRecord& reach, Take take) {
    for (int j = reach.jstart; j <= reach.jend; ++j) {
        int steps = 0;
        for (int c = columnBottom(i, j); isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) take(c);
    }
}

// A cell's level is that of its first corner; 1e30 (counted nowhere) for a
// corner outside the point list.
double cellLevel(int c) {
    const int p = Cpoint1[c];
    return p >= 1 && p <= NoPoints ? Pz[p] : 1e30;
}

Areas sectionAreas(const Options& o, const BlockRecord& reach) {
    Areas a;
    forEachLineCell(reach.istart, reach, [&](int c) {
        const int face = Csurfw[c];
        if (!isFace(face) || !(cellLevel(c) < o.inletLimit)) return;
        a.inletX += Fax[face];
        a.inletY += Fay[face];
    });
    forEachLineCell(reach.iend, reach, [&](int c) {
        const int face = Csurfe[c];
        if (!isFace(face)) return;
        const double z = cellLevel(c);
        if (z == 1e30) return;
        if (z < o.outletSplit) {
            a.lowerX += Fax[face];
            a.lowerY += Fay[face];
        } else if (z > o.outletSplit) {
            a.upperX += Fax[face];
            a.upperY += Fay[face];
        }
    });
    return a;
}

// discharge / area in m/s; 0 with a log warning where no cell lies below the level.
double sectionVelocity(double discharge, double area, const char* section) {
    if (area == 0.0) {
        logPrintf("Warning: OpenFOAM export: %s area is 0, velocity written as 0\n", section);
        return 0.0;
    }
    return discharge / area * PerKilogram;
}

// ---- field files ---------------------------------------------------------------
//
// Every field file gives each patch the type the grid file gives it: a wall
// patch gets each field's wall condition, a symmetry plane "symmetryPlane"
// (OpenFOAM refuses a field whose patch type differs from the mesh's
// constraint type). Only conditions of current OpenFOAM releases are used.

const char* const OutletZeroGradient = "    outletWater\n    {\n        type            zeroGradient;\n    }\n";
const char* const InletFixedValue = "    inletWater\n    {\n        type            fixedValue;\n";
const char* const ZeroVector = "        value           uniform (0 0 0);\n    }\n";
const char* const TurbulentEnergy = "        value           uniform 0.375;\n    }\n";
const char* const ZeroScalar = "        value           uniform 0;\n    }\n";
const char* const Outlet2ZeroGradient = "    outlet2\n    {\n        type            zeroGradient;\n    }\n";

const char* const ScalarClass = "    class        volScalarField;\n";

enum class Field { Alpha, U, K, Epsilon, Nut, PRgh, P };

// The entry of a wall patch or a symmetry plane in one field file.
void patchEntry(std::FILE* f, const char* patch, PatchKind kind, Field field) {
    std::fprintf(f, "    %s\n    {\n", patch);
    if (kind == PatchKind::Symmetry) {
        put(f, "        type            symmetryPlane;\n    }\n");
        return;
    }
    switch (field) {
    case Field::U:
        put(f, "        type            fixedValue;\n");
        put(f, ZeroVector);
        return;
    case Field::K:
        put(f, "        type            kqRWallFunction;\n");
        put(f, TurbulentEnergy);
        return;
    case Field::Epsilon:
        put(f, "        type            epsilonWallFunction;\n");
        put(f, TurbulentEnergy);
        return;
    case Field::Nut:
        put(f, "        type            nutkWallFunction;\n");
        put(f, ZeroScalar);
        return;
    case Field::PRgh:
        put(f, "        type            fixedFluxPressure;\n");
        put(f, ZeroScalar);
        return;
    case Field::Alpha:
    case Field::P: put(f, "        type            zeroGradient;\n    }\n"); return;
    }
}

// The two side patches in the order a file names them.
void sideEntries(std::FILE* f, const Options& o, Field field, bool rightFirst = false) {
    patchEntry(f, rightFirst ? "rightSide" : "leftSide", o.sides, field);
    patchEntry(f, rightFirst ? "leftSide" : "rightSide", o.sides, field);
}

// Comment line (none: the caller wrote its own), header, dimensions and internal field, up to the opening of
// the boundary field; location is the "0" line of the turbulence and pressure files.
void fieldHead(std::FILE* f, const char* comment, const std::string& title, const char* classLine, bool location,
               const char* object, const char* dimensions, const char* internal) {
    if (comment) std::fprintf(f, comment, title.c_str());
    put(f, "FoamFile \n{\n");
    put(f, "    version      2.0;\n");
    put(f, "    format       ascii;\n");
    put(f, classLine);
    if (location) std::fprintf(f, "    location     %c0%c;\n", '"', '"');
    put(f, object);
    put(f, Separator);
    put(f, dimensions);
    put(f, internal);
    put(f, "boundaryField\n{\n");
}

void fieldTail(OutputFile& out) {
    std::FILE* f = out.get();
    put(f, "    defaultFaces\n    {\n        type            empty;\n    }\n}\n");
    put(f, "\n// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //\n\n");
    out.close();
}

void writeAlphaWater(const Options& o) {
    OutputFile out = create("alpha.water");
    std::FILE* f = out.get();
    fieldHead(f, "/* OpenFOAM alpha.water file from KOBRU 2 %s */\n\n", o.title, ScalarClass, false,
              "    object       alpha;\n}\n\n", "dimensions      [0 0 0 0 0 0 0];\n\n", "internalField   uniform 0;\n\n");
    patchEntry(f, "bedWall", PatchKind::Wall, Field::Alpha);
    patchEntry(f, "freeSurface", o.surface, Field::Alpha);
    put(f, InletFixedValue);
    put(f, "        value      uniform 1;\n    }\n");
    put(f, OutletZeroGradient);
    sideEntries(f, o, Field::Alpha, true);
    fieldTail(out);
}

void writeU(const Options& o, const Areas& a, double inletVelocity, double outletVelocity) {
    OutputFile out = create("U");
    std::FILE* f = out.get();
    std::fprintf(f, "/* OpenFOAM U file from KOBRU 2 %s */\n\n", o.title.c_str());
    std::fprintf(f, "/* Inlet area_x: %20.12lf m2, area_y: %20.12lf m2 */\n", a.inletX, a.inletY);
    std::fprintf(f, "/* Outlet area1_x: %20.12lf m2, outlet area1_y: %20.12lf m2 (lower) */\n", a.lowerX, a.lowerY);
    std::fprintf(f, "/* Outlet area2_x: %20.12lf m2, outlet area2_y: %20.12lf m2 (upper) */\n", a.upperX, a.upperY);
    put(f, "/* Use the area information when giving the velocities in the inlet and outlet */\n");
    put(f, "/* sections below, by computing the velocity as discharge divided by area.     */\n\n");
    fieldHead(f, nullptr, o.title, "    class        volVectorField;\n", false, "    object       U;\n}\n\n",
              "dimensions      [0 1 -1 0 0 0 0];\n\n", "internalField   uniform (0.01 0 0);\n\n");
    patchEntry(f, "freeSurface", o.surface, Field::U);
    patchEntry(f, "bedWall", PatchKind::Wall, Field::U);
    sideEntries(f, o, Field::U);
    put(f, InletFixedValue);
    std::fprintf(f, "        value           uniform (%lf 0 0);\n    }\n", inletVelocity);
    put(f, "    outletWater\n    {\n        type            fixedValue;\n");
    std::fprintf(f, "        value           uniform (%lf 0 0);\n    }\n", outletVelocity);
    if (o.outlet2) {
        put(f, "    outlet2\n    {\n        type            fixedValue;\n");
        put(f, ZeroVector);
    }
    fieldTail(out);
}

// "k" and "epsilon": wall functions at the walls.
void writeTurbulence(const Options& o, bool epsilon) {
    const char* const name = epsilon ? "epsilon" : "k";
    const Field field = epsilon ? Field::Epsilon : Field::K;
    OutputFile out = create(name);
    std::FILE* f = out.get();
    if (epsilon)
        fieldHead(f, "/* OpenFOAM epsilon file from KOBRU 2 %s */\n\n", o.title, ScalarClass, true,
                  "    object       epsilon;\n}\n\n", "dimensions      [0 2 -3 0 0 0 0];\n\n",
                  "internalField   uniform 14.0;\n\n");
    else
        fieldHead(f, "/* OpenFOAM k file from KOBRU 2 %s */\n\n", o.title, ScalarClass, true,
                  "    object       k;\n}\n\n", "dimensions      [0 2 -2 0 0 0 0];\n\n",
                  "internalField   uniform 0.375;\n\n");
    patchEntry(f, "bedWall", PatchKind::Wall, field);
    // epsilon names its symmetric sides right side first
    sideEntries(f, o, field, epsilon && o.sides == PatchKind::Symmetry);
    patchEntry(f, "freeSurface", o.surface, field);
    put(f, InletFixedValue);
    put(f, epsilon ? "        value           uniform 1.0;\n    }\n" : TurbulentEnergy);
    put(f, OutletZeroGradient);
    if (o.outlet2) put(f, Outlet2ZeroGradient);
    fieldTail(out);
}

void writeNut(const Options& o) {
    OutputFile out = create("nut");
    std::FILE* f = out.get();
    fieldHead(f, "/* OpenFOAM nut file from KOBRU 2 %s */\n\n", o.title, ScalarClass, true, "    object       nut;\n}\n\n",
              "dimensions      [0 2 -1 0 0 0 0];\n\n", "internalField   uniform 0;\n\n");
    put(f, "    bedWall\n    {\n        type            nutURoughWallFunction;\n");
    std::fprintf(f, "        roughnessHeight           %lf;\n", o.roughness);
    put(f, "        roughnessConstant           0.5;\n");
    put(f, "        roughnessFactor           1;\n");
    put(f, ZeroScalar);
    sideEntries(f, o, Field::Nut);
    patchEntry(f, "freeSurface", o.surface, Field::Nut);
    put(f, "    inletWater\n    {\n        type            calculated;\n");
    put(f, ZeroScalar);
    put(f, OutletZeroGradient);
    if (o.outlet2) put(f, Outlet2ZeroGradient);
    fieldTail(out);
}

// p_rgh of the two-phase solvers: fixedFluxPressure where the older
// releases had buoyantPressure.
void writePRgh(const Options& o) {
    OutputFile out = create("p_rgh");
    std::FILE* f = out.get();
    fieldHead(f, "/* OpenFOAM p_rgh file from KOBRU 2 %s */\n\n", o.title, ScalarClass, true,
              "    object       p_rgh;\n}\n\n", "dimensions      [1 -1 -2 0 0 0 0];\n\n", "internalField   uniform 0;\n\n");
    patchEntry(f, "bedWall", PatchKind::Wall, Field::PRgh);
    sideEntries(f, o, Field::PRgh);
    patchEntry(f, "freeSurface", o.surface, Field::PRgh);
    for (const char* patch : {"inletWater", "outletWater"}) patchEntry(f, patch, PatchKind::Wall, Field::PRgh);
    if (o.outlet2) patchEntry(f, "outlet2", PatchKind::Wall, Field::PRgh);
    fieldTail(out);
}

void writeP(const Options& o) {
    OutputFile out = create("p");
    std::FILE* f = out.get();
    fieldHead(f, "/* OpenFOAM p file from KOBRU 2 %s */\n\n", o.title, ScalarClass, true, "    object       p;\n}\n\n",
              "dimensions      [0 2 -2 0 0 0 0];\n\n", "internalField   uniform 0;\n\n");
    patchEntry(f, "bedWall", PatchKind::Wall, Field::P);
    sideEntries(f, o, Field::P);
    patchEntry(f, "freeSurface", o.surface, Field::P);
    put(f, "    inletWater\n    {\n        type            zeroGradient;\n    }\n");
    put(f, "    outletWater\n    {\n        type            fixedValue;\n");
    put(f, ZeroScalar);
    fieldTail(out);
}

void writeLevels() {
    OutputFile out = create("levels");
    std::FILE* f = out.get();
    put(f, "Cell no.     levels[m]\n");
    for (int c = 1; c <= NoCells; ++c) std::fprintf(f, "%d    %lf\n", c, Czcenter[c]);
    out.close();
}

}  // namespace

void writeOpenFoam() {
    metric();
    // metric halted on a degenerate cell (outside a computation thread it
    // reports and returns): the geometry is not fit to export.
    if (MetricComputed != 1) return;
    BedMake();

    FileWriteScope writing;
    CNumericScope numeric;
    const Options o = readOptions();
    const BlockRecord& reach = BlockTable[1];

    writeBlockMeshDict(o, reach);
    writeAlphaWater(o);

    const Areas a = sectionAreas(o, reach);
    const double discharge = DischargeGroups ? DischargeGroups[1].discharge : 0.0;
    const double inletVelocity = sectionVelocity(discharge, a.inletX, "inlet");
    const double outletVelocity = sectionVelocity(discharge, a.lowerX, "outlet");
    writeU(o, a, inletVelocity, outletVelocity);

    writeTurbulence(o, false);
    writeTurbulence(o, true);
    writeNut(o);
    writePRgh(o);
    writeP(o);
    writeLevels();
}

void exportOpenFoam() { writeOpenFoam(); }
