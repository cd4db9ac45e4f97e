// The weir surface "weir.stl" from the two outlines of "weir.txt": facet
// layout, a closed and consistently oriented surface, the line limit, the end
// of the reading, the missing and the unwritable files, and run letter Z in
// the headless driver.
#include "support/case_folder.h"
#include "support/typed_values.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"

#include "core/model/run_state.h"
#include "core/results/weir_stl.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace weir_stl_test {

namespace {

const std::string Head = "solid weir_construction\n";
const std::string Tail = "endsolid kobrusurf";

struct Facet {
    std::string vertex[3];  // the vertex lines as written
    double normal[3] = {0, 0, 0};
};

struct Vec {
    double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec vertexOf(const std::string& line) {
    Vec v{0, 0, 0};
    EXPECT_EQ(std::sscanf(line.c_str(), "   vertex %lf %lf %lf", &v.x, &v.y, &v.z), 3) << line;
    return v;
}

// Splits the solid into its facets; every facet must have the exact layout.
std::vector<Facet> facetsOf(const std::string& text) {
    std::vector<Facet> facets;
    EXPECT_EQ(text.compare(0, Head.size(), Head), 0);
    EXPECT_GE(text.size(), Head.size() + Tail.size());
    if (text.size() < Head.size() + Tail.size()) return facets;
    EXPECT_EQ(text.substr(text.size() - Tail.size()), Tail);
    std::istringstream in(text.substr(Head.size(), text.size() - Head.size() - Tail.size()));
    std::string line;
    while (std::getline(in, line)) {
        Facet f;
        EXPECT_EQ(std::sscanf(line.c_str(), " facet normal %lf %lf %lf", &f.normal[0], &f.normal[1], &f.normal[2]), 3)
            << line;
        std::getline(in, line);
        EXPECT_EQ(line, "  outer loop");
        for (std::string& v : f.vertex) {
            std::getline(in, v);
            EXPECT_EQ(v.compare(0, 10, "   vertex "), 0) << v;
        }
        std::getline(in, line);
        EXPECT_EQ(line, "  endloop");
        std::getline(in, line);
        EXPECT_EQ(line, " endfacet");
        facets.push_back(f);
    }
    return facets;
}

// Closed and consistently oriented: every directed edge appears once and
// its reverse once.
void expectClosedAndOriented(const std::vector<Facet>& facets) {
    std::map<std::pair<std::string, std::string>, int> edges;
    for (const Facet& f : facets)
        for (int k = 0; k < 3; ++k) ++edges[{f.vertex[k], f.vertex[(k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << edge.first << " -> " << edge.second;
        const auto reverse = edges.find({edge.second, edge.first});
        EXPECT_TRUE(reverse != edges.end() && reverse->second == 1) << edge.first << " -> " << edge.second;
    }
}

// n points on an ellipse at z = 0, matched by a smaller one at z = 2.
std::string outline(int n) {
    std::string text;
    char line[200];
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        std::snprintf(line, sizeof line, "%.4f %.4f 0 %.4f %.4f 2\n", 10 * std::cos(a), 6 * std::sin(a),
                      5 * std::cos(a), 3 * std::sin(a));
        text += line;
    }
    return text;
}

std::string vertexLine(double x, double y, double z) {
    char line[200];
    std::snprintf(line, sizeof line, "   vertex %lf %lf %lf", x, y, z);
    return line;
}

// The outline of `outline` run the other way round.
std::string reversedOutline(int n) {
    std::istringstream in(outline(n));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    std::string text;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += *it;
    return text;
}

class WeirStl : public CaseFolderTest {};

}  // namespace

TEST_F(WeirStl, OutlinesGiveAClosedOrientedSurface) {
    for (int n : {3, 7}) {
        SCOPED_TRACE(n);
        writeFile("weir.txt", outline(n));
        EXPECT_EQ(weirToStl(), 0);
        const std::vector<Facet> facets = facetsOf(readFile("weir.stl"));
        ASSERT_EQ(facets.size(), 4u * n);  // 2n wall, n per cap
        expectClosedAndOriented(facets);
    }
}

// Whichever way the outlines run, every facet of the (convex) weir faces
// away from its inside: its written normal is the unit normal of its vertices
// by the right-hand rule and points away from the centre of the body.
TEST_F(WeirStl, EveryFacetFacesOutwardWithItsNormal) {
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"counter-clockwise", outline(8)},
        {"clockwise", reversedOutline(8)},
        {"clockwise triangle", "0 0 0 0 0 1\n0 3 0 0 3 1\n3 0 0 3 0 1\n"},
        {"counter-clockwise triangle", "0 0 0 0 0 1\n3 0 0 3 0 1\n0 3 0 0 3 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile("weir.txt", c.text);
        ASSERT_EQ(weirToStl(), 0);
        const std::vector<Facet> facets = facetsOf(readFile("weir.stl"));
        ASSERT_FALSE(facets.empty());
        expectClosedAndOriented(facets);
        Vec centre{0, 0, 0};
        for (const Facet& f : facets)
            for (const std::string& v : f.vertex) {
                const Vec p = vertexOf(v);
                centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
            }
        const double count = 3.0 * facets.size();
        centre = {centre.x / count, centre.y / count, centre.z / count};
        for (std::size_t t = 0; t < facets.size(); ++t) {
            const Vec a = vertexOf(facets[t].vertex[0]), b = vertexOf(facets[t].vertex[1]), d = vertexOf(facets[t].vertex[2]);
            const Vec n{facets[t].normal[0], facets[t].normal[1], facets[t].normal[2]};
            const Vec r = cross(b - a, d - a);
            const double length = std::sqrt(dot(r, r));
            ASSERT_GT(length, 0.0) << "facet " << t;
            EXPECT_NEAR(std::sqrt(dot(n, n)), 1.0, 1e-5) << "facet " << t;
            EXPECT_GT(dot(n, r) / length, 1.0 - 1e-5) << "facet " << t << ": normal against the vertex order";
            const Vec mid{(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
            EXPECT_GT(dot(n, mid - centre), 0.0) << "facet " << t << " faces inward";
        }
    }
}

TEST_F(WeirStl, TriangleTwiceGivesWallAndCapsInOrder) {
    writeFile("weir.txt", "0 0 0 0 0 1\n3 0 0 3 0 1\n0 3 0 0 3 1\n");
    EXPECT_EQ(weirToStl(), 0);
    const std::vector<Facet> facets = facetsOf(readFile("weir.stl"));
    ASSERT_EQ(facets.size(), 12u);
    // Wall pair of the first side, then the caps fanned from the centroids (1, 1, 0) and (1, 1, 1);
    // the outline runs counter-clockwise seen from above, so each facet is
    // written with its last two vertices swapped to face outward.
    const std::string p10 = vertexLine(0, 0, 0), p11 = vertexLine(3, 0, 0), p12 = vertexLine(0, 3, 0);
    const std::string p20 = vertexLine(0, 0, 1), p21 = vertexLine(3, 0, 1), p22 = vertexLine(0, 3, 1);
    const std::string c1 = vertexLine(1, 1, 0), c2 = vertexLine(1, 1, 1);
    const std::vector<std::vector<std::string>> want = {
        {p10, p11, p20}, {p11, p21, p20}, {p11, p12, p21}, {p12, p22, p21}, {p12, p10, p22}, {p10, p20, p22},
        {p10, c1, p11},  {p11, c1, p12},  {p12, c1, p10},  {p21, c2, p20},  {p22, c2, p21},  {p20, c2, p22},
    };
    for (std::size_t t = 0; t < want.size(); ++t)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(facets[t].vertex[k], want[t][k]) << "facet " << t << " vertex " << k;
}

TEST_F(WeirStl, ReadingStopsAtTheLimitOrAnIncompleteLine) {
    const struct {
        const char* label;
        std::string text;
        std::size_t facets;
    } cases[] = {
        {"600 lines", outline(600), 4 * 499},
        {"empty", "", 0},
        {"five numbers on the fourth line", "0 0 0 0 0 1\n3 0 0 3 0 1\n0 3 0 0 3 1\n7 7 7 7 7\n9 9 9 9 9 9\n", 12},
        {"blank lines between points", "0 0 0 0 0 1\n\n3 0 0 3 0 1\n   \n0 3 0 0 3 1\n", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile("weir.txt", c.text);
        EXPECT_EQ(weirToStl(), 0);
        const std::string text = readFile("weir.stl");
        EXPECT_EQ(facetsOf(text).size(), c.facets);
        EXPECT_EQ(text.find("9.000000"), std::string::npos) << "a point after the end of the reading";
        if (c.facets == 0) {
            EXPECT_EQ(text, Head + Tail);
        }
    }
    // The 499th point closes onto the first: its wall pair ends at point 0.
    writeFile("weir.txt", outline(600));
    weirToStl();
    const std::vector<Facet> facets = facetsOf(readFile("weir.stl"));
    ASSERT_EQ(facets.size(), 4u * 499);
    const Facet& closing = facets[2 * 498];
    EXPECT_TRUE(closing.vertex[1] == facets[0].vertex[0] || closing.vertex[2] == facets[0].vertex[0]);
    expectClosedAndOriented(facets);
}

// A value typed with a decimal comma, a slash, a sign or a letter inside or
// right after its digits would bend the weir: "weir.stl" is not written, and
// the log names the line and its text. Whole numbers in any form read as
// typed, also with Windows line ends.
TEST_F(WeirStl, AValueThatIsNotWhollyANumberIsRefusedWithItsLine) {
    const struct {
        const char* content;  // '@' on line 2
        const char* lineText;
    } places[] = {
        {"0 0 0 0 0 1\n@ 0 0 3 0 1\n0 3 0 0 3 1\n", "@ 0 0 3 0 1"},
        {"0 0 0 0 0 1\n3 0 0 3 0 @", "3 0 0 3 0 @"},  // the last value of the file
    };
    std::vector<NotWhollyANumber> typed = notWhollyNumbers();
    for (const auto& place : places) {
        for (const NotWhollyANumber& v : typed) {
            const std::string line = typedInto(place.lineText, v.typed);
            SCOPED_TRACE(line);
            std::remove("weir.stl");
            writeFile("ravavu", "");
            writeFile("weir.txt", typedInto(place.content, v.typed));
            EXPECT_EQ(weirToStl(), 1);
            EXPECT_FALSE(fileExists("weir.stl"));
            const std::string last = lastLineOf(log());
            EXPECT_EQ(last.rfind(refusalLine("weir.txt", 2, line, v), 0), 0u) << log();
            EXPECT_TRUE(contains(last, v.says)) << last;
        }
    }
    for (const WholeNumber& v : wholeNumbers()) {
        SCOPED_TRACE(v.typed);
        writeFile("weir.txt", typedInto("0 0 0 0 0 1\r\n3 0 0 3 0 @\r\n0 3 0 0 3 1\r\n", v.typed));
        EXPECT_EQ(weirToStl(), 0);
        const std::string text = readFile("weir.stl");
        EXPECT_EQ(facetsOf(text).size(), 12u);
        EXPECT_TRUE(contains(text, vertexLine(3, 0, v.value))) << text;
    }
}

TEST_F(WeirStl, MissingOrUnwritableFilesWriteNothing) {
    EXPECT_EQ(weirToStl(), 1);
    EXPECT_FALSE(fileExists("weir.stl"));

    writeFile("weir.txt", "0 0 0 0 0 1\n3 0 0 3 0 1\n0 3 0 0 3 1\n");
    std::filesystem::create_directory("weir.stl");
    StatusText.set("");
    EXPECT_EQ(weirToStl(), 1);
    EXPECT_EQ(StatusText.get(), "cannot open file 'weir.stl' ");
    EXPECT_NE(log().find("Error, cannot open file 'weir.stl'\n"), std::string::npos);
}

// Run letter Z in a run: after the grid (Y) the weir surface is written and
// the run ends normally.
TEST_F(WeirStl, RunLetterZWritesTheSurface) {
    writeFile("koosurf", minimalChannelKoosurf());
    writeFile("control", "T   Weir in a channel\nF 2 YZ\nG 1 13 8 11 1\nW 1 50 1.0 1.0\n");
    writeFile("weir.txt", outline(5));
    std::string output;
    EXPECT_EQ(runKobruRun(&output), 0) << output << log();
    EXPECT_EQ(facetsOf(readFile("weir.stl")).size(), 20u);
}

}  // namespace weir_stl_test
}  // namespace
