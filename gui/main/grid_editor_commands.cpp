// The grid editor's commands beyond the view: block choice, mouse modes,
// fixpoints and connections, the generators and imports (each an editor job
// with the block captured at the command), reading and writing files, and
// the idle poll of the pointer.
#include "gui/main/grid_editor_frame.h"

#include "core/grid/bed_interpolation.h"
#include "core/grid/geodata.h"
#include "core/grid/grid_editor_ops.h"
#include "core/grid/koosurf.h"
#include "core/grid/plan_folds.h"
#include "core/grid/unstructure.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/run/computation_guard.h"
#include "gui/common/window_geometry.h"
#include "gui/main/command_status.h"
#include "gui/main/editor_job.h"
#include "gui/main/fatal_catch.h"
#include "gui/main/editor_state.h"
#include "gui/main/empty_grid_advice.h"
#include "gui/main/grid_editor_edits.h"
#include "gui/main/grid_editor_files.h"
#include "gui/main/grid_editor_state.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>

#include <algorithm>
#include <cstdio>

namespace {
// The first block that holds grid point (i, j); 0 when none does.
int blockHolding(int i, int j) {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!editorBlockReadable(b)) continue;
        const BlockRecord& r = BlockTable[b];
        if (i >= r.istart - 1 && i <= r.iend && j >= r.jstart - 1 && j <= r.jend) return b;
    }
    return 0;
}

// "Grid editor: <what> block <b>" when the operation set no text of its own.
void confirmBlockOperation(const char* what, int block) {
    char text[96];
    if (block > 0)
        std::snprintf(text, sizeof text, "Grid editor: %s block %d ", what, block);
    else
        std::snprintf(text, sizeof text, "Grid editor: %s block 1 ", what);
    confirmDone(text);
}

// What a koosurf import added (or that it added nothing).
void confirmBlocksAdded(int before, const char* file) {
    char text[128];
    if (NoBlocks > before)
        std::snprintf(text, sizeof text, "Grid editor: block %d read from %s, %d blocks ", NoBlocks, file, NoBlocks);
    else
        std::snprintf(text, sizeof text, "Grid editor: no block read from %s, see the log 'ravavu' ", file);
    confirmDone(text);
}

void redrawMainPanel() {
    if (!wxTheApp) return;
    if (KOBRUFrame* main = dynamic_cast<KOBRUFrame*>(wxTheApp->GetTopWindow())) main->DrawStatus();
}

// The fixpoint commands move the remembered position out of every window.
void forgetMousePosition() {
    MouseX = 1e20;
    MouseY = -1e20;
}

// The top level of every grid point of block b becomes level.
void setTopLevel(int b, double level) {
    if (!editorBlockReadable(b) || !zval || nk < 1) return;
    const BlockRecord& r = BlockTable[b];
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = level;
}

// An edit that moves many points of block b at once (a generator), in a job:
// what it folds that was sound before is taken back whole, and the job is
// refused with how many cells and where; else it is confirmed as done.
template <class Edit>
void editWithoutFolds(const char* what, const char* done, int b, Edit edit) {
    const int block = b > 0 ? b : 1;
    const BlockPointsKept kept(block);
    const std::vector<PlanFold> before = blockPlanFolds(block);
    edit();
    const EditFolds folds = newFolds(what, block, before);
    if (!folds.refusal.empty()) {
        kept.restore();
        refuseEditorJob(folds.refusal, folds.columns);
        return;
    }
    confirmBlockOperation(done, b);
}

// The run overwrites the status line at once; the editor's notice (and the
// main window's) stays.
void refuseWhileComputing(GridEditorFrame& editor) {
    StatusText.set("Another computation is running ");
    editor.refuse("Grid editor: refused, another computation is running");
}

// A file command of the editor: the file it wrote, or why not, in the panel.
template <class Write>
void writeAndConfirm(Write write) {
    clearStatusForCommand();
    const FileWatch files;
    write();
    confirmFilesWritten(files);
    redrawMainPanel();
    if (GridEditorWindow) GridEditorWindow->confirm(statusNow());
}
}  // namespace

void GridEditorFrame::OnIdle(wxIdleEvent&) { pollMouse(); }

