// The grid editor's mouse edits, one poll at a time: picking and dragging a
// grid point, placing the corners of a new block, adding and deleting
// geodata points, connecting outline points of two blocks. Display-free: the
// window turns the pointer into a poll and redraws when asked.
#pragma once

#include "gui/main/grid_editor_view.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct PlanFold;

struct EditorPoll {
    int sx = 0, sy = 0;        // pointer on the screen
    int mx = 0, my = 0;        // pointer from the frame's outer corner
    bool left = false, right = false;
};

// Applies one poll to the view and the case data; redraw is called wherever
// an edit asks for a redraw (at most once per button). The world position
// comes from the transform of the last drawing. A drag or a connection
// that would fold a cell (its edges crossing, or its area at or below zero),
// or bring the point onto another corner of a cell (dragFoldRefusal), leaves
// the point where it was and gives refuse the point and the cell, once for
// as long as the drag goes on past that place.
void applyEditorPoll(GridEditorView& v, const EditorPoll& p, const std::function<void()>& redraw,
                     const std::function<void(const std::string&)>& refuse = {});

// The refusal of moving grid point (i, j) to (x, y): a cell around it that is
// sound now would fold there, or the point would lie closer to another corner
// of such a cell than a thousandth of the cell's longest edge (a drag stopped
// at its neighbour left it micrometres away, a cell with an edge of nothing);
// empty when the move is sound. column, when given, gets the cell.
std::string dragFoldRefusal(int i, int j, double x, double y, std::pair<int, int>* column = nullptr);

// The refusal of a grid point typed in the coordinate dialog that lies in
// no grid block ("the lateral line 99 lies outside the grid: ..."), naming
// the cross-sections and lateral lines the blocks hold; empty when a block
// holds (i, j).
std::string pointOutsideBlocks(int i, int j);

// What an edit that moves many points of block b at once (a generator, a
// block made from its corners, fixpoints added on a line) has folded: the
// columns folded now that were not among `before`, and the refusal that
// says how many cells and where ("<what> not applied to block 1: it would
// fold 285 of 560 cells, in grid columns i 3 to 30, j 2 to 19, the first
// (3,2) at grid point (2,1); the grid is as it was"); empty when it folded
// none.
struct EditFolds {
    std::string refusal;
    std::vector<std::pair<int, int>> columns;
};
EditFolds newFolds(const char* what, int b, const std::vector<PlanFold>& before);

// Most block connections the case holds.
int connectionRoom();
