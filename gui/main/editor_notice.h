// An editor's own notice line: the last confirmation or refusal of a command
// given in that editor, drawn in its picture. An editor may lie over the main
// window, whose status line the running computation overwrites at once; the
// notice is where the user acted, and nothing but the editor's next command
// changes it.
#pragma once

#include <string>

class Canvas;

class EditorNotice {
public:
    // What a command did, stamped with the clock time and logged as
    // "Window: ..."; an empty text is no news and leaves the notice as it is.
    void confirm(const std::string& text);
    // Why a command did nothing; drawn in red and given to the main window's
    // notice as well (logged once).
    void refuse(const std::string& text);
    const std::string& text() const { return text_; }
    // Draws the notice with its top left at (x, y); nothing when empty.
    void draw(Canvas& canvas, double x, double y) const;

private:
    std::string text_;
    bool refusal_ = false;
};