// A poll counts only while the pointer is over the editor's client area and
// the editor is the window under it: a click in a menu, an input frame or
// another window is not an edit. Before the first drawing there is no
// transform to use.
void GridEditorFrame::pollMouse() {
    if (redrawCount() == 0) return;
    MouseSource& mouse = mouseSource();
    if (!mouse.overClientArea(*this)) return;
    const MouseSample sample = mouse.pointer();
    const wxPoint inFrame = mouse.inPicture(*this);
    HoverPollValid = true;
    HoverPollX = inFrame.x;
    HoverPollY = inFrame.y;
    EditorPoll p;
    p.sx = sample.screen.x;
    p.sy = sample.screen.y;
    p.mx = inFrame.x;
    p.my = inFrame.y;
    p.left = sample.left;
    p.right = sample.right;
    if (!p.left && !p.right) return;
    applyEditorPoll(*this, p, [this] { DrawGridEditor(); }, [this](const std::string& why) { refuse(why); });
}

void GridEditorFrame::OnWriteFixpoints(wxCommandEvent&) { writeAndConfirm(writeFixpointFile); }

void GridEditorFrame::OnAllBlocks(wxCommandEvent&) {
    ViewBlockID = 0;
    DrawGridEditor();
}

void GridEditorFrame::OnBlockChoice(wxCommandEvent& event) {
    const int n = event.GetId() - GE_BLOCK_1 + 1;
    ViewBlockID = n == 1 ? 1 : std::min(NoBlocks, n);
    DrawGridEditor();
}

void GridEditorFrame::OnStopGeodata(wxCommandEvent&) {
    AddGeodataMode = 0;
    DrawGridEditor();
}

// The reader allocates new arrays and runs here, but never beside a
// computation that may be using the old ones.
void GridEditorFrame::OnReadGeodata(wxCommandEvent&) {
    if (!tryBeginComputation()) {
        refuseWhileComputing(*this);
        return;
    }
    const std::string before = statusNow();
    const bool read = runCatchingFatal([] { readGeodata(); });
    endComputation();
    if (!read) redrawMainPanel();
    ShowGeodata = 1;
    const std::string after = statusNow();
    confirm(after != before ? after : std::string());
}

void GridEditorFrame::OnWriteGeodata(wxCommandEvent&) {
    writeAndConfirm([] {
        if (NoGeoPoints == 0)
            StatusText.set("No geodata points in memory: geodata.new is not written ");
        else
            writeGeodataNew();
    });
}

void GridEditorFrame::OnCorner(wxCommandEvent& event) {
    CornerMode = event.GetId() - GE_CORNER_1 + 1;
    DrawGridEditor();
}

void GridEditorFrame::OnDeleteBlock(wxCommandEvent&) {
    if (NoBlocks <= 0) return;
    --NoBlocks;
    ViewBlockID = std::min(ViewBlockID, NoBlocks);
    char text[64];
    std::snprintf(text, sizeof text, "Grid editor: block %d deleted, %d blocks left ", NoBlocks + 1, NoBlocks);
    StatusText.set(text);
    redrawMainPanel();
    confirm(text);
}

// The continuations reach the editor through its pointer: it may have been
// closed while the job ran.
static void showAllBlocks() {
    if (GridEditorWindow) GridEditorWindow->ViewBlockID = 0;
}

void GridEditorFrame::OnBlockFromKoosurf(wxCommandEvent&) {
    startEditorJob(
        [] {
            const int before = NoBlocks;
            addBlockFromKoosurf();
            confirmBlocksAdded(before, "koosurf");
        },
        showAllBlocks);
}

void GridEditorFrame::OnAddNestedFromKoosurf(wxCommandEvent&) {
    startEditorJob(
        [] {
            const int before = NoBlocks;
            addNestedFromKoosurf();
            confirmBlocksAdded(before, "koosurf.nes");
        },
        showAllBlocks);
}

void GridEditorFrame::OnFixpointsAll(wxCommandEvent&) {
    forgetMousePosition();
    FixpointMode = FixpointMode == 3 ? 0 : 3;
    DrawGridEditor();
}

void GridEditorFrame::OnFixpointsSides(wxCommandEvent&) {
    forgetMousePosition();
    FixpointMode = FixpointMode == 1 ? 0 : 1;
    DrawGridEditor();
}

void GridEditorFrame::OnDeleteLastFixpoint(wxCommandEvent&) {
    forgetMousePosition();
    if (W6Count > 0) --W6Count;
    DrawGridEditor();
}

void GridEditorFrame::OnDeleteFixpointWithMouse(wxCommandEvent&) {
    FixpointMode = 2;
    DrawGridEditor();
}

