// Drag and drop onto the frame's window: CDropTarget is the object the system calls while
// something is dragged over the window; CDragContainer describes the dragged data (one text,
// or a number of files) to the views.
#pragma once

#include <memory>

#include "gui/records.h"
#include "platform/window.h"

namespace gui {

class CFrame;

// [main thread] throughout. The reference-counted description of one drag; the drop target
// holds the current drag's first reference.
class CDragContainer : public CReferenceCounter {
  public:
    // Counts the items data offers: one text (even when files are offered too), else the
    // files of a file list, else none. data is not owned and no reference is taken.
    explicit CDragContainer(platform::DataObject data);
    ~CDragContainer() override;

    std::int32_t getCount() const { return itemCount; }
    platform::DataObject getPlatformDrag() const { return dataObject; }

  protected:
    platform::DataObject dataObject;
    std::int32_t itemCount = 0;
    std::int32_t iterationIndex = 0;
    std::unique_ptr<char[]> itemBuffer; // the last item read, should a view read items
};

// [main thread] throughout. Created by the frame with no references; the system's references
// keep it alive while registered, and its last Release destroys it. Every call answers "ok";
// a drag over the frame is offered as a copy, and a drop reports a copy only when a view took it.
// The frame cuts it loose when it revokes it or goes: a drag loop may still hold it then, and
// a target without a frame refuses every drag and forwards nothing.
class CDropTarget : public platform::DropTargetInterface {
  public:
    explicit CDropTarget(CFrame* frame);

    std::int32_t PLATFORM_SYSTEM_CALL QueryInterface(const platform::Guid& iid,
                                                     void** out) override;
    std::uint32_t PLATFORM_SYSTEM_CALL AddRef() override;
    std::uint32_t PLATFORM_SYSTEM_CALL Release() override;
    std::int32_t PLATFORM_SYSTEM_CALL DragEnter(platform::DataObject data, std::uint32_t keyState,
                                                platform::PointL point,
                                                std::uint32_t* effect) override;
    std::int32_t PLATFORM_SYSTEM_CALL DragOver(std::uint32_t keyState, platform::PointL point,
                                               std::uint32_t* effect) override;
    std::int32_t PLATFORM_SYSTEM_CALL DragLeave() override;
    std::int32_t PLATFORM_SYSTEM_CALL Drop(platform::DataObject data, std::uint32_t keyState,
                                           platform::PointL point, std::uint32_t* effect) override;
    virtual ~CDropTarget();

    // The frame no longer takes drags through this target: the frame is forgotten, and a drag
    // the target entered is let go of.
    void cutLoose();

    // The drag in progress over any frame of this library, or null.
    static CDragContainer* currentDrag();

  private:
    enum class Forward { enter, move, leave, drop };
    // True when the operation was a drop that a view took.
    bool forward(Forward operation);
    // Ends the current drag if this target entered it.
    void endOwnDrag();

    std::int32_t referenceCount = 0;
    CFrame* frame;
    CDragContainer* entered = nullptr; // the drag this target made current; compared only
};

} // namespace gui
