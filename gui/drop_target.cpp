// CDropTarget and CDragContainer: reference counting and interface queries as the system
// expects, and each drag call forwarded to the frame at the cursor's frame position.
#include "gui/drop_target.h"

#include <utility>

#include "gui/draw_context.h"
#include "gui/frame.h"

namespace gui {

namespace {
// One drag is tracked at a time, across all frames.
CDragContainer* dragPayload = nullptr;
} // namespace

CDragContainer::CDragContainer(platform::DataObject data) : dataObject(data) {
    if (platform::dataOffersText(data))
        itemCount = 1;
    else
        itemCount = platform::dataFileCount(data);
}

CDragContainer::~CDragContainer() = default;

CDropTarget::CDropTarget(CFrame* frame) : frame(frame) {}

CDropTarget::~CDropTarget() = default;

void CDropTarget::cutLoose() {
    frame = nullptr;
    endOwnDrag();
}

void CDropTarget::endOwnDrag() {
    if (entered && dragPayload == entered) std::exchange(dragPayload, nullptr)->dropReference();
    entered = nullptr;
}

CDragContainer* CDropTarget::currentDrag() {
    return dragPayload;
}

std::int32_t CDropTarget::QueryInterface(const platform::Guid& iid, void** out) {
    if (platform::sameGuid(iid, platform::kDropTargetInterfaceId) ||
        platform::sameGuid(iid, platform::kUnknownInterfaceId)) {
        *out = this;
        AddRef();
        return platform::kResultOk;
    }
    *out = nullptr;
    return platform::kResultNoInterface;
}

std::uint32_t CDropTarget::AddRef() {
    return static_cast<std::uint32_t>(++referenceCount);
}

std::uint32_t CDropTarget::Release() {
    if (--referenceCount > 0) return static_cast<std::uint32_t>(referenceCount);
    delete this;
    return 0;
}

bool CDropTarget::forward(Forward operation) {
    CDrawContext* context = frame->createDrawContext();
    // The system's screen point is not used: the frame reads the cursor itself.
    CPos where{0, 0};
    frame->getMousePosition(context, where);
    bool taken = false;
    switch (operation) {
    case Forward::enter:
        frame->onDragEnter(context, dragPayload, where);
        break;
    case Forward::move:
        frame->onDragMove(context, dragPayload, where);
        break;
    case Forward::leave:
        frame->onDragLeave(context, dragPayload, where);
        break;
    case Forward::drop:
        taken = frame->onDrop(context, dragPayload, where);
        break;
    }
    context->dropReference();
    return taken;
}

std::int32_t CDropTarget::DragEnter(platform::DataObject data, std::uint32_t, platform::PointL,
                                    std::uint32_t* effect) {
    if (!data || !frame) {
        if (effect) *effect = platform::kDropEffectNone;
        return platform::kResultOk;
    }
    // A drag that never left or dropped gives way to the new one.
    if (dragPayload) std::exchange(dragPayload, nullptr)->dropReference();
    dragPayload = new CDragContainer(data);
    entered = dragPayload;
    forward(Forward::enter);
    if (effect) *effect = platform::kDropEffectCopy;
    return platform::kResultOk;
}

std::int32_t CDropTarget::DragOver(std::uint32_t, platform::PointL, std::uint32_t* effect) {
    if (!frame) {
        if (effect) *effect = platform::kDropEffectNone;
        return platform::kResultOk;
    }
    if (!dragPayload) return platform::kResultOk;
    forward(Forward::move);
    if (effect) *effect = platform::kDropEffectCopy;
    return platform::kResultOk;
}

std::int32_t CDropTarget::DragLeave() {
    if (!dragPayload || !frame) return platform::kResultOk;
    forward(Forward::leave);
    std::exchange(dragPayload, nullptr)->dropReference();
    entered = nullptr;
    return platform::kResultOk;
}

std::int32_t CDropTarget::Drop(platform::DataObject, std::uint32_t, platform::PointL,
                               std::uint32_t* effect) {
    if (!frame) {
        if (effect) *effect = platform::kDropEffectNone;
        return platform::kResultOk;
    }
    if (!dragPayload) return platform::kResultOk;
    // A copy only when a view took the drop: the source must never take it for done otherwise.
    const bool taken = forward(Forward::drop);
    if (effect) *effect = taken ? platform::kDropEffectCopy : platform::kDropEffectNone;
    std::exchange(dragPayload, nullptr)->dropReference();
    entered = nullptr;
    return platform::kResultOk;
}

} // namespace gui
