#include "gui/common/frame_showing.h"

#include <wx/frame.h>

#include <algorithm>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

void showFrame(wxFrame* frame) {
#ifdef __WXGTK__
    // GTK is loaded with the toolkit; its headers are not needed for the two
    // calls. A GtkAllocation is four ints: x, y, width, height.
    struct Allocation {
        int x, y, width, height;
    };
    using Width = int (*)(void*);
    using SetAllocation = void (*)(void*, const Allocation*);
    static const Width allocatedWidth = reinterpret_cast<Width>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    static const SetAllocation setAllocation =
        reinterpret_cast<SetAllocation>(dlsym(RTLD_DEFAULT, "gtk_widget_set_allocation"));
    void* widget = frame->GetHandle();
    if (allocatedWidth && setAllocation && widget && allocatedWidth(widget) <= 1) {
        const wxSize size = frame->GetSize();
        const Allocation whole{0, 0, std::max(size.x, 1), std::max(size.y, 1)};
        setAllocation(widget, &whole);
    }
#endif
    frame->Show(true);
}
