// The ParaView 3D file: written on the box grid, parsed back and compared
// with the grid and with averages computed here from the cells around each
// lattice point.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/vtk_3d.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
namespace vtk_3d_test {

namespace {

// Reading stops at the first token that is not a number, so a blank line gives an empty vector and
// a damaged one a short vector.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

// Reads the legacy VTK layout line by line and checks its structure.
struct VtkFile {
    std::vector<std::string> lines;
    // Index of the next unread line; parse moves it only through next().
    std::size_t at = 0;
    std::string title;
    std::vector<std::vector<double>> points;
    std::vector<std::vector<int>> cells;
    std::vector<std::vector<double>> vectors;
    struct Scalar {
        std::string name;
        // Kept beside the parsed values because some checks are on the number format, such as
        // "-0.100000" or "0".
        std::vector<std::string> text;  // the values as written
        std::vector<double> values;
    };
    std::vector<Scalar> scalars;

    // Past the end it hands out a fixed marker, so a file that is too short fails the comparisons
    // instead of reading outside the vector. The marker is static because a reference to it is
    // returned.
    const std::string& next() {
        static const std::string end = "<end of file>";
        return at < lines.size() ? lines[at++] : end;
    }
    // atoi stops at the first character that is not a digit, so "POINTS 80 float" with the prefix
    // "POINTS " gives 80. The checks are EXPECT and not ASSERT, since ASSERT cannot be used in a
    // function that returns a value.
    int countAfter(const std::string& line, const char* prefix, const char* suffix) {
        const std::size_t n = std::strlen(prefix);
        EXPECT_EQ(line.compare(0, n, prefix), 0) << line;
        EXPECT_EQ(line.substr(line.size() - std::strlen(suffix)), suffix) << line;
        return std::atoi(line.c_str() + n);
    }

    // The sections are read strictly in file order, and np and nc from the headers set how many
    // lines each later section takes. A wrong count therefore shows up as mismatches in the
    // sections behind it. Failures do not stop the parsing, so callers check HasFailure before
    // they index the results.
    void parse(const std::string& text) {
        lines = linesOf(text);
        EXPECT_EQ(next(), "# vtk DataFile Version 2.0");
        title = next();
        EXPECT_EQ(next(), "ASCII");
        EXPECT_EQ(next(), "DATASET UNSTRUCTURED_GRID");
        const int np = countAfter(next(), "POINTS ", " float");
        for (int p = 0; p < np; ++p) points.push_back(numbers(next()));
        EXPECT_EQ(next(), "");
        const std::string cellLine = next();
        int nc = 0, size = 0;
        EXPECT_EQ(std::sscanf(cellLine.c_str(), "CELLS %d %d", &nc, &size), 2) << cellLine;
        // Each cell line holds the number 8 and eight point numbers, nine integers in all, and the
        // second number on the CELLS line counts them over all cells.
        EXPECT_EQ(size, 9 * nc);
        for (int c = 0; c < nc; ++c) {
            std::istringstream in(next());
            std::vector<int> v;
            int x;
            while (in >> x) v.push_back(x);
            EXPECT_EQ(v.size(), 9u);
            EXPECT_EQ(v.empty() ? 0 : v[0], 8);
            // Starts at 1 to skip the leading 8. Point numbers in the file count from zero, so np
            // itself is already out of range.
            for (std::size_t k = 1; k < v.size(); ++k) {
                EXPECT_GE(v[k], 0);
                EXPECT_LT(v[k], np);
            }
            cells.push_back(v);
        }
        EXPECT_EQ(countAfter(next(), "CELL_TYPES ", ""), nc);
        // 12 is the VTK cell type of a hexahedron.
        for (int c = 0; c < nc; ++c) EXPECT_EQ(next(), "12");
        EXPECT_EQ(countAfter(next(), "POINT_DATA ", ""), np);
        EXPECT_EQ(next(), "VECTORS Velocity float");
        for (int p = 0; p < np; ++p) {
            vectors.push_back(numbers(next()));
            EXPECT_EQ(vectors.back().size(), 3u);
        }
        // The number of scalar fields is not stated in the file, so fields are read until the
        // lines run out. Each one begins with a blank line.
        while (at < lines.size()) {
            EXPECT_EQ(next(), "");
            const std::string head = next();
            Scalar s;
            EXPECT_EQ(head.compare(0, 8, "SCALARS "), 0) << head;
            EXPECT_GT(head.size(), 14u);
            // 14 is the length of "SCALARS " plus " float", 8 and 6. "SCALARS Depth float" has 19
            // characters, which leaves the 5 of "Depth".
            s.name = head.substr(8, head.size() - 14);
            EXPECT_EQ(head.substr(head.size() - 6), " float");
            EXPECT_EQ(next(), "LOOKUP_TABLE default");
            for (int p = 0; p < np; ++p) {
                s.text.push_back(next());
                s.values.push_back(std::atof(s.text.back().c_str()));
            }
            scalars.push_back(s);
        }
    }
};

ExportVariable rec(char letter, int level = 0, int size = 0, int subcode = 0) {
    // The empty braces zero the fields that are not set below.
    ExportVariable r{};
    r.letter = letter;
    r.level = level;
    r.size = size;
    r.subcode = subcode;
    return r;
}

// Fills the list from index 0 and stores its length in G 24. Records left from a longer earlier
// list stay in the array behind that length.
void setList(std::initializer_list<ExportVariable> list) {
    int n = 0;
    for (const ExportVariable& r : list) ExportVariables[n++] = r;
    Gint(24) = n;
}

// Lattice of the box: the point at (px, py, pz) read from the cells' corners,
// and the cells around it.
struct Lattice {
    BoxGridShape s;
    int nx = 0;
    std::vector<int> point;  // [(px * (ny + 1) + py) * (nz + 1) + pz]

