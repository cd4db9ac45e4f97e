// The products along the interpolation points ("interres14" and the vertical
// VTK sections) on a box grid with a hand-filled point list.
#include "support/case_folder.h"
#include "support/text_search.h"

#include "results/results_fixture.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/interres_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

class Sections : public ResultsTest {
protected:
    // Columns of nz cells 0.5 m high on a flat bed at 0 (surface at nz / 2).
    void box(int nx, int ny, int nz, double dx = 1.0) {
        BoxGridShape s;
        s.nx1 = nx;
        s.ny = ny;
        s.nz = nz;
        s.dx = dx;
        build(s);
        std::fill(F329Switches, F329Switches + F329SwitchCount, 0);
        Fint(48) = 0;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0;
            Cyvel[c] = 0.0;
        }
    }
    // The point at (x, y) over the column (ix, iy), with the four cells of
    // the top of that column as the search finds them.
    SectionPoint point(double x, double y, int ix, int iy) const {
        SectionPoint p{};
        p.x = x;
        p.y = y;
        p.found = true;
        const int d = boxCell(spec_, ix, iy, spec_.nz - 1);
        const int s = Ccells[d], w = Ccellw[d];
        int sw = w ? Ccells[w] : 0;
        if (sw == 0 && s) sw = Ccellw[s];
        const int cells[4] = {d, s, w, sw};
        for (int m = 0; m < 4; ++m) {
            p.cell[m] = cells[m];
            p.weight[m] = cells[m] ? 1.0 / (std::hypot(Cxcenter[cells[m]] - x, Cycenter[cells[m]] - y) + 1e-6) : 0.0;
        }
        return p;
    }
    std::vector<double> qOf(const std::string& file) const {
        std::vector<double> q;
        for (const std::string& l : linesOf(readFile(file))) q.push_back(numbers(l.substr(2)).back());
        return q;
    }
};

}  // namespace

// q per unit width through the line: depth x the velocity across the line.
TEST_F(Sections, DischargePerUnitWidth) {
    box(2, 2, 4);  // depth 2 m, U = 1
    Fint(48) = 14;
    const double depth = 2.0, diag = depth * std::sqrt(0.5);
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> xy;
        std::vector<double> q;
    };
    const Case cases[] = {
        // First point towards point 1 (45 degrees), the inner one along the
        // chord of its neighbours (along the flow), the last from point n - 2.
        {"bent line", {{0.5, 0.5}, {1.5, 1.5}, {1.5, 0.5}}, {diag, 0.0, depth}},
        {"drawn backwards", {{1.5, 0.5}, {1.5, 1.5}, {0.5, 0.5}}, {depth, 0.0, diag}},
        {"across the flow", {{1.5, 0.5}, {1.5, 1.5}}, {depth, depth}},
        // A single point: taken across the depth-averaged flow.
        {"single point", {{1.5, 1.5}}, {depth}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SectionPoint> p;
        for (const auto& xy : c.xy) p.push_back(point(xy[0], xy[1], xy[0] > 1 ? 1 : 0, xy[1] > 1 ? 1 : 0));
        writeSectionProducts(p.data(), static_cast<int>(p.size()));
        const std::vector<double> q = qOf("interres14");
        ASSERT_EQ(q.size(), c.q.size());
        for (std::size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(q[k], c.q[k], 1e-5) << k;
    }
    EXPECT_EQ(linesOf(readFile("interres14"))[0], "Q 1.500000 1.500000 2.000000");

    // The single point takes the magnitude of the flow.
    for (int c = 1; c <= NoCells; ++c) Cyvel[c] = 1.0;
    const SectionPoint one = point(1.5, 1.5, 1, 1);
    writeSectionProducts(&one, 1);
    EXPECT_NEAR(qOf("interres14")[0], depth * std::sqrt(2.0), 1e-5);

    Pint(10) = 1;
    writeSectionProducts(&one, 1);
    writeSectionProducts(&one, 1);
    EXPECT_TRUE(fileExists("interres14.000"));
    EXPECT_TRUE(fileExists("interres14.001"));
}

TEST_F(Sections, VelocitySectionAtTheCellLevels) {
    box(2, 1, 10, 30.0);  // nk 11, two columns 30 m apart
    ASSERT_EQ(nk, 11);
    F329Switches[10] = 103;
    std::snprintf(Title + 1, TitleSize - 1, "%s", "Flume");
    const SectionPoint p[2] = {point(15, 0.5, 0, 0), point(45, 0.5, 1, 0)};
    writeSectionProducts(p, 2);
    const std::vector<std::string> lines = linesOf(readFile("ParaView2c.vtk"));
    ASSERT_EQ(lines.size(), 6u + 24 + 4 + 2);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"# vtk DataFile Version 2.0", "KOBRU 2 Flume ", "ASCII",
                                               "DATASET STRUCTURED_GRID", "DIMENSIONS 12 2 1", "POINTS 24 float"}));
    EXPECT_EQ(lines[6], "0.000000 0.000000 5.000000");     // the surface
    EXPECT_EQ(lines[7], "0.000000 0.000000 4.750000");     // the top centre
    EXPECT_EQ(lines[16], "0.000000 0.000000 0.250000");    // the lowest centre
    EXPECT_EQ(lines[17], "0.000000 0.000000 0.000000");    // the bed
    EXPECT_EQ(lines[18], "30.000000 0.000000 5.000000");
    EXPECT_EQ(lines[30], "");
    EXPECT_EQ(lines[31], "POINT_DATA 24");
    EXPECT_EQ(lines[32], "SCALARS Velocities float");
    EXPECT_EQ(lines[33], "LOOKUP_TABLE default");
    std::string want;
    for (int k = 0; k < 11; ++k) want += "1.000000 ";
    EXPECT_EQ(lines[34], want + "0.000000 ");  // the exhausted columns give 0 at the bed
}