// The points between the last two fixpoints move onto the line between
// them: refused whole (points and fixpoints as they were) where that folds
// a cell.
void GridEditorFrame::OnAddFixpointsOnLine(wxCommandEvent&) {
    startEditorJob([] {
        const int before = W6Count;
        const int block = before >= 1 ? blockHolding(FixpointI[before], FixpointJ[before]) : 0;
        const BlockPointsKept kept(block);
        const std::vector<PlanFold> folded = blockPlanFolds(block);
        addFixpointsOnLine();
        if (block > 0) {
            const EditFolds folds = newFolds("Add Fixpoints on line", block, folded);
            if (!folds.refusal.empty()) {
                kept.restore();
                W6Count = before;
                refuseEditorJob(folds.refusal, folds.columns);
                return;
            }
        }
        char text[128];
        if (W6Count > before)
            std::snprintf(text, sizeof text, "Grid editor: %d fixpoints added on the line ", W6Count - before);
        else
            std::snprintf(text, sizeof text,
                          "Grid editor: no fixpoint added (the last two fixpoints are not on one grid line) ");
        confirmDone(text);
    });
}

void GridEditorFrame::OnConnectMode(wxCommandEvent&) {
    ConnectMode = ConnectMode == 1 ? 0 : 1;
    DrawGridEditor();
}

// The moved point stays where the connection put it.
void GridEditorFrame::OnDeleteLastConnection(wxCommandEvent&) {
    if (NoBlockConnections > 0) --NoBlockConnections;
    DrawGridEditor();
}

void GridEditorFrame::OnGenerateSides(wxCommandEvent&) {
    const int viewed = ViewBlockID;
    startEditorJob([viewed] {
        BlockID = viewed;
        editWithoutFolds("Sides", "sides generated on", viewed, gridSides);
    });
}

// Smooths the block the generators worked on last, then takes the viewed one.
void GridEditorFrame::OnGenerateElliptic(wxCommandEvent&) {
    const int viewed = ViewBlockID;
    startEditorJob([viewed] {
        const int smoothed = BlockID;
        editWithoutFolds("Elliptic", "elliptic smoothing of", smoothed, gridElliptic);
        BlockID = viewed;
    });
}

void GridEditorFrame::OnTransfiniteI(wxCommandEvent&) {
    const int viewed = ViewBlockID;
    startEditorJob([viewed] {
        BlockID = viewed;
        editWithoutFolds("Transfinite I", "transfinite I generated on", viewed, gridTransfiniteI);
    });
}

void GridEditorFrame::OnTransfiniteJ(wxCommandEvent&) {
    const int viewed = ViewBlockID;
    startEditorJob([viewed] {
        BlockID = viewed;
        editWithoutFolds("Transfinite J", "transfinite J generated on", viewed, gridTransfiniteJ);
    });
}

// Marks the viewed block (record 0 with all blocks viewed, so then only the
// blocks marked before are interpolated).
void GridEditorFrame::OnBedInterpolation(wxCommandEvent&) {
    const int viewed = ViewBlockID;
    startEditorJob([viewed] {
        BlockID = viewed;
        if (viewed >= 0 && viewed <= MaxBlocks) BlockTable[viewed].interpolate = 1;
        interpolateBed();
    });
}

// A pending new water level goes to the viewed block, or to every block when
// all are viewed, before the three-dimensional grid is built.
void GridEditorFrame::OnGenerate3DGrid(wxCommandEvent&) {
    const int viewed = ViewBlockID;
    const bool pending = NewLevelPending == 1;
    const double level = NewWaterLevel;
    if (!startEditorJob([viewed, pending, level] {
            BlockID = viewed;
            if (pending) {
                Wreal(1, 3) = level;
                if (viewed == 0)
                    for (int b = 1; b <= NoBlocks; ++b) setTopLevel(b, level);
                else
                    setTopLevel(viewed, level);
            }
            generateGrid();
            // Said whatever the generator's last progress text was; a grid
            // without cells says why and what to do.
            char text[128];
            if (NoCells > 0) {
                std::snprintf(text, sizeof text, "Grid editor: 3D grid of %d cells, %d faces, %d points ", NoCells,
                              NoSurfaces, NoPoints);
                StatusText.set(text);
            } else {
                StatusText.set(("Grid editor: the 3D grid has no cells: " + emptyGridAdvice() + " ").c_str());
            }
        }))
        return;
    NewLevelPending = 0;
}