    // Reads the corner arrays, so the box grid must have been built with the same shape before.
    // Neighbouring cells store the points they share several times, in the same slot.
    explicit Lattice(const BoxGridShape& spec) : s(spec), nx(spec.nx1 + spec.nx2) {
        point.assign((nx + 1) * (s.ny + 1) * (s.nz + 1), 0);
        int* const corner[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
        // Offsets of corners 1 to 8 from the cell's lowest lattice point: the first four go round
        // the bottom, the last four round the top in the same order.
        const int ox[8] = {0, 1, 1, 0, 0, 1, 1, 0}, oy[8] = {0, 0, 1, 1, 0, 0, 1, 1}, oz[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        for (int ix = 0; ix < nx; ++ix)
            for (int iy = 0; iy < s.ny; ++iy)
                for (int iz = 0; iz < s.nz; ++iz)
                    for (int k = 0; k < 8; ++k)
                        point[index(ix + ox[k], iy + oy[k], iz + oz[k])] = corner[k][boxCell(s, ix, iy, iz)];
    }
    // pz runs fastest, then py, then px. With ny = 3 and nz = 4 the point (1, 2, 3) has index (1 *
    // 4 + 2) * 5 + 3 = 33.
    int index(int px, int py, int pz) const { return (px * (s.ny + 1) + py) * (s.nz + 1) + pz; }
    int at(int px, int py, int pz) const { return point[index(px, py, pz)]; }

    // Cells with the lattice point as a corner, their x index below xLimit.
    std::vector<int> cellsAround(int px, int py, int pz, int xLimit) const {
        std::vector<int> out;
        // The cells on either side of a point have the indices p - 1 and p in each direction. An
        // inner point finds eight cells and a corner of the box one, as indices outside the box
        // are dropped.
        for (int ix = px - 1; ix <= px; ++ix)
            for (int iy = py - 1; iy <= py; ++iy)
                for (int iz = pz - 1; iz <= pz; ++iz)
                    if (ix >= 0 && ix < xLimit && iy >= 0 && iy < s.ny && iz >= 0 && iz < s.nz)
                        out.push_back(boxCell(s, ix, iy, iz));
        return out;
    }
};

class ParaView3D : public CaseFolderTest {};

TEST_F(ParaView3D, FileOfOneBlockParsedBack) {
    nfractions = 2;
    Fint(134) = 3;
    BoxGridShape s;
    s.nx1 = 3;
    s.ny = 3;
    s.nz = 4;
    s.dz = 0.5;
    s.slope = 0.1;
    buildBoxGrid(s);
    ASSERT_FALSE(HasFatalFailure());
    const Lattice lat(s);
    for (int c = 1; c <= NoCells; ++c) {
        // The values grow with the cell number, so an average over the wrong cells does not match
        // by chance.
        Cxvel[c] = c;
        Cyvel[c] = 2.0 * c;
        Czvel[c] = -0.1 * c;
        // A wrong total that the writer has to replace by the sum of the two sizes, 0.011 * c, as
        // checked at the end of the test.
        Cconc[0][c] = 99;  // stale total
        Cconc[1][c] = 0.001 * c;
        Cconc[2][c] = 0.01 * c;
    }
    for (int b = 1; b <= NoBedCells; ++b) {
        // With the diameters below this gives 0.7 * 0.004 + 0.3 * 0.001 = 0.0031, the text
        // expected for D50_level3. The record asks for level 3 while the values stand at index 2.
        BSedDistrib[2][1][b] = 0.7;
        BSedDistrib[2][2][b] = 0.3;
    }
    Diameter[1] = 0.004;
    Diameter[2] = 0.001;
    // The title text starts at index 1 of the array.
    std::strcpy(Title + 1, "Box case");
    stimet = 12.5;
    // The order of the records is the order of the scalar fields in the file, so the names and the
    // indices 0 to 7 below follow this list.
    setList({rec('u'), rec('z'), rec('c', 1, 2), rec('M'), rec('g'), rec('Z', 0, 2, 106), rec('y'),
             rec('a', 3, 1)});

    writeParaView3D(1);
    VtkFile vtk;
    vtk.parse(readFile("ParaView3U.vtk"));
    // The loops below index the parsed vectors by grid numbers, which needs a file that parsed
    // without a mismatch.
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(vtk.title, "KOBRU 2 Box case 12.500000 seconds");
    const int np = BlockTable[1].pointend, nc = BlockTable[1].cellend;
    // 4 x 4 x 5 lattice points for 3 x 3 x 4 cells.
    ASSERT_EQ(np, 80);
    ASSERT_EQ(static_cast<int>(vtk.points.size()), np);
    ASSERT_EQ(static_cast<int>(vtk.cells.size()), nc);
    for (int c = 1; c <= nc; ++c) {
        const int* const corner[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
        // The grid counts cells and points from 1, the file from 0. Slot 0 of a parsed cell is the
        // leading 8, hence k + 1.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(vtk.cells[c - 1][k + 1], corner[k][c] - 1);
    }

    const char* names[] = {"Horiz_velocity", "Bed_level", "Sediment_conc_size_2", "Sediment_slide_elevation_changes_[m]",
                           "Error", "Error", "Depth", "D50_level3"};
    ASSERT_EQ(vtk.scalars.size(), 8u);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(vtk.scalars[v].name, names[v]);

    for (int px = 0; px <= 3; ++px)
        for (int py = 0; py <= 3; ++py)
            for (int pz = 0; pz <= 4; ++pz) {
                const int p = lat.at(px, py, pz) - 1;
                // The bed drops by 0.1 per column and the surface stays at 2.0, with four equal
                // steps between them. At px = 1 and pz = 2 the level is -0.1 + 2 * 2.1 / 4 = 0.95.
                const double bed = -0.1 * px, level = bed + pz * (2.0 - bed) / 4;
                EXPECT_NEAR(vtk.points[p][0], px, 1e-6);
                EXPECT_NEAR(vtk.points[p][1], py, 1e-6);
                EXPECT_NEAR(vtk.points[p][2], level, 1e-6);

                // The limit 3 takes in all columns, as this box has one block.
                const std::vector<int> around = lat.cellsAround(px, py, pz, 3);
                ASSERT_FALSE(around.empty());
                double u = 0, v = 0, w = 0, conc = 0, speed = 0;
                for (int c : around) {
                    u += Cxvel[c];
                    v += Cyvel[c];
                    w += Czvel[c];
                    conc += Cconc[2][c];
                    speed += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
                }
                const double n = around.size();
                EXPECT_NEAR(vtk.vectors[p][0], u / n, 1e-6);
                EXPECT_NEAR(vtk.vectors[p][1], v / n, 1e-6);
                EXPECT_NEAR(vtk.vectors[p][2], w / n, 1e-6);
                // The tolerance is relative because %lg keeps six significant digits, so the
                // rounding error grows with the value.
                EXPECT_NEAR(vtk.scalars[0].values[p], speed / n, 1e-5 * speed / n);
                EXPECT_NEAR(vtk.scalars[1].values[p], bed, 1e-6);
                EXPECT_NEAR(vtk.scalars[2].values[p], conc / n, 1e-5 * conc / n);
                EXPECT_EQ(vtk.scalars[3].text[p], "0");  // M
                EXPECT_EQ(vtk.scalars[4].text[p], "0");  // g
                EXPECT_EQ(vtk.scalars[5].text[p], "0");  // Z 106
                EXPECT_NEAR(vtk.scalars[6].values[p], 2.0 - bed, 1e-6);
                EXPECT_EQ(vtk.scalars[7].text[p], "0.0031");
            }
    // Grid letters six decimals, the others %lg.
    EXPECT_EQ(vtk.scalars[1].text[lat.at(1, 0, 0) - 1], "-0.100000");
    EXPECT_EQ(vtk.scalars[6].text[lat.at(0, 0, 0) - 1], "2.000000");

    // Side effects: the stored total of the sizes, the last record's selection.
    for (int c = 1; c <= nc; ++c) EXPECT_NEAR(Cconc[0][c], 0.011 * c, 1e-12);
    // The last record was level 3 and size 1: the size is stored as it is, the level as layer 2,
    // one lower.
    EXPECT_EQ(DisplaySize.load(), 1);
    EXPECT_EQ(DisplayLayer.load(), 2);
    // The time is global and is put back to zero for whatever runs next.
    stimet = 0;
}

TEST_F(ParaView3D, OnlyBlockOneAndPointsAcrossAConnection) {
    BoxGridShape s;
    s.nx1 = 2;
    s.nx2 = 2;
    s.ny = 3;
    s.nz = 2;
    s.bed = 1.0;
    buildBoxGrid(s);
    ASSERT_FALSE(HasFatalFailure());
    const Lattice lat(s);
    for (int c = 1; c <= NoCells; ++c) {
        // Block 1's cells are numbered first. The two blocks get different values, so a block 2
        // cell that entered an average at the shared line px = 2 would move it away from 1.0 and
        // 2.0.
        const bool first = c <= BlockTable[1].cellend;
        Cxvel[c] = first ? 1.0 : 5.0;
        Ckinen[c] = first ? 2.0 : 7.0;
    }
    // The west face of block 1's first cell is joined to the east face of
    // block 2's last column: its four points are matched against block 2's.
    const int f1 = Csurfw[boxCell(s, 0, 0, 0)], f2 = Csurfe[boxCell(s, 3, 0, 0)];
    // Row 1 of the connection table is filled next, as connections count from 1.
    ASSERT_GE(Fint(65, 5), 2);
    ConnectingSurfaces[1][0] = f1;
    ConnectingSurfaces[1][1] = f2;
    NoConnections = 1;
    setList({rec('k'), rec('z')});

    writeParaView3D(0);
    VtkFile vtk;
    vtk.parse(readFile("ParaView3U.vtk"));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(static_cast<int>(vtk.points.size()), BlockTable[1].pointend);
    ASSERT_EQ(static_cast<int>(vtk.cells.size()), BlockTable[1].cellend);
    ASSERT_EQ(vtk.cells.size(), 12u);

    for (int px = 0; px <= 2; ++px)
        for (int py = 0; py <= 3; ++py)
            for (int pz = 0; pz <= 2; ++pz) {
                const int p = lat.at(px, py, pz) - 1;
                // Guards the indexing below: the file holds block 1's points only.
                ASSERT_LT(p, BlockTable[1].pointend);
                // The joined face belongs to cell (0, 0, 0), so its four corners are px = 0 with
                // py and pz each 0 or 1. Velocity and k are expected to be 0 there, while the
                // other points keep block 1's averages.
                const bool mapped = px == 0 && py <= 1 && pz <= 1;
                const double u = mapped ? 0.0 : 1.0, k = mapped ? 0.0 : 2.0;
                EXPECT_NEAR(vtk.vectors[p][0], u, 1e-9) << px << py << pz;
                EXPECT_NEAR(vtk.vectors[p][1], 0.0, 1e-9);
                EXPECT_NEAR(vtk.scalars[0].values[p], k, 1e-9) << px << py << pz;
                // The grid letters stand on the point's own grid position.
                EXPECT_NEAR(vtk.scalars[1].values[p], 1.0, 1e-9);
            }
}

TEST_F(ParaView3D, FileNamesAndAnEmptyFile) {
    struct Case {
        int p10, p15, atimes, partition;
        const char* first;
        const char* second;
    };
    // A non-zero P 10, P 15 or NoTimeiAtimes each gives numbered names, so the second call takes
    // the next number. With all three zero both calls use one fixed name. The partition number
    // changes both kinds of name.
    const Case cases[] = {
        {0, 0, 0, 0, "ParaView3U.vtk", "ParaView3U.vtk"},
        {0, 0, 0, 3, "ParaView3U.mpi3.dat", "ParaView3U.mpi3.dat"},
        {1, 0, 0, 0, "paru3_00000.vtk", "paru3_00001.vtk"},
        {0, 1, 0, 0, "paru3_00000.vtk", "paru3_00001.vtk"},
        {0, 0, 2, 0, "paru3_00000.vtk", "paru3_00001.vtk"},
        {1, 0, 0, 2, "paru.mpi2.00000.vtk", "paru.mpi2.00001.vtk"},
    };
    // No grid and no G 24 list: a valid file of nothing, ending after the vectors.
    const std::string empty = "# vtk DataFile Version 2.0\nKOBRU 2  0.000000 seconds\nASCII\n"
                              "DATASET UNSTRUCTURED_GRID\nPOINTS 0 float\n\nCELLS 0 0\nCELL_TYPES 0\n"
                              "POINT_DATA 0\nVECTORS Velocity float\n";
    // The expected text contains a time of 0.000000, and its two blanks before the time enclose an
    // empty title.
    stimet = 0;
    for (const Case& k : cases) {
        Pint(10) = k.p10;
        Pint(15) = k.p15;
        NoTimeiAtimes = k.atimes;
        Fint(308) = k.partition;
        writeParaView3D(1);
        writeParaView3D(0);
        EXPECT_TRUE(fileExists(k.first)) << k.first;
        EXPECT_TRUE(fileExists(k.second)) << k.second;
        // Where both calls share a name, this also shows that the second one replaced the file and
        // did not append to it.
        EXPECT_EQ(readFile(k.second), empty) << k.second;
        // Several cases expect the numbering to begin at 00000 again, so the names must be free.
        // For equal names the second remove finds nothing, which does no harm.
        std::remove(k.first);
        std::remove(k.second);
    }
}

TEST_F(ParaView3D, NameThatCannotBeCreatedEndsTheProgram) {
    struct Case {
        int p10;
        const char* name;
    };
    const Case cases[] = {{0, "ParaView3U.vtk"}, {1, "paru3_00000.vtk"}};
    // A directory in place of the fixed name; a name that can be neither read
    // nor created as the first free number.
    ASSERT_EQ(::mkdir("ParaView3U.vtk", 0755), 0);
    // With P 10 = 1 the first free number is searched for, so this name must look free and still
    // refuse to be created.
    ASSERT_TRUE(makeUnopenableName("paru3_00000.vtk"));
    for (const Case& k : cases) {
        Pint(10) = k.p10;
        // The call runs in a child process, so the loop goes on after the exit. The system keeps
        // only the low eight bits of a status, which makes -3 arrive as 253, hence exitStatus. The
        // empty pattern accepts any error output.
        EXPECT_EXIT(writeParaView3D(1), ::testing::ExitedWithCode(exitStatus(-3)), "") << k.name;
        EXPECT_NE(log().find(std::string("cannot open file '") + k.name + "' "), std::string::npos) << log();
    }
}

}  // namespace

}  // namespace vtk_3d_test
}  // namespace
