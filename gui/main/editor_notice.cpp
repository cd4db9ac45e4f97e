/*
 * Keeps one line of text and a flag for its colour: confirm and refuse replace both, draw only
 * reads them.
 */
#include "gui/main/editor_notice.h"

#include "core/model/log.h"
#include "gui/common/canvas.h"
#include "gui/main/kobru_frame.h"

#include <wx/app.h>

namespace {
constexpr CanvasColour NoticeBlack{0, 0, 0};
constexpr CanvasColour NoticeRed{255, 0, 0};
}  // namespace

void EditorNotice::confirm(const std::string& text) {
    // Blanks alone count as empty too, and an earlier refusal then stays red.
    if (text.find_first_not_of(' ') == std::string::npos) return;
    text_ = stampedNotice(text);
    refusal_ = false;
    logTryAppend(("Window: " + text_ + "\n").c_str());
}

void EditorNotice::refuse(const std::string& text) {
    refusal_ = true;
    if (KOBRUFrame* main = wxTheApp ? dynamic_cast<KOBRUFrame*>(wxTheApp->GetTopWindow()) : nullptr) {
        main->setNotice(text);
        // Read back from the main window so that both hold the same line; the return skips the
        // logging below.
        text_ = main->notice();
        return;
    }
    text_ = stampedNotice(text);
    logTryAppend(("Window: " + text_ + "\n").c_str());
}

void EditorNotice::draw(Canvas& canvas, double x, double y) const {
    if (text_.empty()) return;
    canvas.setTextColour(refusal_ ? NoticeRed : NoticeBlack);
    canvas.text(text_.c_str(), x, y);
}
