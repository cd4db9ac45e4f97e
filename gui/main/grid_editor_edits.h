// The grid editor's mouse edits, one poll at a time: picking and dragging a
// grid point, placing the corners of a new block, adding and deleting
// geodata points, connecting outline points of two blocks. Display-free: the
// window turns the pointer into a poll and redraws when asked.
#pragma once

#include "gui/main/grid_editor_view.h"

#include <functional>

struct EditorPoll {
    int sx = 0, sy = 0;        // pointer on the screen
    int mx = 0, my = 0;        // pointer from the frame's outer corner
    bool left = false, right = false;
};

// Applies one poll to the view and the case data; redraw is called wherever
// an edit asks for a redraw (at most once per button). The world position
// comes from the transform of the last drawing.
void applyEditorPoll(GridEditorView& v, const EditorPoll& p, const std::function<void()>& redraw);

// Most block connections the case holds.
int connectionRoom();
