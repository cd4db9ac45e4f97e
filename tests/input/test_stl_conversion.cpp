// STL solid to "geodata.sl" and "vegdata.sl": the plan tests of a triangle,
// the level of its plane, a box and stacked boxes over a grid of unit
// columns (records, fillers, the shared-edge and vertical-wall cases), the
// ASCII and binary forms, damaged files, and the failures that end the run.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/input/stl_conversion.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace stl_conversion_test {

namespace {

using ::testing::ExitedWithCode;

struct Vertex {
    double x, y, z;
};
using Facet = std::vector<Vertex>;  // three vertices

// A box split into triangles along the diagonals from (x0, y0) to (x1, y1);
// the walls are vertical.
std::vector<Facet> box(double x0, double x1, double y0, double y1, double z0, double z1) {
    const Vertex a{x0, y0, z0}, b{x1, y0, z0}, c{x1, y1, z0}, d{x0, y1, z0};
    const Vertex A{x0, y0, z1}, B{x1, y0, z1}, C{x1, y1, z1}, D{x0, y1, z1};
    return {{a, c, b}, {a, d, c}, {A, B, C}, {A, C, D},  // bottom, top
            {a, b, B}, {a, B, A}, {b, c, C}, {b, C, B},  // walls
            {c, d, D}, {c, D, C}, {d, a, A}, {d, A, D}};
}

std::string asciiStl(const std::vector<Facet>& facets) {
    std::string s = "solid test\n";
    char line[160];
    for (const Facet& f : facets) {
        s += "  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n";
        for (const Vertex& v : f) {
            std::snprintf(line, sizeof line, "      vertex %.17g %.17g %.17g\n", v.x, v.y, v.z);
            s += line;
        }
        s += "    endloop\n  endfacet\n";
    }
    return s + "endsolid test\n";
}

void putLE32(std::string& s, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void putFloat(std::string& s, double v) {
    const float f = static_cast<float>(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    putLE32(s, bits);
}

std::string binaryStl(const std::vector<Facet>& facets) {
    std::string s(80, ' ');
    s.replace(0, 5, "solid");  // exporters often begin the binary header so
    putLE32(s, static_cast<std::uint32_t>(facets.size()));
    for (const Facet& f : facets) {
        for (int k = 0; k < 3; ++k) putFloat(s, 0.0);
        for (const Vertex& v : f) {
            putFloat(s, v.x);
            putFloat(s, v.y);
            putFloat(s, v.z);
        }
        s += std::string(2, '\0');
    }
    return s;
}

std::vector<Facet> operator+(std::vector<Facet> a, const std::vector<Facet>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records of the 2 m box on level 0 seen from a column, with and without
// the filler group of M = 4.
const char* const BoxRecord22 =
    "N 2 2 -10.000000 -0.010000 0.000000 2.000000 2.010000 102.000000 0.0 0.0 1000.0 1000.0 0.0 0.0 \n";
const char* const BoxRecord22Filled =
    "N 2 2 -10.000000 -0.010000 0.000000 2.000000 2.010000 14.000000 14.200000 14.400000 14.600000 102.000000 "
    "0.0 0.0 1000.0 1000.0 0.0 0.0 0.0 0.0 0.0 0.0 \n";

class StlConversion : public CaseFolderTest {
protected:
    // Unit columns (i, j) = (ix + 2, iy + 2) with centres (ix + 0.5, iy + 0.5).
    void grid(int nx = 4, int ny = 3) {
        BoxGridShape s;
        s.nx1 = nx;
        s.ny = ny;
        s.nz = 1;
        buildBoxGrid(s);
    }
    // The N records of "vegdata.sl", after the header line.
    std::string records() const {
        const std::string v = readFile("vegdata.sl");
        const std::size_t end = v.find('\n');
        return end == std::string::npos ? "" : v.substr(end + 1);
    }
    std::string header() const {
        const std::string v = readFile("vegdata.sl");
        return v.substr(0, v.find('\n') + 1);
    }
};

}  // namespace

TEST(StlGeometry, PointInTriangleByOrientationEdgesIncluded) {
    struct Case {
        double x, y;
        int clockwise, counterClockwise;
    };
    // Triangle (0,0) (0,2) (2,0) is clockwise; listed the other way round it
    // is counter-clockwise.
    const Case cases[] = {
        {0.5, 0.5, 1, -1},  // inside
        {1.0, 1.0, 1, -1},  // on the slanted edge
        {0.0, 1.0, 1, -1},  // on an axis edge
        {0.0, 0.0, 1, -1},  // on a corner
        {1.5, 1.5, 0, 0},   // beyond the slanted edge
        {-0.1, 0.5, 0, 0},
        {0.5, -1e-9, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointInTriangle(c.x, c.y, 0, 0, 0, 2, 2, 0), c.clockwise) << c.x << " " << c.y;
        EXPECT_EQ(pointInTriangle(c.x, c.y, 0, 0, 2, 0, 0, 2), c.counterClockwise) << c.x << " " << c.y;
    }
}

TEST(StlGeometry, LevelOfTheTrianglesPlane) {
    // Plane z = 1 + 0.5 x - 0.25 y through three of its points.
    auto z = [](double x, double y) { return 1 + 0.5 * x - 0.25 * y; };
    const StlTriangle t{{0, 4, 1}, {0, 1, 3}, {z(0, 0), z(4, 1), z(1, 3)}};
    EXPECT_TRUE(triangleHasLevel(t));
    EXPECT_NEAR(triangleLevel(t, 2.0, 1.0), z(2.0, 1.0), 1e-12);
    EXPECT_NEAR(triangleLevel(t, -3.0, 7.0), z(-3.0, 7.0), 1e-12);

    const StlTriangle wall{{0, 1, 1}, {0, 0, 0}, {0, 0, 2}};
    const StlTriangle needle{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    EXPECT_FALSE(triangleHasLevel(wall));
    EXPECT_FALSE(triangleHasLevel(needle));
}

// The 2 m box on level 0 over columns (2,2) and (3,2), their centres off the
// diagonals: levels 0 and 2, M 2, and the first vertex of every triangle as a
// geodata point.
TEST_F(StlConversion, BoxGivesItsProfileAndGeodataPoints) {
    grid();
    const std::vector<Facet> solid = box(0.2, 2.2, 0.2, 1.2, 0.0, 2.0);
    writeFile("stlfile.stl", asciiStl(solid));
    ASSERT_EQ(VegData, nullptr);

    ASSERT_EQ(convertStlToVegdata(), 0);
    EXPECT_EQ(header(), "U 1 6 1\n");
    EXPECT_EQ(records(), std::string(BoxRecord22) + "N 3 2 -10.000000 -0.010000 0.000000 2.000000 2.010000 102.000000 "
                                                    "0.0 0.0 1000.0 1000.0 0.0 0.0 \n");
    std::string geo;
    char line[128];
    for (const Facet& f : solid) {
        std::snprintf(line, sizeof line, "E %lf %lf %lf\n", f[0].x, f[0].y, f[0].z);
        geo += line;
    }
    EXPECT_EQ(readFile("geodata.sl"), geo + "Z 0 0 0 \n");
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Have read 12 triangles from stlfile.stl file\n")) << text;
    EXPECT_TRUE(contains(text, "MB arrays of vegparameters and 12 triangles\n")) << text;
    EXPECT_EQ(StatusText.get(), "Point 12 of 12 ");

    // VegData made with the F 201 extents although vegetation is off.
    std::size_t ext[4];
    ASSERT_EQ(unstructuredArrayExtents("VegData", ext), 4);
    EXPECT_EQ(ext[0], static_cast<std::size_t>((ni + 3) * (nj + 3)));
    EXPECT_EQ(ext[1], 1u);
    EXPECT_EQ(ext[2], 2u);
    EXPECT_EQ(ext[3], 4u);
    EXPECT_EQ(VegData[pointbed[2][2]][0][1][0], 1.0);   // the bottom, clockwise from above
    EXPECT_EQ(VegData[pointbed[2][2]][0][1][1], -1.0);  // the top

    // The binary form of the same solid gives the same files.
    const std::string veg = readFile("vegdata.sl"), geoText = readFile("geodata.sl");
    writeFile("stlfile.stl", binaryStl(solid));
    ASSERT_EQ(convertStlToVegdata(), 0);
    EXPECT_EQ(readFile("vegdata.sl"), veg);
    EXPECT_EQ(readFile("geodata.sl"), geoText);
}

TEST_F(StlConversion, MoreCrossingsInOneColumnAddFillersToTheOthers) {
    grid();
    // Column (2,2) inside the low box; column (5,2) (centre 3.5, 0.5) under
    // two stacked boxes: four crossings.
    writeFile("stlfile.stl", asciiStl(box(0.2, 1.2, 0.1, 0.8, 0.0, 2.0) + box(3.2, 3.9, 0.1, 0.8, 0.0, 1.0) +
                                      box(3.2, 3.9, 0.1, 0.8, 3.0, 4.0)));
    ASSERT_EQ(convertStlToVegdata(), 0);
    EXPECT_EQ(header(), "U 1 10 1\n");
    EXPECT_EQ(records(),
              std::string(BoxRecord22Filled) +
                  "N 5 2 -10.000000 -0.010000 0.000000 1.000000 1.010000 2.990000 3.000000 4.000000 4.010000 "
                  "104.000000 0.0 0.0 1000.0 1000.0 0.0 0.0 1000.0 1000.0 0.0 0.0 \n");
}

// Crossings that are not two clean surfaces: a centre on the shared edge of
// two top triangles, an open surface, a wall standing over the centre, more
// crossings than slots.
TEST_F(StlConversion, SharedEdgesWallsAndOddCounts) {
    struct Case {
        const char* what;
        std::vector<Facet> solid;
        int slots;
        std::string records;
        const char* logLine;
    };
    // Top triangles of a plate at level 2 split along the line through the
    // centre (0.5, 0.5); a floor at level 0 split along a line that misses it.
    const std::vector<Facet> plate = {{{0, 0, 2}, {1, 1, 2}, {0, 1, 2}}, {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}};
    const std::vector<Facet> floor = {{{-1, -1, 0}, {-1, 2, 0}, {3, 2, 0}}, {{-1, -1, 0}, {3, 2, 0}, {3, -1, 0}}};
    const Case cases[] = {
        {"box whose top diagonal runs through the centre: the double top level goes",
         floor + plate,
         4,
         "N 2 2 -10.000000 -0.010000 0.000000 2.000000 2.010000 102.000000 0.0 0.0 1000.0 1000.0 0.0 0.0 \n",
         nullptr},
        {"open plate with the centre on its diagonal: the pair goes", plate, 4, "", nullptr},
        {"one triangle of an open surface", {plate[0]}, 4, "", "Error for cell (2,2), number of surfaces is 1\n\n"},
        {"box and a plate above it: the complete pair is written",
         box(0.2, 0.8, 0.1, 0.8, 0.0, 1.0) + std::vector<Facet>{{{-1, -1, 5}, {-1, 3, 5}, {3, -1, 5}}},
         4,
         "N 2 2 -10.000000 -0.010000 0.000000 1.000000 1.010000 101.000000 0.0 0.0 1000.0 1000.0 0.0 0.0 \n",
         "Error for cell (2,2), number of surfaces is 3\n\n"},
        {"box wall over the centre and a sliver standing almost upright: no level from either",
         box(0.5, 0.9, 0.2, 0.8, 0.0, 2.0) +
             std::vector<Facet>{{{0.5 - 1e-13, 0.2, 0.0}, {0.5 - 1e-13, 0.8, 0.0}, {0.5 + 1e-13, 0.5, 2.0}}},
         4,
         "N 2 2 -10.000000 -0.010000 0.000000 2.000000 2.010000 102.000000 0.0 0.0 1000.0 1000.0 0.0 0.0 \n",
         nullptr},
        {"two stacked boxes, two slots: the first two levels in file order stay",
         box(0.2, 0.8, 0.2, 0.7, 3.0, 4.0) + box(0.2, 0.8, 0.2, 0.7, 0.0, 1.0),
         2,
         "N 2 2 -7.000000 2.990000 3.000000 4.000000 4.010000 104.000000 0.0 0.0 1000.0 1000.0 0.0 0.0 \n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCaseState();
        Fint(201, 2) = c.slots;
        grid(1, 1);
        writeFile("stlfile.stl", asciiStl(c.solid));
        writeFile("ravavu", "");
        ASSERT_EQ(convertStlToVegdata(), 0);
        EXPECT_EQ(records(), c.records);
        const std::string v = readFile("vegdata.sl");
        EXPECT_FALSE(contains(v, "inf") || contains(v, "nan")) << v;
        if (c.logLine) EXPECT_TRUE(contains(log(), c.logLine)) << log();
        else EXPECT_FALSE(contains(log(), "Error for cell")) << log();
    }
}

TEST_F(StlConversion, DamagedFilesAreReadWithinTheirBytes) {
    const std::vector<Facet> solid = box(0.2, 2.2, 0.2, 1.2, 0.0, 2.0);
    const std::string ascii = asciiStl(solid), binary = binaryStl(solid);
    // Cut after the 13th "facet" (the opening of triangle 7): 6 triangles.
    std::size_t cut = 0;
    for (int n = 0; n < 13; ++n) cut = ascii.find("facet", cut) + 5;
    std::string noVertexWord = ascii;
    noVertexWord.replace(noVertexWord.find("vertex"), 6, "vertez");
    std::string randomBytes;
    for (int k = 0; k < 4000; ++k) randomBytes += static_cast<char>((k * 7919 + 13) % 251);
    std::string binaryCut = binary.substr(0, binary.size() - 20);
    binaryCut.replace(0, 5, "BIN  ");
    struct Case {
        const char* what;
        std::string content;
        int result;
        const char* logLine;
    };
    const Case cases[] = {
        {"no word facet", "solid empty\nendsolid empty\n", -1, "Have read 0 triangles from stlfile.stl file\n"},
        {"empty file", "", -1, "Have read 0 triangles from stlfile.stl file\n"},
        {"cut inside triangle 7", ascii.substr(0, cut), 0, "Have read 6 triangles from stlfile.stl file\n"},
        {"a vertex without its x", noVertexWord, 0, "Warning: vertex 1 of triangle 1 not found in stlfile.stl\n"},
        {"facet and nothing after it", "solid x\nfacet", -1, "Have read 0 triangles from stlfile.stl file\n"},
        {"two facets and no vertex", "facet facet", 0, "Warning: vertex 1 of triangle 1 not found in stlfile.stl\n"},
        {"binary cut short", binaryCut, -1, "as a binary STL file it holds 664 bytes, where its header announces 12 "
                                            "triangles (684 bytes)\n"},
        {"binary header alone, no triangle", binary.substr(0, 80) + std::string(4, '\0'), -1,
         "Have read 0 triangles from stlfile.stl file\n"},
        {"random bytes", randomBytes, -1, "Have read 0 triangles from stlfile.stl file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCaseState();
        grid();
        writeFile("ravavu", "");
        writeFile("stlfile.stl", c.content);
        EXPECT_EQ(convertStlToVegdata(), c.result);
        EXPECT_TRUE(contains(log(), c.logLine)) << log();
        if (c.result == -1) {
            EXPECT_EQ(readFile("vegdata.sl"), "");
            EXPECT_EQ(readFile("geodata.sl"), "");
        } else {
            EXPECT_TRUE(contains(readFile("geodata.sl"), "Z 0 0 0 \n"));
            EXPECT_EQ(readFile("vegdata.sl").substr(0, 4), "U 1 ");
        }
    }
}

// A coordinate of the ASCII form typed with a decimal comma, a slash, a sign
// or a letter inside or right after its digits would put the solid
// elsewhere, and one typed as a word for no number ("nan", "NA") would lose
// its vertex: the file is refused with its line and text, as a file that
// cannot be read (-4). Whole numbers in any form read as typed, also after
// a byte-order mark and with Windows line ends.
TEST_F(StlConversion, ACoordinateThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const std::string ascii = asciiStl(box(0.2, 2.2, 0.2, 1.2, 0.0, 2.0));
    // '@' for a coordinate of a vertex line: the first x, or the last z of the
    // fifth vertex line.
    auto withValue = [&ascii](bool firstX) {
        std::string s = ascii;
        std::size_t at = s.find("vertex") + 7;
        if (!firstX) {
            for (int n = 0; n < 4; ++n) at = s.find("vertex", at) + 7;
            at = s.rfind(' ', s.find('\n', at)) + 1;
        }
        s.replace(at, s.find_first_of(" \n", at) - at, "@");
        return s;
    };
    std::vector<NotWhollyANumber> typed = notWhollyNumbers();
    for (bool firstX : {true, false}) {
        const std::string content = withValue(firstX);
        const std::size_t at = content.find('@');
        const std::size_t start = content.rfind('\n', at) + 1;
        const int line = 1 + static_cast<int>(std::count(content.begin(), content.begin() + at, '\n'));
        const std::string lineText = content.substr(start, content.find('\n', at) - start);
        for (const NotWhollyANumber& v : typed) {
            const std::string text = typedInto(lineText, v.typed);
            SCOPED_TRACE(text);
            resetCaseState();
            grid();
            writeFile("ravavu", "");
            writeFile("stlfile.stl", typedInto(content, v.typed));
            EXPECT_EXIT(convertStlToVegdata(), ExitedWithCode(exitStatus(-4)), "");
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("stlfile.stl", line, text, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    }
    for (const WholeNumber& v : wholeNumbers()) {
        SCOPED_TRACE(v.typed);
        resetCaseState();
        grid();
        std::string content = "\xEF\xBB\xBF" + typedInto(withValue(true), v.typed);
        for (std::size_t k = 0; (k = content.find('\n', k)) != std::string::npos; k += 2) content.replace(k, 1, "\r\n");
        writeFile("stlfile.stl", content);
        EXPECT_EQ(convertStlToVegdata(), 0);
        char first[64];
        std::snprintf(first, sizeof first, "E %lf 0.200000 0.000000\n", v.value);
        EXPECT_EQ(readFile("geodata.sl").rfind(first, 0), 0u) << readFile("geodata.sl");
        EXPECT_FALSE(contains(log(), "Warning")) << log();
    }
}

TEST_F(StlConversion, NoGridOrNoMemoryGivesMinusOne) {
    writeFile("stlfile.stl", asciiStl(box(0.2, 2.2, 0.2, 1.2, 0.0, 2.0)));
    readControl("G 1 13 8 11 1\n");
    EXPECT_EQ(convertStlToVegdata(), -1);
    EXPECT_TRUE(contains(log(), "Error: STL conversion needs a grid with bed cells\n")) << log();

    resetCaseState();
    grid();
    injectUnstructuredFailure("VegData");
    const int result = convertStlToVegdata();
    injectUnstructuredFailure(nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(contains(log(), "Allocated 0.000864 Mbyte when out of memory\n")) << log();
    EXPECT_EQ(VegData, nullptr);
}

TEST_F(StlConversion, MissingOrUnwritableFilesEndTheRun) {
    struct Case {
        const char* what;
        const char* directory;  // a directory where the file should be
        const char* message;
    };
    const Case cases[] = {
        {"no STL file", nullptr, "Could not read 'stlfile.stl' or 'stlfileb.stl' files\n\n"},
        {"vegdata.sl not creatable", "vegdata.sl", "Could not open 'vegdata.sl' file\n\n"},
        {"geodata.sl not creatable", "geodata.sl", "Could not open 'geodata.sl' file\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("stlfile.stl");
        std::filesystem::remove_all("vegdata.sl");
        std::filesystem::remove_all("geodata.sl");
        if (c.directory) {
            writeFile("stlfile.stl", asciiStl(box(0.2, 2.2, 0.2, 1.2, 0.0, 2.0)));
            std::filesystem::create_directory(c.directory);
        }
        writeFile("ravavu", "");
        EXPECT_EXIT(convertStlToVegdata(), ExitedWithCode(exitStatus(-4)), "");
        EXPECT_EQ(log(), asLogEnd(c.message));
    }
}

}  // namespace stl_conversion_test
}  // namespace
