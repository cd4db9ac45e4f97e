// The new block is checked whole before anything changes (counts, room in
// the block table, the G 1 sizes); a refusal is shown in a message box and
// logged, and the frame stays open for a correction. The block is then made
// by an editor job, so it never races a computation on the arrays.
#include "gui/main/grid_box.h"

#include "core/grid/grid_editor_ops.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "gui/common/dialogs.h"
#include "gui/common/window_log.h"
#include "gui/common/wx_text.h"
#include "gui/main/editor_job.h"
#include "gui/main/grid_editor_state.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdio>

const long gridBox::ID_BUTTON1 = wxNewId();
const long gridBox::ID_BUTTON2 = wxNewId();

wxBEGIN_EVENT_TABLE(gridBox, wxFrame)
    EVT_BUTTON(gridBox::ID_BUTTON1, gridBox::OnOK)
    EVT_BUTTON(gridBox::ID_BUTTON2, gridBox::OnCancel)
wxEND_EVENT_TABLE()

namespace {
struct NewBlock {
    int n;      // its record
    int o;      // grid lines of the blocks before it
    int C, P;   // cross-sections, points per cross-section
    double level;
};


void refuse(const char* text) {
    logWindowLine(text);
    dialogs().messageBox(wx8(text), "Give grid size (2D)", wxOK, nullptr);
}

void makeBlock(const NewBlock& nb) {
    if (NoBlocks != nb.n - 1) return;  // the table changed meanwhile
    NoBlocks = nb.n;
    Wreal(1, 3) = nb.level;
    BlockRecord& r = BlockTable[nb.n];
    r.istart = 2;
    r.iend = nb.C;
    r.jstart = nb.o + 2;
    r.jend = nb.o + nb.P;
    r.levels = nk;
    r.interpolate = 1;
    r.flagA = 1;
    r.flagB = 0;
    r.flagC = 1;
    r.height = 0.0;
    r.waterlevel = nb.level;
    r.shown = 1;
    r.kind = 0;
    r.derived = 0;
    BlockID = nb.n;
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    if (n > 0 && xg && yg && zg) {
        double xmin = 1e20, ymin = 1e20, zmin = 1e20, xmax = -1e20, ymax = -1e20;
        for (int k = 0; k < n; ++k) {
            if (xg[k] < xmin) xmin = xg[k];
            if (xg[k] > xmax) xmax = xg[k];
            if (yg[k] < ymin) ymin = yg[k];
            if (yg[k] > ymax) ymax = yg[k];
            if (zg[k] < zmin) zmin = zg[k];
        }
        const int j0 = nb.o + 1, j1 = nb.o + nb.P;
        const struct {
            int i, j;
            double x, y;
        } corners[4] = {{1, j0, xmin, ymin}, {nb.C, j0, xmax, ymin}, {nb.C, j1, xmax, ymax}, {1, j1, xmin, ymax}};
        for (const auto& c : corners) {
            Xgrid[c.i][c.j] = c.x;
            Ygrid[c.i][c.j] = c.y;
            zval[c.i][c.j][1] = zmin;
        }
        gridSides();
        gridTransfiniteI();
    }
    for (int i = 1; i <= nb.C; ++i)
        for (int j = nb.o + 1; j <= nb.o + nb.P; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = Wreal(1, 3);
}
}  // namespace

gridBox::gridBox() : InputFrame("Give grid size (2D)", "Give grid size (2D)", wxSize(307, 267)) {
    label("Give integers for initial grid size", 46, 32, "ID_STATICTEXT4", wxSize(120, 13));
    label("No. Cross-sections", 55, 72, "ID_STATICTEXT1");
    CrossSections = field(168, 72, "9", "ID_TEXTCTRL1");
    label("No. points in Cs", 55, 112, "ID_STATICTEXT2");
    Points = field(168, 112, "6", "ID_TEXTCTRL2");
    label("Waterlevel", 55, 160, "ID_STATICTEXT3");
    WaterLevel = field(168, 160, fieldNumberG(Wreal(1, 3)), "ID_TEXTCTRL3");
    button(ID_BUTTON1, "OK", 40, 208, "ID_BUTTON1");
    button(ID_BUTTON2, "Cancel", 184, 208, "ID_BUTTON2");
    keepLabelsClear(this);
}

void gridBox::OnOK(wxCommandEvent&) {
    NewBlock nb{};
    // Whole numbers for the counts and a finite number for the level, as
    // typed; a field that holds none is refused in a box, nothing is made.
    nb.level = GridWaterLevel;
    if (!readFieldInt(CrossSections, "No. Cross-sections", nb.C, this) ||
        !readFieldInt(Points, "No. points in Cs", nb.P, this) ||
        !readFieldReal(WaterLevel, "Waterlevel", nb.level, this))
        return;
    if (nb.C < 2 || nb.P < 2) {
        refuse("Error: No. Cross-sections and No. points in Cs must be at least 2");
        return;
    }
    if (NoBlocks >= MaxBlocks) {
        refuse("Error: the block table is full (99 blocks)");
        return;
    }
    nb.n = NoBlocks < 0 ? 1 : NoBlocks + 1;
    nb.o = nb.n == 1 ? 0 : BlockTable[nb.n - 1].jend + 2;
    const long long iend = nb.C, jend = static_cast<long long>(nb.o) + nb.P;
    if (iend >= ni - 1 || jend >= nj - 1 || !Xgrid || !Ygrid || !zval || nk < 1) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Error in allocation of array sizes. Increase 2D grid size on the G 1 data set to at least "
                      "%lld %lld",
                      iend + 2, jend + 2);
        refuse(text);
        return;
    }
    if (!startEditorJob([nb] { makeBlock(nb); })) return;
    NewBlockCrossSections = nb.C;
    NewBlockPoints = nb.P;
    GridWaterLevel = nb.level;
    closeFrame();
}

void gridBox::OnCancel(wxCommandEvent&) { closeFrame(); }

gridBox* openGridBox() {
    gridBox* box = new gridBox();
    box->Show(true);
    return box;
}