TEST_F(Sections, ConcentrationSectionAtTheCellLevels) {
    box(2, 1, 4);
    Fint(48) = 16;
    for (int s = 0; s <= nfractions; ++s)
        for (int c = 1; c <= NoCells; ++c) Cconc[s][c] = 1e-3 * (s + 1) * Czcenter[c];
    const SectionPoint p = point(1.0, 0.5, 0, 0);  // between the two columns
    writeSectionProducts(&p, 1);
    const std::string text = readFile("ParaView2cc.vtk");
    EXPECT_EQ(linesOf(text)[4], "DIMENSIONS 6 1 1");
    EXPECT_EQ(countOf(text, "SCALARS Concentrations_"), nfractions + 1);
    const std::size_t at = text.find("SCALARS Concentrations_0 float\nLOOKUP_TABLE default\n");
    ASSERT_NE(at, std::string::npos);
    const std::vector<double> v = numbers(linesOf(text.substr(at))[2]);
    // Top twice, then down; the lowest cells repeat at the bed.
    EXPECT_EQ(v, (std::vector<double>{1.75e-3, 1.75e-3, 1.25e-3, 0.75e-3, 0.25e-3, 0.25e-3}));
    EXPECT_NE(linesOf(text.substr(at))[2].find("1.750000e-03 "), std::string::npos);
}

TEST_F(Sections, ConcentrationSectionOnEvenLevels) {
    box(2, 1, 10, 30.0);  // nk 11: 17 levels
    F329Switches[10] = 120;
    for (int s = 0; s <= nfractions; ++s)
        for (int c = 1; c <= NoCells; ++c) Cconc[s][c] = Czcenter[c];
    SectionPoint p[2] = {point(15, 0.5, 0, 0), point(45, 0.5, 1, 0)};
    p[0].breakAfter = 1;
    writeSectionProducts(p, 2);
    const std::string text = readFile("ParaView2cc.vtk");
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_EQ(lines[4], "DIMENSIONS 17 2 1");
    EXPECT_EQ(lines[5], "POINTS 34 float");
    EXPECT_EQ(lines[6], "0.000000 0.000000 5.000000");
    EXPECT_EQ(lines[22], "0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[23], "0.100000 0.000000 5.000000");  // joined with a gap of 0.1 after the break
    EXPECT_TRUE(contains(text, "\nPOINT_DATA 34\nSCALARS Concentrations_0 float\n"));
    const std::size_t at = text.find("SCALARS Concentrations_0 float\nLOOKUP_TABLE default\n");
    const std::vector<double> v = numbers(linesOf(text.substr(at))[2]);
    ASSERT_EQ(v.size(), 17u);
    // A linear field is reproduced between the centres, held above the top
    // centre and extrapolated below the lowest one.
    EXPECT_NEAR(v[0], 4.75, 1e-9);
    for (int m = 1; m <= 16; ++m) EXPECT_NEAR(v[m], 5.0 - 5.0 * m / 16, 1e-6) << m;
}

TEST_F(Sections, InterresValueInAColumn) {
    box(1, 1, 4);  // centres 0.25, 0.75, 1.25, 1.75
    std::vector<double> values(NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) values[c] = 1 + 2 * Czcenter[c];
    const int bottom = boxCell(spec_, 0, 0, 0), top = boxCell(spec_, 0, 0, 3);
    struct Case {
        const char* name;
        double z;
        int start;
        double value;
    };
    const Case cases[] = {
        {"at a centre", 1.25, top, 3.5},
        {"between two centres", 1.0, top, 3.0},
        {"below the lowest centre", 0.1, top, 1.2},
        {"above the top centre, from below", 1.9, bottom, 4.8},
        {"above the top centre, from the top", 1.9, top, values[top]},
        {"below, from the lowest cell", 0.1, bottom, values[bottom]},
        {"between, from the lowest cell", 1.0, bottom, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(interresValue(values.data(), c.z, c.start), c.value, 1e-12);
    }
}

TEST_F(Sections, PointOutsideTheGridGetsZeros) {
    box(2, 1, 4);
    Fint(48) = 14;
    SectionPoint p[3] = {point(0.5, 0.5, 0, 0), {}, {}};
    p[1].x = p[2].x = 20000;
    writeSectionProducts(p, 3);
    const std::vector<std::string> lines = linesOf(readFile("interres14"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Q 20000.000000 0.000000 0.000000");
    EXPECT_EQ(countOf(log(), "Warning: interpol point 1 is more than 10 000 meters outside grid\n"), 1);
    EXPECT_EQ(countOf(log(), "more than 10 000 meters"), 1);
    F329Switches[10] = 103;
    Fint(48) = 0;
    writeSectionProducts(p, 3);
    const std::vector<std::string> v = linesOf(readFile("ParaView2c.vtk"));
    EXPECT_EQ(numbers(v[6 + 5])[2], 0.0);  // the far point's surface
    EXPECT_EQ(v.back(), "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ");
}

TEST_F(Sections, UnwritableNamesStopTheRun) {
    box(1, 1, 2);
    struct Case {
        const char* name;
        int f48;
    };
    const Case cases[] = {{"interres14", 14}, {"ParaView2c.vtk", 12}, {"ParaView2cc.vtk", 16}};
    const SectionPoint p = point(0.5, 0.5, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fint(48) = c.f48;
        ASSERT_EQ(mkdir(c.name, 0755), 0);
        EXPECT_EXIT(writeSectionProducts(&p, 1), ExitedWithCode(exitStatus(-3)), "");
        EXPECT_EQ(countOf(log(), std::string("cannot open file '") + c.name + "' "), 1);
    }
}
