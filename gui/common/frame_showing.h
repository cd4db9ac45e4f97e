// Showing a frame with a menu bar without GTK's complaint about it.
//
// The first window of each decoration kind is shown by the toolkit only once
// the window manager has told the size of its borders. To realize it before
// that, wxWidgets gives the unshown window an allocation of 2 x 1 pixels,
// and the real showing later lays the menu bar out in it: "Gtk-CRITICAL ...
// gtk_distribute_natural_allocation: assertion 'extra_space >= 0' failed" on
// stderr, once for the main window and once for the first resizable window.
// showFrame gives a window that was never laid out its own size first.
#pragma once

class wxFrame;

void showFrame(wxFrame* frame);
