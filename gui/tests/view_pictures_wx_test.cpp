// What a view shows, as drawn on the window: each kind opens with its picture
// (the plan views' arrows and cells, the profiles' filled cells), a Variable
// item brings its variable into the picture, an item that cannot is greyed,
// and a view of a case without a grid, or of a section line that cuts none,
// says so instead of showing the empty extremes (1e9, -1e9) as numbers.
#include "gui/tests/wx_test_support.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "gui/common/canvas.h"
#include "gui/views/contour_vector_frame.h"
#include "gui/views/long_frame.h"
#include "gui/views/profile_frame.h"
#include "gui/views/view_kinds.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <wx/menu.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace view_pictures_wx_test {

namespace {
const ViewKind AllKinds[] = {ViewKind::Map, ViewKind::ContourMap, ViewKind::ContourVector, ViewKind::Long,
                             ViewKind::Profile};

// The picture the window draws for a command (its redraw on a recorder).
struct Picture {
    std::vector<RecordingCanvas::Primitive> all;
    int lines = 0, filledPolygons = 0;
    std::string texts;  // every text, one per line
};
Picture pictureAfter(ViewFrame* w, int id) {
    RecordingCanvas canvas;
    w->setRecorder(&canvas);
    menuCommand(w, id);
    w->setRecorder(nullptr);
    Picture p;
    p.all = canvas.primitives();
    for (const RecordingCanvas::Primitive& q : p.all) {
        p.lines += q.kind == RecordingCanvas::Kind::Line;
        p.filledPolygons +=
            q.kind == RecordingCanvas::Kind::Polygon && q.brush.mode == RecordingCanvas::Brush::Mode::Solid;
        if (q.kind == RecordingCanvas::Kind::Text) p.texts += q.text + "\n";
    }
    return p;
}

// A number of nine digits or more before the point: an empty extreme.
bool showsSentinel(const std::string& texts) { return std::regex_search(texts, std::regex("[0-9]{9,}")); }

class ViewPictureTest : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        ASSERT_TRUE(allWindowsGone());
        std::memset(Title, 0, sizeof Title);
        std::memcpy(Title + 1, "Reach", 5);
        GridInMemory = 1;
    }
    void TearDown() override {
        for (wxWindow* w : wxTopLevelWindows) w->Destroy();
        EXPECT_TRUE(pumpUntil(allWindowsGone));
        GridInMemory = 0;
        std::memset(Title, 0, sizeof Title);
        CaseFolderTest::TearDown();
    }
    // A channel of 12 x 4 columns of 3 cells, flowing along x, every field
    // varying through the cells in its own way.
    void buildChannel() {
        shape.nx1 = 12;
        shape.ny = 4;
        shape.nz = 3;
        shape.dx = 5.0;
        shape.dy = 2.5;
        shape.slope = 0.01;
        buildBoxGrid(shape);
        Pint(3, 1) = 3;
        Pint(3, 2) = 3;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0 + 0.02 * Cxcenter[c] + 0.1 * Czcenter[c];
            Cyvel[c] = 0.05 * Cycenter[c];
            Czvel[c] = 0.01 * Cxcenter[c];
            Cpres[c] = 9810 * (1 - Czcenter[c]);
            Cgamma[c] = 0.001 * (1 + Cycenter[c]);
            Ckinen[c] = 0.01 * (1 + Cxcenter[c]);
            Cepsilon[c] = 0.002 * (1 + Czcenter[c]);
        }
    }
    ViewFrame* open(ViewKind kind) {
        ViewFrame* w = openView(kind);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(pumpUntil([&] { return w->IsShownOnScreen(); }));
        }
        return w;
    }
    int cellsOnLine(ViewKind kind) const { return (kind == ViewKind::Long ? shape.nx1 : shape.ny) * shape.nz; }

    BoxGridShape shape;
};
}  // namespace

