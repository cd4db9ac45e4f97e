// The grid editor's mouse edits, one poll at a time: picking and dragging a
// grid point, placing the corners of a new block, adding and deleting
// geodata points, connecting outline points of two blocks. Display-free: the
// window turns the pointer into a poll and redraws when asked.
#pragma once

#include "gui/main/grid_editor_view.h"

#include <functional>
#include <string>

struct EditorPoll {
    int sx = 0, sy = 0;        // pointer on the screen
    int mx = 0, my = 0;        // pointer from the frame's outer corner
    bool left = false, right = false;
};

// Applies one poll to the view and the case data; redraw is called wherever
// an edit asks for a redraw (at most once per button). The world position
// comes from the transform of the last drawing. A drag that would fold a
// cell (its edges crossing, or its area at or below zero) leaves the point
// where it was and gives refuse the point and the cell, once for as long as
// the drag goes on past that place.
void applyEditorPoll(GridEditorView& v, const EditorPoll& p, const std::function<void()>& redraw,
                     const std::function<void(const std::string&)>& refuse = {});

// The refusal of moving grid point (i, j) to (x, y): a cell around it that is
// sound now would fold there; empty when the move folds none.
std::string dragFoldRefusal(int i, int j, double x, double y);

// Most block connections the case holds.
int connectionRoom();
