// The OpenFOAM case export: golden texts of the nine files for one column of
// two cells, the patch lists of a box (with a blocked column, a second block,
// a collapsed face, a shorter reach), the F 298 / K 2 / F 70 switches, the
// inlet and outlet areas and velocities, the level list, files that cannot be
// created, and OpenFOAM's own blockMesh, checkMesh and foamDictionary on the
// export (with CI set a missing OpenFOAM fails).
#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/openfoam_file.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The export's files, as an OpenFOAM case of its own in the folder "openfoam".
const char* const FileNames[] = {"openfoam/system/blockMeshDict", "openfoam/0/alpha.water", "openfoam/0/U",
                                 "openfoam/0/k",  "openfoam/0/epsilon", "openfoam/0/nut",
                                 "openfoam/0/p_rgh", "openfoam/0/p", "openfoam/levels"};

// Where the export puts the file of that name.
std::string exported(const std::string& name) {
    if (name == "blockMeshDict") return "openfoam/system/" + name;
    if (name == "levels") return "openfoam/" + name;
    return "openfoam/0/" + name;
}

const char* const GoldenBlockMeshDict = R"(/* OpenFOAM grid file from KOBRU 2.486 or later Box */

FoamFile 
{
    version      2.0;
    format       ascii;

    class        dictionary;
    object       blockMeshDict;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

convertToMeters 1;

vertices        
(
     (0.000000 0.000000 0.000000)
     (0.000000 0.000000 0.500000)
     (0.000000 0.000000 1.000000)
     (0.000000 1.000000 0.000000)
     (0.000000 1.000000 0.500000)
     (0.000000 1.000000 1.000000)
     (1.000000 0.000000 0.000000)
     (1.000000 0.000000 0.500000)
     (1.000000 0.000000 1.000000)
     (1.000000 1.000000 0.000000)
     (1.000000 1.000000 0.500000)
     (1.000000 1.000000 1.000000)
);

blocks      
(
     hex (0 6 9 3 1 7 10 4)  (1 1 1) simpleGrading (1 1 1)
     hex (1 7 10 4 2 8 11 5)  (1 1 1) simpleGrading (1 1 1)
);

edges 
(
);

boundary    
(
   freeSurface
   {
      type symmetryPlane;
      faces
      (
         (2 8 11 5)
      );
   }

   inletWater
   {
      type patch;
      faces
      (
         (0 1 4 3)
         (1 2 5 4)
      );
   }

   outletWater
   {
      type patch;
      faces
      (
         (6 9 10 7)
         (7 10 11 8)
      );
   }

   bedWall
   {
      type wall;
      faces
      (
         (3 9 6 0)
      );
   }

   rightSide
   {
      type wall;
      faces
      (
         (0 6 7 1)
         (1 7 8 2)
      );
   }

   leftSide
   {
      type wall;
      faces
      (
         (9 3 4 10)
         (10 4 5 11)
      );
   }

)

mergePatchPairs
(
);



//**************************************************************//

)";

const char* const GoldenAlphaWater = R"(/* OpenFOAM alpha.water file from KOBRU 2 Box */

