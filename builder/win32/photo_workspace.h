#pragma once
// The builder's thumbnail strip: a child window that shows the main window's photos in one
// scrolling row, selects them (click, Ctrl, Shift, rubber band, Ctrl+A), reorders them by
// dragging and deletes the selected ones with the Delete key. The rules are WorkspaceModel's;
// this window forwards its messages, applies the model's moves and removals to the photo and
// image lists, and draws what the model lists through an off-screen buffer.
//
// The photos and images belong to the main window, which hands both lists over once after
// Create. The workspace keeps the third parallel list, `selection`; the import appends 0 to it
// for each new photo and the main window's Remove erases from it.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "builder/app/photo_entry.h"
#include "builder/app/workspace_model.h"
#include "builder/controls/skin_scroll_bar.h"
#include "builder/win32/gdiplus_imaging.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace slide::builder {

class PhotoWorkspace : public win32::Window {
    // Declared first: `selection` below refers into it.
    WorkspaceModel model_;

public:
    using PhotoList = std::vector<std::unique_ptr<PhotoEntry>>;
    using ImageList = std::vector<std::unique_ptr<GdiplusImage>>;

    PhotoWorkspace();
    ~PhotoWorkspace() override;

    // A visible child with control id 0 at `rect` (parent client coordinates), with its scroll
    // bar along the bottom.
    bool Create(const RECT& rect, HWND parent);
    // The main window's lists; each images[i] is drawn into the thumbnail rectangle that the
    // full size in photos[i] gives (a null image draws nothing).
    void AttachLists(ImageList& images, PhotoList& photos);
    // Recomputes scrolling and redraws the strip.
    void Refresh();
    // Deletes the selected photos from all three lists, then keeps the scroll position within
    // the new range. Does nothing while a build runs.
    void RemoveSelected();
    // While a build runs the lists stay as they are: Delete and a drag's release change no
    // list (the selection still follows clicks).
    void SetBuilding(bool building) { model_.SetListsLocked(building); }

    // Key-down handling before dispatch: Delete removes the selected photos, Ctrl+A selects
    // all (both let the message go on); the arrow keys take the focus and are consumed.
    bool PreTranslateMessage(MSG& message) override;

    const WorkspaceModel& Model() const { return model_; }
    SkinScrollBar& ScrollBar() { return scrollBar_; }

    // One flag per photo, 1 = selected.
    std::vector<uint32_t>& selection;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The model's view of the skinned scroll bar.
    class BarPort final : public WorkspaceScrollBar {
    public:
        explicit BarPort(SkinScrollBar& bar) : bar_(bar) {}
        void SetRange(int32_t range) override { bar_.SetRange(range); }
        int32_t GetRange() const override;
        void SetPos(int32_t pos) override { bar_.SetPos(pos); }
        int32_t GetPos() const override { return bar_.GetPos(); }
        void Show(bool shown) override;
        bool IsShown() const override;

    private:
        SkinScrollBar& bar_;
    };

    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    LRESULT OnSkinScroll(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    // Runs the edge scroll's timer while a drag holds the pointer in an edge band.
    void UpdateEdgeScroll(int32_t x, int32_t y);
    void StopEdgeScroll();

    void Apply(const PointerResult& result);
    void DrawFrame(const WorkspaceFrame& frame);
    // Leaves the visible scroll bar out of copies to the window's device context.
    void ExcludeScrollBar(HDC dc) const;
    bool ScrollBarShown() const;

    SkinScrollBar scrollBar_;
    BarPort barPort_{scrollBar_};
    win32::OffscreenBuffer buffer_;
    win32::MouseCapture capture_;
    ImageList* images_ = nullptr;
    PhotoList* photos_ = nullptr;
    bool edgeScrolling_ = false;
    int32_t edgeX_ = 0;  // the pointer of the drag, for the timer's steps
    int32_t edgeY_ = 0;
};

}  // namespace slide::builder
