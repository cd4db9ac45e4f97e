// Queries over the primitives of a RecordingCanvas, for the drawing tests.
#pragma once

#include "gui/common/canvas.h"

#include <algorithm>
#include <string>
#include <vector>

namespace recorded {
using Prim = RecordingCanvas::Primitive;
using Kind = RecordingCanvas::Kind;

// End points must match exactly and in drawing order: a line from (0, 0) to (5, 0) does not match
// (5, 0) to (0, 0). The pen is not compared.
inline bool isLine(const Prim& p, int x1, int y1, int x2, int y2) {
    return p.kind == Kind::Line && p.xs == std::vector<int>{x1, x2} && p.ys == std::vector<int>{y1, y2};
}
inline bool hasLine(const std::vector<Prim>& ps, int x1, int y1, int x2, int y2) {
    return std::any_of(ps.begin(), ps.end(), [&](const Prim& p) { return isLine(p, x1, y1, x2, y2); });
}
// The first text that starts with prefix, or null.
inline const Prim* findText(const std::vector<Prim>& ps, const std::string& prefix) {
    // An empty prefix matches the first text of all; one longer than the text never matches.
    for (const Prim& p : ps)
        if (p.kind == Kind::Text && p.text.compare(0, prefix.size(), prefix) == 0) return &p;
    return nullptr;
}
// The pointers refer into ps, in drawing order, so ps must outlive them: keep a drawing in a
// variable before using its primitives in later statements.
inline std::vector<const Prim*> ofKind(const std::vector<Prim>& ps, Kind kind) {
    std::vector<const Prim*> out;
    for (const Prim& p : ps)
        if (p.kind == kind) out.push_back(&p);
    return out;
}
// Lines whose pen is flagged as default are left out, even if their colour, width and style agree.
inline std::vector<const Prim*> linesWithPen(const std::vector<Prim>& ps, CanvasColour c, int width,
                                             PenStyle style = PenStyle::Solid) {
    std::vector<const Prim*> out;
    for (const Prim& p : ps)
        if (p.kind == Kind::Line && !p.pen.isDefault && p.pen.colour == c && p.pen.width == width &&
            p.pen.style == style)
            out.push_back(&p);
    return out;
}
}  // namespace recorded
