// CControlListener: what a control tells the object that listens to it (an editor) when its
// value changes or it is clicked with a modifier.
#pragma once

#include <cstdint>

namespace gui {

class CDrawContext;
class CView;

// [main thread] throughout.
class CControlListener {
  public:
    virtual ~CControlListener() = default;
    // The control reports a new value.
    virtual bool valueChanged(CDrawContext* context, CView* control) = 0;
    // Answers non-zero when the click was taken.
    virtual std::int32_t modifierClicked(CDrawContext* /*context*/, CView* /*control*/,
                                         std::int32_t /*button*/) {
        return 0;
    }
};

} // namespace gui