TEST_F(ViewPictureTest, EachViewOpensShowingItsPicture) {
    buildChannel();
    const int columns = shape.nx1 * shape.ny;
    for (ViewKind kind : AllKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        ViewFrame* w = open(kind);
        ASSERT_NE(w, nullptr);
        const Picture opened = pictureAfter(w, ID_VIEW_UPDATE_WINDOW);
        EXPECT_FALSE(showsSentinel(opened.texts)) << opened.texts;
        switch (kind) {
            case ViewKind::Map: {
                // Arrows and cells: three lines an arrow, four a cell.
                menuCommand(w, ID_VIEW_VECTOR_HIDE);
                const Picture outline = pictureAfter(w, ID_VIEW_GRID_HIDE);
                EXPECT_GE(opened.lines - outline.lines, 7 * columns);
                break;
            }
            case ViewKind::ContourVector: {
                EXPECT_NE(opened.texts.find("Water elevation"), std::string::npos) << opened.texts;
                const Picture contoursOnly = pictureAfter(w, ID_VIEW_VECTOR_HIDE);
                EXPECT_GE(opened.lines - contoursOnly.lines, 3 * columns);
                break;
            }
            case ViewKind::ContourMap:
                EXPECT_NE(opened.texts.find("Water elevation"), std::string::npos) << opened.texts;
                break;
            case ViewKind::Long:
            case ViewKind::Profile:
                EXPECT_GE(opened.filledPolygons, cellsOnLine(kind));
                EXPECT_NE(opened.texts.find("Pressure: max"), std::string::npos) << opened.texts;
                break;
        }
        w->Destroy();
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

// Every Variable item the case has data for changes the picture: the
// sections fill their cells with it even after the fill was switched off
// (it changed only the caption), the contour maps name it. An item without
// data is greyed and changes nothing.
TEST_F(ViewPictureTest, AVariableItemChangesThePicture) {
    buildChannel();
    const struct {
        ViewKind kind;
        int fillOff;  // the command that hides the fill (0: none)
    } kinds[] = {{ViewKind::Long, ID_SECTION_FILL},
                 {ViewKind::Profile, ID_VARIABLE_NONE},
                 {ViewKind::ContourMap, 0},
                 {ViewKind::ContourVector, 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(static_cast<int>(k.kind));
        ViewFrame* w = open(k.kind);
        ASSERT_NE(w, nullptr);
        wxMenuBar* bar = w->GetMenuBar();
        bar->UpdateMenus();
        wxMenu* variables = bar->GetMenu(bar->FindMenu("Variable"));
        ASSERT_NE(variables, nullptr);
        int enabled = 0, greyed = 0;
        std::string lastTexts = pictureAfter(w, ID_VIEW_UPDATE_WINDOW).texts;
        for (const wxMenuItem* item : variables->GetMenuItems()) {
            if (item->GetId() == ID_VARIABLE_NONE) continue;  // hides the fill, as it says
            const std::string label(item->GetItemLabelText().utf8_str());
            SCOPED_TRACE(label);
            if (!item->IsEnabled()) {
                ++greyed;
                const long before = w->redrawCount();
                menuCommand(w, item->GetId());
                EXPECT_EQ(w->redrawCount(), before) << "a greyed item acts";
                continue;
            }
            ++enabled;
            if (k.fillOff) menuCommand(w, k.fillOff);
            const Picture p = pictureAfter(w, item->GetId());
            EXPECT_FALSE(showsSentinel(p.texts)) << p.texts;
            if (k.fillOff)
                EXPECT_GE(p.filledPolygons, cellsOnLine(k.kind)) << "the variable's fill";
            else
                EXPECT_NE(p.texts, lastTexts) << "the caption names the variable";
            lastTexts = p.texts;
        }
        EXPECT_GE(enabled, 4);
        // Porosity is not computed here.
        EXPECT_GE(greyed, 1);
        EXPECT_FALSE(bar->IsEnabled(ID_VARIABLE_POROSITY));
        w->Destroy();
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

// No grid (the start-up run built none): every view says so, and draws the
// grid, fitted, once it exists. A plan grid without cells: the views of
// cells say that, the contour maps draw the blocks' levels.
TEST_F(ViewPictureTest, WithoutAGridEachViewSaysSo) {
    std::vector<ViewFrame*> windows;
    for (ViewKind kind : AllKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        ViewFrame* w = open(kind);
        ASSERT_NE(w, nullptr);
        const Picture p = pictureAfter(w, ID_VIEW_UPDATE_WINDOW);
        EXPECT_EQ(p.texts.rfind("No grid in memory", 0), 0u) << p.texts;
        EXPECT_FALSE(showsSentinel(p.texts)) << p.texts;
        EXPECT_EQ(p.texts.find("meters"), std::string::npos) << "no scale bar of nothing";
        EXPECT_FALSE(w->drawnExtent().valid);
        windows.push_back(w);
    }

    buildChannel();
    const int cells = NoCells;
    NoCells = 0;
    for (ViewFrame* w : windows) {
        const ViewKind kind = w->kindInfo().kind;
        SCOPED_TRACE(static_cast<int>(kind));
        const Picture p = pictureAfter(w, ID_VIEW_UPDATE_WINDOW);
        const bool contours = kind == ViewKind::ContourMap || kind == ViewKind::ContourVector;
        EXPECT_EQ(p.texts.rfind("The grid has no cells yet", 0) == 0, !contours) << p.texts;
    }
    NoCells = cells;
    for (ViewFrame* w : windows) {
        SCOPED_TRACE(static_cast<int>(w->kindInfo().kind));
        const Picture p = pictureAfter(w, ID_VIEW_UPDATE_WINDOW);
        EXPECT_EQ(p.texts.find("No grid"), std::string::npos) << p.texts;
        EXPECT_FALSE(showsSentinel(p.texts)) << p.texts;
        // The picture that came is fitted into the window.
        EXPECT_TRUE(w->drawnExtent().valid);
        EXPECT_TRUE(w->fitsOnResize());
        EXPECT_GT(w->MapZoom * w->drawnExtent().base * w->drawnExtent().width, w->ClientWidth / 2);
    }
}

// A section line that cuts no block (P 3 from the control file, or stepped
// off the block) or only dry columns: the window says which line and why.
TEST_F(ViewPictureTest, ASectionWithoutCellsOnItsLineSaysWhy) {
    buildChannel();
    const struct {
        const char* name;
        ViewKind kind;
        int line;
        bool dry;
        const char* says;
    } cases[] = {
        {"profile beyond the block", ViewKind::Long, 40, false, "Profile 40 lies outside block 1, whose profiles run from 2 to 5."},
        {"section before the block", ViewKind::Profile, 0, false, "Section 0 lies outside block 1, whose sections run from 2 to 13."},
        {"dry profile line", ViewKind::Long, 3, true, "No wet cell on profile 3"},
        {"dry section line", ViewKind::Profile, 3, true, "No wet cell on section 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrame* w = open(c.kind);
        ASSERT_NE(w, nullptr);
        const bool lng = c.kind == ViewKind::Long;
        const int saved = Pint(3, lng ? 2 : 1);
        Pint(3, lng ? 2 : 1) = c.line;
        // The columns the line cuts (block 1 alone is cut at P 3 + jstart - 2) hold no cell.
        const BlockRecord& b = BlockTable[1];
        std::vector<double> bottoms;
        auto onLine = [&](int i, int j) { return lng ? j == c.line + b.jstart - 2 : i == c.line; };
        if (c.dry)
            for (int i = b.istart; i <= b.iend; ++i)
                for (int j = b.jstart; j <= b.jend; ++j)
                    if (onLine(i, j)) {
                        bottoms.push_back(zval[i][j][0]);
                        zval[i][j][0] = 0;
                    }
        const Picture p = pictureAfter(w, ID_VIEW_UPDATE_WINDOW);
        EXPECT_NE(p.texts.find(c.says), std::string::npos) << p.texts;
        EXPECT_FALSE(showsSentinel(p.texts)) << p.texts;
        EXPECT_EQ(p.filledPolygons, 0);
        std::size_t k = 0;
        if (c.dry)
            for (int i = b.istart; i <= b.iend; ++i)
                for (int j = b.jstart; j <= b.jend; ++j)
                    if (onLine(i, j)) zval[i][j][0] = bottoms[k++];
        Pint(3, lng ? 2 : 1) = saved;
        w->Destroy();
        ASSERT_TRUE(pumpUntil(allWindowsGone));
    }
}

}  // namespace view_pictures_wx_test
}  // namespace