FoamFile 
{
    version      2.0;
    format       ascii;
    class        volScalarField;
    object       alpha;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

dimensions      [0 0 0 0 0 0 0];

internalField   uniform 0;

boundaryField
{
    bedWall
    {
        type            zeroGradient;
    }
    freeSurface
    {
        type            symmetryPlane;
    }
    inletWater
    {
        type            fixedValue;
        value      uniform 1;
    }
    outletWater
    {
        type            zeroGradient;
    }
    rightSide
    {
        type            zeroGradient;
    }
    leftSide
    {
        type            zeroGradient;
    }
    defaultFaces
    {
        type            empty;
    }
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

)";

const char* const GoldenU = R"(/* OpenFOAM U file from KOBRU 2 Box */

/* Inlet area_x:       1.000000000000 m2, area_y:       0.000000000000 m2 */
/* Outlet area1_x:       1.000000000000 m2, outlet area1_y:       0.000000000000 m2 (lower) */
/* Outlet area2_x:       0.000000000000 m2, outlet area2_y:       0.000000000000 m2 (upper) */
/* Use the area information when giving the velocities in the inlet and outlet */
/* sections below, by computing the velocity as discharge divided by area.     */

FoamFile 
{
    version      2.0;
    format       ascii;
    class        volVectorField;
    object       U;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

dimensions      [0 1 -1 0 0 0 0];

internalField   uniform (0.01 0 0);

boundaryField
{
    freeSurface
    {
        type            symmetryPlane;
    }
    bedWall
    {
        type            fixedValue;
        value           uniform (0 0 0);
    }
    leftSide
    {
        type            fixedValue;
        value           uniform (0 0 0);
    }
    rightSide
    {
        type            fixedValue;
        value           uniform (0 0 0);
    }
    inletWater
    {
        type            fixedValue;
        value           uniform (0.500000 0 0);
    }
    outletWater
    {
        type            fixedValue;
        value           uniform (0.500000 0 0);
    }
    defaultFaces
    {
        type            empty;
    }
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

)";

const char* const GoldenK = R"(/* OpenFOAM k file from KOBRU 2 Box */

FoamFile 
{
    version      2.0;
    format       ascii;
    class        volScalarField;
    location     "0";
    object       k;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

dimensions      [0 2 -2 0 0 0 0];

internalField   uniform 0.375;

boundaryField
{
    bedWall
    {
        type            kqRWallFunction;
        value           uniform 0.375;
    }
    leftSide
    {
        type            kqRWallFunction;
        value           uniform 0.375;
    }
    rightSide
    {
        type            kqRWallFunction;
        value           uniform 0.375;
    }
    freeSurface
    {
        type            symmetryPlane;
    }
    inletWater
    {
        type            fixedValue;
        value           uniform 0.375;
    }
    outletWater
    {
        type            zeroGradient;
    }
    defaultFaces
    {
        type            empty;
    }
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

)";

const char* const GoldenEpsilon = R"(/* OpenFOAM epsilon file from KOBRU 2 Box */

FoamFile 
{
    version      2.0;
    format       ascii;
    class        volScalarField;
    location     "0";
    object       epsilon;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

dimensions      [0 2 -3 0 0 0 0];

internalField   uniform 14.0;

boundaryField
{
    bedWall
    {
        type            epsilonWallFunction;
        value           uniform 0.375;
    }
    leftSide
    {
        type            epsilonWallFunction;
        value           uniform 0.375;
    }
    rightSide
    {
        type            epsilonWallFunction;
        value           uniform 0.375;
    }
    freeSurface
    {
        type            symmetryPlane;
    }
    inletWater
    {
        type            fixedValue;
        value           uniform 1.0;
    }
    outletWater
    {
        type            zeroGradient;
    }
    defaultFaces
    {
        type            empty;
    }
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

)";

const char* const GoldenNut = R"(/* OpenFOAM nut file from KOBRU 2 Box */

FoamFile 
{
    version      2.0;
    format       ascii;
    class        volScalarField;
    location     "0";
    object       nut;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

dimensions      [0 2 -1 0 0 0 0];

internalField   uniform 0;

boundaryField
{
    bedWall
    {
        type            nutURoughWallFunction;
        roughnessHeight           0.050000;
        roughnessConstant           0.5;
        roughnessFactor           1;
        value           uniform 0;
    }
    leftSide
    {
        type            nutkWallFunction;
        value           uniform 0;
    }
    rightSide
    {
        type            nutkWallFunction;
        value           uniform 0;
    }
    freeSurface
    {
        type            symmetryPlane;
    }
    inletWater
    {
        type            calculated;
        value           uniform 0;
    }
    outletWater
    {
        type            zeroGradient;
    }
    defaultFaces
    {
        type            empty;
    }
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

)";

const char* const GoldenPRgh = R"(/* OpenFOAM p_rgh file from KOBRU 2 Box */

FoamFile 
{
    version      2.0;
    format       ascii;
    class        volScalarField;
    location     "0";
    object       p_rgh;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

dimensions      [1 -1 -2 0 0 0 0];

internalField   uniform 0;

boundaryField
{
    bedWall
    {
        type            fixedFluxPressure;
        value           uniform 0;
    }
    leftSide
    {
        type            fixedFluxPressure;
        value           uniform 0;
    }
    rightSide
    {
        type            fixedFluxPressure;
        value           uniform 0;
    }
    freeSurface
    {
        type            symmetryPlane;
    }
    inletWater
    {
        type            fixedFluxPressure;
        value           uniform 0;
    }
    outletWater
    {
        type            fixedFluxPressure;
        value           uniform 0;
    }
    defaultFaces
    {
        type            empty;
    }
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

)";

const char* const GoldenP = R"(/* OpenFOAM p file from KOBRU 2 Box */

FoamFile 
{
    version      2.0;
    format       ascii;
    class        volScalarField;
    location     "0";
    object       p;
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

dimensions      [0 2 -2 0 0 0 0];

internalField   uniform 0;

boundaryField
{
    bedWall
    {
        type            zeroGradient;
    }
    leftSide
    {
        type            zeroGradient;
    }
    rightSide
    {
        type            zeroGradient;
    }
    freeSurface
    {
        type            symmetryPlane;
    }
    inletWater
    {
        type            zeroGradient;
    }
    outletWater
    {
        type            fixedValue;
        value           uniform 0;
    }
    defaultFaces
    {
        type            empty;
    }
}

// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

)";

const char* const GoldenLevels = "Cell no.     levels[m]\n1    0.250000\n2    0.750000\n";

// blockMeshDict read back: points, hex blocks, patches with their faces.
struct MeshDict {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 11>> hexes;  // 8 corners, 3 counts
    std::vector<std::string> names, types;
    std::vector<std::vector<std::array<int, 4>>> faces;
    int patch(const std::string& name) const {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == name) return static_cast<int>(k);
        return -1;
    }
};

MeshDict parseMeshDict(const std::string& text) {
    MeshDict d;
    std::istringstream in(text);
    std::string line;
    enum { None, Vertices, Blocks, Boundary } part = None;
    while (std::getline(in, line)) {
        if (line == "vertices        ") part = Vertices;
        else if (line == "blocks      ") part = Blocks;
        else if (line == "boundary    ") part = Boundary;
        else if (line == ");") part = None;
        std::array<double, 3> p;
        std::array<int, 11> h;
        std::array<int, 4> f;
        char type[64];
        if (part == Vertices && std::sscanf(line.c_str(), " (%lf %lf %lf)", &p[0], &p[1], &p[2]) == 3) {
            d.points.push_back(p);
        } else if (part == Blocks &&
                   std::sscanf(line.c_str(), " hex (%d %d %d %d %d %d %d %d) (%d %d %d)", &h[0], &h[1], &h[2], &h[3],
                               &h[4], &h[5], &h[6], &h[7], &h[8], &h[9], &h[10]) == 11) {
            d.hexes.push_back(h);
        } else if (part == Boundary && line.size() > 3 && line.compare(0, 3, "   ") == 0 && line[3] != ' ' &&
                   line[3] != '{' && line[3] != '}') {
            d.names.push_back(line.substr(3));
            d.types.emplace_back();
            d.faces.emplace_back();
        } else if (part == Boundary && std::sscanf(line.c_str(), "      type %63[^;];", type) == 1) {
            d.types.back() = type;
        } else if (part == Boundary && std::sscanf(line.c_str(), " (%d %d %d %d)", &f[0], &f[1], &f[2], &f[3]) == 4) {
            d.faces.back().push_back(f);
        }
    }
    return d;
}

// Direction of a face's normal by its points (Newell): "+x", "-y", ...
std::string normalOf(const MeshDict& d, const std::array<int, 4>& f) {
    double n[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const std::array<double, 3>& a = d.points.at(f[k]);
        const std::array<double, 3>& b = d.points.at(f[(k + 1) % 4]);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
    return std::string(n[axis] > 0 ? "+" : "-") + "xyz"[axis];
}

// The normals of a patch's faces in file order.
std::vector<std::string> normalsOf(const MeshDict& d, const std::string& patch) {
    std::vector<std::string> out;
    const int k = d.patch(patch);
    if (k < 0) return out;
    for (const std::array<int, 4>& f : d.faces[k]) out.push_back(normalOf(d, f));
    return out;
}

// Matches that do not overlap (a search resumes after the match).
int separateOccurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class OpenFoamExport : public ResultsTest {
protected:
    void SetUp() override {
        ResultsTest::SetUp();
        std::strcpy(Title + 1, "Box");
        ensureDischargeGroups();
        DischargeGroups[1].discharge = 500;  // 0.5 m3/s
        Freal(16, 1) = 0.05;
    }
    static BoxGridShape shape(int nx1, int ny, int nz, int nx2 = 0) {
        BoxGridShape s;
        s.nx1 = nx1;
        s.nx2 = nx2;
        s.ny = ny;
        s.nz = nz;
        return s;
    }
    // The 4 x 3 x 2 box regenerated with its interior column (1, 1) blocked.
    void blockedColumnBox() {
        build(shape(4, 3, 2));
        g13ij[BlockTable[1].istart + 1][BlockTable[1].jstart + 1] = 1;
        Fint(64) = 0;  // the level-layer generator, which leaves blocked columns empty
        regenerate();
        ASSERT_EQ(NoCells, 22);
        ASSERT_EQ(columnBottomCell(BlockTable[1].istart + 1, BlockTable[1].jstart + 1), 0);
    }
    static int columnBottomCell(int i, int j) { return static_cast<int>(zval[i][j][0]); }
};

}  // namespace

TEST_F(OpenFoamExport, OneColumnOfTwoCellsGivesTheGoldenFiles) {
    build(shape(1, 1, 2));
    ASSERT_EQ(BlockTable[1].istart, BlockTable[1].iend);
    ASSERT_EQ(BlockTable[1].jstart, BlockTable[1].jend);
    writeOpenFoam();
    const char* const golden[] = {GoldenBlockMeshDict, GoldenAlphaWater, GoldenU,     GoldenK,     GoldenEpsilon,
                                  GoldenNut,           GoldenPRgh,       GoldenP,     GoldenLevels};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(readFile(FileNames[k]), golden[k]) << FileNames[k];
    EXPECT_EQ(log().find("Warning"), std::string::npos) << log();
}

TEST_F(OpenFoamExport, PatchesOfTheReach) {
    struct Case {
        const char* label;
        std::function<void()> make;
        // freeSurface, inletWater, outletWater, bedWall, rightSide, leftSide
        std::array<std::size_t, 6> counts;
        // the left side's three passes: north walls, inner east walls, inner west walls
        std::array<int, 3> leftPasses;
    };
    const Case cases[] = {
        {"4 x 3 x 2 box", [this] { build(shape(4, 3, 2)); }, {12, 6, 6, 12, 8, 8}, {8, 0, 0}},
        {"blocked interior column", [this] { blockedColumnBox(); }, {11, 6, 6, 11, 10, 14}, {10, 2, 2}},
        {"collapsed west face",
         [this] {
             build(shape(4, 3, 2));
             const int c = boxCell(spec_, 0, 0, 1);
             Cpoint5[c] = Cpoint1[c];
             Cpoint8[c] = Cpoint4[c];
         },
         {12, 5, 6, 12, 8, 8},
         {8, 0, 0}},
        // Block 2 continues the reach: its east faces are beyond block 1's end.
        {"second block downstream", [this] { build(shape(2, 3, 2, 2)); }, {12, 6, 0, 12, 8, 8}, {8, 0, 0}},
        // Block 1 narrowed to the middle columns: the outer west and east faces are in no list.
        {"reach shorter than the grid",
         [this] {
             build(shape(4, 3, 2));
             ++BlockTable[1].istart;
             --BlockTable[1].iend;
         },
         {12, 0, 0, 12, 8, 8},
         {8, 0, 0}},
    };
    const char* const patches[] = {"freeSurface", "inletWater", "outletWater", "bedWall", "rightSide", "leftSide"};
    const char* const normals[] = {"+z", "-x", "+x", "-z", "-y", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.make();
        writeOpenFoam();
        const MeshDict d = parseMeshDict(readFile(exported("blockMeshDict")));
        ASSERT_EQ(d.points.size(), static_cast<std::size_t>(NoPoints));
        ASSERT_EQ(d.hexes.size(), static_cast<std::size_t>(NoCells));
        ASSERT_EQ(d.names, std::vector<std::string>(std::begin(patches), std::end(patches)));
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(d.faces[k].size(), c.counts[k]) << patches[k];
            if (*normals[k]) {
                for (const std::string& n : normalsOf(d, patches[k])) EXPECT_EQ(n, normals[k]) << patches[k];
            }
        }
        // Outward faces in pass order: north walls, then east walls, then west walls.
        std::vector<std::string> left;
        for (int k = 0; k < 3; ++k) left.insert(left.end(), c.leftPasses[k], k == 0 ? "+y" : k == 1 ? "+x" : "-x");
        EXPECT_EQ(normalsOf(d, "leftSide"), left);
        // Every corner of a hex block is a point of the list, numbered from 0.
        for (const std::array<int, 11>& h : d.hexes)
            for (int k = 0; k < 8; ++k) EXPECT_TRUE(h[k] >= 0 && h[k] < NoPoints);
    }
}

// The boundary condition a field file gives a patch: the type line of its entry.
static std::string entryType(const std::string& field, const std::string& patch) {
    const std::string head = "\n    " + patch + "\n    {\n        type            ";
    const std::size_t at = field.find(head);
    if (at == std::string::npos) return "";
    const std::size_t from = at + head.size();
    return field.substr(from, field.find(';', from) - from);
}

// One set of patch types: the grid file's type of the sides and of the water
// surface, chosen from the switches, is the type every field file gives them
// (a symmetry plane there, the field's wall condition at a wall).
TEST_F(OpenFoamExport, EveryFileGivesAPatchTheTypeOfTheGrid) {
    struct Case {
        const char* label;
        int f298first;
        double f298third;
        int k2, f70;
        const char* sides;    // blockMeshDict type of rightSide and leftSide
        const char* surface;  // and of freeSurface
        bool outlet2;
    };
    const Case cases[] = {
        {"defaults", 0, 1e20, 0, 0, "wall", "symmetryPlane", false},
        {"F 298 (1st) 1", 1, 1e20, 0, 0, "symmetryPlane", "symmetryPlane", false},
        {"F 298 (3rd) 10", 0, 10, 0, 0, "wall", "symmetryPlane", true},
        {"K 2 (1st) 1", 0, 1e20, 1, 0, "symmetryPlane", "symmetryPlane", false},
        {"F 70 1: open lateral faces", 0, 1e20, 0, 1, "symmetryPlane", "symmetryPlane", false},
        {"F 70 4: walls and a rigid surface", 0, 1e20, 0, 4, "wall", "wall", false},
        {"F 70 5: only the surface a wall", 0, 1e20, 0, 5, "symmetryPlane", "wall", false},
    };
    // The condition of each field at a wall.
    const std::map<std::string, std::string> wallType = {
        {"alpha.water", "zeroGradient"}, {"U", "fixedValue"},  {"k", "kqRWallFunction"},    {"epsilon", "epsilonWallFunction"},
        {"nut", "nutkWallFunction"},     {"p_rgh", "fixedFluxPressure"}, {"p", "zeroGradient"},
    };
    build(shape(2, 2, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fint(298, 1) = c.f298first;
        Freal(298, 3) = c.f298third;
        Kint(2, 1) = c.k2;
        Fint(70) = c.f70;
        writeOpenFoam();
        const std::string mesh = readFile(exported("blockMeshDict"));
        const MeshDict d = parseMeshDict(mesh);
        EXPECT_EQ(d.types, (std::vector<std::string>{c.surface, "patch", "patch", "wall", c.sides, c.sides}));
        EXPECT_EQ(separateOccurrences(mesh, "outlet2"), 0);
        for (const auto& [name, wall] : wallType) {
            SCOPED_TRACE(name);
            const std::string field = readFile(exported(name));
            auto expected = [&](const std::string& type) { return type == "wall" ? wall : type; };
            EXPECT_EQ(entryType(field, "leftSide"), expected(c.sides));
            EXPECT_EQ(entryType(field, "rightSide"), expected(c.sides));
            EXPECT_EQ(entryType(field, "freeSurface"), expected(c.surface));
            EXPECT_EQ(entryType(field, "bedWall"), name == "nut" ? "nutURoughWallFunction" : wall);
            // Only the conditions of current releases, each value written once.
            EXPECT_EQ(separateOccurrences(field, "buoyantPressure"), 0);
            EXPECT_EQ(separateOccurrences(field, "type            empty;"), 1);  // defaultFaces
            EXPECT_EQ(separateOccurrences(field, "value           0;"), 0);
            if (name != "p" && name != "alpha.water") {
                EXPECT_EQ(separateOccurrences(field, "    outlet2\n    {\n"), c.outlet2 ? 1 : 0);
            }
        }
        EXPECT_EQ(separateOccurrences(readFile(exported("p")), "outlet2"), 0);
    }
}

// The 2 x 2 x 2 box: every lateral face 1 m x 0.5 m, cells at levels 0 and 0.5.
TEST_F(OpenFoamExport, InletAndOutletAreasAndVelocities) {
    struct Case {
        const char* label;
        double inletLimit, outletSplit;
        double inlet, lower, upper;  // x areas
        double inletVelocity, outletVelocity;
        const char* warning;
    };
    const Case cases[] = {
        {"defaults", 1e20, 1e20, 2.0, 2.0, 0.0, 0.5, 0.5, nullptr},
        {"a cell at the inlet limit does not count", 0.5, 1e20, 1.0, 2.0, 0.0, 1.0, 0.5, nullptr},
        {"a cell at the outlet level counts in neither part", 1e20, 0.5, 2.0, 1.0, 0.0, 0.5, 1.0, nullptr},
        {"outlet split between the levels", 1e20, 0.25, 2.0, 1.0, 1.0, 0.5, 1.0, nullptr},
        {"no inlet cell below the limit", -1, 1e20, 0.0, 2.0, 0.0, 0.0, 0.5, "inlet"},
        {"no outlet cell below the level", 1e20, -1, 2.0, 0.0, 2.0, 0.5, 0.0, "outlet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        build(shape(2, 2, 2));
        DischargeGroups[1].discharge = 1000;  // 1 m3/s
        Freal(298, 2) = c.inletLimit;
        Freal(298, 3) = c.outletSplit;
        logTruncate();
        writeOpenFoam();
        const std::string u = readFile(exported("U"));
        double a[6], vin = -1, vout = -1;
        const std::size_t at = u.find("/* Inlet");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(std::sscanf(u.c_str() + at,
                              "/* Inlet area_x: %lf m2, area_y: %lf m2 */\n"
                              "/* Outlet area1_x: %lf m2, outlet area1_y: %lf m2 (lower) */\n"
                              "/* Outlet area2_x: %lf m2, outlet area2_y: %lf m2 (upper) */\n",
                              &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]),
                  6);
        EXPECT_DOUBLE_EQ(a[0], c.inlet);
        EXPECT_DOUBLE_EQ(a[2], c.lower);
        EXPECT_DOUBLE_EQ(a[4], c.upper);
        for (int k : {1, 3, 5}) EXPECT_EQ(a[k], 0.0);
        const std::string inletEntry = "    inletWater\n    {\n        type            fixedValue;\n        value           uniform (";
        const std::string outletEntry = "    outletWater\n    {\n        type            fixedValue;\n        value           uniform (";
        ASSERT_NE(u.find(inletEntry), std::string::npos);
        ASSERT_NE(u.find(outletEntry), std::string::npos);
        EXPECT_EQ(std::sscanf(u.c_str() + u.find(inletEntry) + inletEntry.size(), "%lf 0 0);\n    }\n", &vin), 1);
        EXPECT_EQ(std::sscanf(u.c_str() + u.find(outletEntry) + outletEntry.size(), "%lf 0 0);\n    }\n", &vout), 1);
        EXPECT_DOUBLE_EQ(vin, c.inletVelocity);
        EXPECT_DOUBLE_EQ(vout, c.outletVelocity);
        if (c.warning) {
            const std::string line = std::string("Warning: OpenFOAM export: ") + c.warning + " area is 0, velocity written as 0\n";
            EXPECT_EQ(separateOccurrences(log(), line), 1) << log();
        } else {
            EXPECT_EQ(log().find("Warning"), std::string::npos) << log();
        }
    }
}

TEST_F(OpenFoamExport, LevelsListAndASecondCallReplacesEveryFile) {
    build(shape(2, 2, 3));
    const std::string junk(20000, '~');
    for (const char* name : FileNames) writeFile(name, junk);
    writeOpenFoam();
    for (const char* name : FileNames) EXPECT_EQ(readFile(name).find('~'), std::string::npos) << name;
    std::string want = "Cell no.     levels[m]\n";
    char line[100];
    for (int c = 1; c <= NoCells; ++c) {
        std::snprintf(line, sizeof line, "%d    %lf\n", c, Czcenter[c]);
        want += line;
    }
    EXPECT_EQ(readFile(exported("levels")), want);
}

TEST_F(OpenFoamExport, AFileThatCannotBeCreatedEndsTheExport) {
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(FileNames[k]);
        fs::remove_all("openfoam");
        fs::remove("ravavu");
        build(shape(1, 1, 2));
        fs::create_directories(FileNames[k]);
        EXPECT_EXIT(writeOpenFoam(), ::testing::ExitedWithCode(exitStatus(-3)), "");
        EXPECT_NE(log().find(std::string("cannot open file '") + FileNames[k] + "' "), std::string::npos) << log();
        for (int m = 0; m < 9; ++m)
            if (m != k) {
                EXPECT_EQ(fileExists(FileNames[m]), m < k) << FileNames[m];
            }
        // The files written before are complete.
        if (k > 0) {
            EXPECT_EQ(readFile(exported("blockMeshDict")), GoldenBlockMeshDict);
        }
    }
}

namespace {

// True when bash, after the given line, finds blockMesh and the etc folder
// the tools read their global controlDict from.
bool openFoamWorks(const std::string& line) {
    const std::string probe = "bash -c \"" + line +
                              "; command -v blockMesh && test -f \\\"\\$WM_PROJECT_DIR\\\"/etc/controlDict\" >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// The etc/bashrc files an OpenFOAM installation may have: the one of
// WM_PROJECT_DIR, those the Debian packages list, and the usual install
// folders (/usr/share/openfoam, /usr/lib/openfoam/*, /opt/openfoam*).
std::vector<std::string> openFoamBashrcs() {
    std::vector<std::string> found;
    if (const char* dir = std::getenv("WM_PROJECT_DIR")) found.push_back(std::string(dir) + "/etc/bashrc");
    if (std::FILE* p = popen("dpkg -L openfoam libopenfoam 2>/dev/null | grep '/etc/bashrc$'", "r")) {
        char path[4096];
        while (std::fgets(path, sizeof path, p)) {
            path[std::strcspn(path, "\n")] = 0;
            found.push_back(path);
        }
        pclose(p);
    }
    found.push_back("/usr/share/openfoam/etc/bashrc");
    std::error_code ec;
    for (const char* root : {"/usr/lib/openfoam", "/opt"})
        for (const fs::directory_entry& e : fs::directory_iterator(root, ec)) {
            const std::string name = e.path().filename().string();
            if (std::string(root) == "/opt" && name.rfind("openfoam", 0) != 0 && name.rfind("OpenFOAM", 0) != 0)
                continue;
            found.push_back((e.path() / "etc" / "bashrc").string());
        }
    return found;
}

// The shell line that sets up OpenFOAM's environment: nothing when the
// calling environment already has it, else the first etc/bashrc that gives a
// working one. The Debian package puts the tools in /usr/bin, but they still
// need WM_PROJECT_DIR for their etc files, which its bashrc sets (and
// complains about helper scripts it does not ship, hence the silenced
// output). Empty when OpenFOAM is not installed.
std::string openFoamEnvironment() {
    if (openFoamWorks("true")) return "true";
    for (const std::string& bashrc : openFoamBashrcs()) {
        if (bashrc.find('\'') != std::string::npos || !fs::exists(bashrc)) continue;
        const std::string line = ". '" + bashrc + "' >/dev/null 2>&1; true";
        if (openFoamWorks(line)) return line;
    }
    return "";
}

const char* const FoamHeader = "FoamFile\n{\n    version 2.0;\n    format ascii;\n    class dictionary;\n    object %s;\n}\n";

void writeText(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string header(const char* object) {
    char text[300];
    std::snprintf(text, sizeof text, FoamHeader, object);
    return text;
}

// The export laid out as an OpenFOAM case folder with the dictionaries the
// tools need beside it.
void layOutCase(const fs::path& dir) {
    fs::create_directories(dir / "system");
    fs::create_directories(dir / "0");
    fs::copy_file(exported("blockMeshDict"), dir / "system" / "blockMeshDict", fs::copy_options::overwrite_existing);
    for (const char* name : {"alpha.water", "U", "k", "epsilon", "nut", "p_rgh", "p"})
        fs::copy_file(exported(name), dir / "0" / name, fs::copy_options::overwrite_existing);
    writeText(dir / "system" / "controlDict",
              header("controlDict") +
                  "application interFoam;\nstartFrom startTime;\nstartTime 0;\nstopAt endTime;\nendTime 1;\n"
                  "deltaT 0.01;\nwriteControl timeStep;\nwriteInterval 100;\npurgeWrite 0;\nwriteFormat ascii;\n"
                  "writePrecision 6;\nwriteCompression off;\ntimeFormat general;\ntimePrecision 6;\n"
                  "runTimeModifiable false;\n");
    writeText(dir / "system" / "fvSchemes",
              header("fvSchemes") +
                  "ddtSchemes { default Euler; }\ngradSchemes { default Gauss linear; }\n"
                  "divSchemes { default none; }\nlaplacianSchemes { default Gauss linear corrected; }\n"
                  "interpolationSchemes { default linear; }\nsnGradSchemes { default corrected; }\n");
    writeText(dir / "system" / "fvSolution", header("fvSolution") + "solvers {}\nPIMPLE {}\n");
}

// nFaces of each patch of constant/polyMesh/boundary, by name.
std::map<std::string, int> boundaryFaces(const std::string& text) {
    std::map<std::string, int> faces;
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        char word[128];
        int n = 0;
        if (std::sscanf(line.c_str(), " nFaces %d;", &n) == 1 && !name.empty()) faces[name] = n;
        else if (std::sscanf(line.c_str(), " %127[A-Za-z_0-9]", word) == 1 && line.find_first_of(";(){}") == std::string::npos)
            name = word;
    }
    return faces;
}

}  // namespace

TEST_F(OpenFoamExport, OpenFoamToolsReadTheExport) {
    const std::string environment = openFoamEnvironment();
    if (environment.empty()) {
        if (std::getenv("CI")) FAIL() << "OpenFOAM (Debian package openfoam) is not installed";
        GTEST_SKIP() << "OpenFOAM (Debian package openfoam) is not installed";
    }
    struct Case {
        const char* label;
        std::array<int, 3> counts;  // F 516
        bool blocked;
        // freeSurface, inletWater, outletWater, bedWall, rightSide, leftSide: faces of the unrefined grid
        std::array<int, 6> faces;
    };
    const Case cases[] = {
        {"box", {1, 1, 1}, false, {12, 6, 6, 12, 8, 8}},
        {"box refined 2 2 1", {2, 2, 1}, false, {12, 6, 6, 12, 8, 8}},
        {"blocked column", {1, 1, 1}, true, {11, 6, 6, 11, 10, 14}},
    };
    const char* const patches[] = {"freeSurface", "inletWater", "outletWater", "bedWall", "rightSide", "leftSide"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.blocked)
            blockedColumnBox();
        else
            build(shape(4, 3, 2));
        for (int d = 0; d < 3; ++d) Fint(516, d + 1) = c.counts[d];
        writeOpenFoam();
        const fs::path dir = fs::path("foam") / (c.blocked ? "blocked" : std::to_string(c.counts[0]));
        layOutCase(dir);
        // One shell per case: the environment is set up once for all tools.
        const std::string run = "bash -c \"" + environment + "; cd '" + dir.string() +
                                "' && blockMesh > log.blockMesh 2>&1 && checkMesh > log.checkMesh 2>&1 && "
                                "for f in alpha.water U k epsilon nut p_rgh p; do "
                                "foamDictionary -entry boundaryField -keywords 0/\\$f > log.\\$f 2>&1 || echo \\$f; "
                                "done > unread\"";
        ASSERT_EQ(std::system(run.c_str()), 0) << readFile((dir / "log.blockMesh").string())
                                               << readFile((dir / "log.checkMesh").string());
        const std::string check = readFile((dir / "log.checkMesh").string());
        EXPECT_NE(check.find("Mesh OK."), std::string::npos) << check;
        const int sub[3] = {c.counts[0], c.counts[1], c.counts[2]};
        int cells = -1;
        const std::size_t at = check.find("    cells:");
        ASSERT_NE(at, std::string::npos) << check;
        std::sscanf(check.c_str() + at, "    cells: %d", &cells);
        EXPECT_EQ(cells, NoCells * sub[0] * sub[1] * sub[2]);
        // Each patch face is split by the counts of the two directions it spans.
        const int split[6] = {sub[0] * sub[1], sub[1] * sub[2], sub[1] * sub[2],
                              sub[0] * sub[1], sub[0] * sub[2], -1};
        const std::map<std::string, int> faces = boundaryFaces(readFile((dir / "constant/polyMesh/boundary").string()));
        EXPECT_EQ(faces.size(), 6u);
        for (int k = 0; k < 6; ++k) {
            // the left side holds north walls (x z) and inner walls (y z)
            const int inner = c.blocked ? 4 : 0;
            const int want = k < 5 ? c.faces[k] * split[k] : (c.faces[k] - inner) * sub[0] * sub[2] + inner * sub[1] * sub[2];
            EXPECT_EQ(faces.count(patches[k]) ? faces.at(patches[k]) : -1, want) << patches[k];
        }
        // foamDictionary reads every field file, which names every patch of the mesh
        EXPECT_EQ(readFile((dir / "unread").string()), "");
        for (const char* name : {"alpha.water", "U", "k", "epsilon", "nut", "p_rgh", "p"}) {
            const std::string read = readFile((dir / (std::string("log.") + name)).string());
            for (const char* patch : patches)
                EXPECT_NE(("\n" + read).find(std::string("\n") + patch + "\n"), std::string::npos)
                    << name << ": " << patch << "\n" << read;
        }
    }
}

namespace {

// The dictionaries of a steady single-phase run (simpleFoam, k-epsilon) beside
// the exported grid and fields: the rigid-lid reading of the export.
void laySimpleFoamCase(const fs::path& dir) {
    layOutCase(dir);
    fs::create_directories(dir / "constant");
    writeText(dir / "system" / "controlDict",
              header("controlDict") +
                  "application simpleFoam;\nstartFrom startTime;\nstartTime 0;\nstopAt endTime;\nendTime 5;\n"
                  "deltaT 1;\nwriteControl timeStep;\nwriteInterval 5;\npurgeWrite 0;\nwriteFormat ascii;\n"
                  "writePrecision 6;\nwriteCompression off;\ntimeFormat general;\ntimePrecision 6;\n"
                  "runTimeModifiable false;\n");
    writeText(dir / "system" / "fvSchemes",
              header("fvSchemes") +
                  "ddtSchemes { default steadyState; }\ngradSchemes { default Gauss linear; }\n"
                  "divSchemes { default none; div(phi,U) bounded Gauss linearUpwind grad(U);\n"
                  "  div(phi,k) bounded Gauss upwind; div(phi,epsilon) bounded Gauss upwind;\n"
                  "  div((nuEff*dev2(T(grad(U))))) Gauss linear; }\n"
                  "laplacianSchemes { default Gauss linear corrected; }\n"
                  "interpolationSchemes { default linear; }\nsnGradSchemes { default corrected; }\n"
                  "wallDist { method meshWave; }\n");
    writeText(dir / "system" / "fvSolution",
              header("fvSolution") +
                  "solvers\n{\n  p { solver GAMG; smoother GaussSeidel; tolerance 1e-6; relTol 0.1; }\n"
                  "  \"(U|k|epsilon)\" { solver smoothSolver; smoother symGaussSeidel; tolerance 1e-6; relTol 0.1; }\n}\n"
                  "SIMPLE { nNonOrthogonalCorrectors 0; consistent yes; }\n"
                  "relaxationFactors { equations { U 0.9; \".*\" 0.9; } }\n");
    writeText(dir / "constant" / "transportProperties",
              header("transportProperties") + "transportModel Newtonian;\nnu 1e-06;\n");
    writeText(dir / "constant" / "turbulenceProperties",
              header("turbulenceProperties") +
                  "simulationType RAS;\nRAS { RASModel kEpsilon; turbulence on; printCoeffs on; }\n");
}

}  // namespace

// The exported flume runs as a rigid-lid case: blockMesh, checkMesh and five
// iterations of simpleFoam load every field and end without an error, with
// walls or symmetry planes at the sides and a slip lid or a wall on top.
TEST_F(OpenFoamExport, SimpleFoamRunsTheExportedFlume) {
    const std::string environment = openFoamEnvironment();
    if (environment.empty()) {
        if (std::getenv("CI")) FAIL() << "OpenFOAM (Debian package openfoam) is not installed";
        GTEST_SKIP() << "OpenFOAM (Debian package openfoam) is not installed";
    }
    struct Case {
        const char* label;
        int f298first, f70;
    };
    const Case cases[] = {{"walls at the sides", 0, 0}, {"symmetric sides", 1, 0}, {"walls and a wall on top", 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetCaseState();
        BoxGridShape flume = shape(10, 4, 3);
        flume.dx = 2.0;
        flume.dy = 0.5;
        flume.dz = 0.2;
        build(flume);
        DischargeGroups[1].discharge = 240;  // 0.24 m3/s: 0.2 m/s through the 2 m x 0.6 m section
        Fint(298, 1) = c.f298first;
        Fint(70) = c.f70;
        writeOpenFoam();
        const fs::path dir = fs::path("simple") / std::to_string(&c - cases);
        laySimpleFoamCase(dir);
        const std::string run = "bash -c \"" + environment + "; cd '" + dir.string() +
                                "' && blockMesh > log.blockMesh 2>&1 && checkMesh > log.checkMesh 2>&1 && "
                                "simpleFoam > log.simpleFoam 2>&1\"";
        const int status = std::system(run.c_str());
        const std::string log = readFile((dir / "log.simpleFoam").string());
        ASSERT_EQ(status, 0) << readFile((dir / "log.blockMesh").string()) << readFile((dir / "log.checkMesh").string())
                             << log;
        EXPECT_NE(readFile((dir / "log.checkMesh").string()).find("Mesh OK."), std::string::npos);
        EXPECT_EQ(log.find("FOAM FATAL"), std::string::npos) << log;
        EXPECT_EQ(log.find("nan"), std::string::npos) << log;
        EXPECT_NE(log.find("\nTime = 5\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\nEnd\n"), std::string::npos) << log;
        EXPECT_TRUE(fs::exists(dir / "5" / "U")) << log;
    }
}
