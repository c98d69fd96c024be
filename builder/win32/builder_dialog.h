#pragma once
// The builder's main window: the skinned 559 x 273 dialog with its buttons, slider, name edit
// and photo workspace. It owns the photo lists, imports photos (file dialog and drops), removes
// them, and runs builds on a thread of their own while it stays in use.
//
// Threads: every handler runs on the window thread. An import decodes its photos on a pool of
// worker threads (PhotoImportQueue), which only post WM_IMPORTREADY; the window thread takes
// the ready photos in order, makes their thumbnail images and adds them to the lists. While an
// import runs, Build Now and Remove are disabled (and the strip's lists locked, as during a
// build); a further import (Import Photo or a drop) is queued behind it. Closing during an
// import lets the workers finish the photos under way, serving messages meanwhile. A build runs RunBuild on the build thread
// from a copy of the photo list, the name and the play time taken when it starts; the build
// thread only stores the progress, invalidates the progress bar and posts messages, so it
// never waits for the window thread. Refusals and failures are shown by the window thread
// when the build thread has ended. Closing during a build requests the stop and waits for the
// build thread while still serving messages.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builder/app/build_pipeline.h"
#include "builder/app/builder_window_rules.h"
#include "builder/app/photo_entry.h"
#include "builder/app/photo_import_queue.h"
#include "builder/controls/play_time_slider.h"
#include "builder/controls/skin_button.h"
#include "builder/win32/gdiplus_imaging.h"
#include "builder/win32/photo_workspace.h"
#include "builder/win32/windows_build_setup.h"
#include "win32/gdi.h"
#include "win32/modal_dialog.h"

namespace slide::builder {

// What a build uses of the outside world. Empty members mean the real thing: GDI+ imaging, the
// player resource of this program and the system's screen-saver installation dialog.
struct BuilderServices {
    ImagingBackend* imaging = nullptr;
    PlayerTemplate* player = nullptr;
    SaverInstaller* installer = nullptr;
    // Makes one photo's record and thumbnail on an import worker; empty: GDI+.
    PhotoImportQueue::Decode decodeThumbnail;
    // Import workers and build workers; 0: one per core (WindowWorkerCount).
    size_t workers = 0;
};

// Posted by the build thread when RunBuild has returned.
inline constexpr UINT WM_BUILDFINISHED = WM_APP + 10;
// Posted by the build thread after each progress change: paint the bar now.
inline constexpr UINT WM_BUILDPROGRESS = WM_APP + 11;
// Posted by an import worker when a photo is ready.
inline constexpr UINT WM_IMPORTREADY = WM_APP + 12;

class BuilderDialog final : public win32::ModalDialog {
public:
    explicit BuilderDialog(BuilderServices services = {});
    ~BuilderDialog() override;

    // Runs the window from template 102 until it is closed.
    INT_PTR Run(HWND owner = nullptr);

    // The window thread's handlers of the commands, callable from there.
    void ImportPhotos();
    void ImportFiles(const std::vector<std::string>& paths);
    void RemoveSelectedPhotos();
    void StartBuild();
    void CloseBuilder();

    // A build thread has been started and has not yet been seen to end.
    bool Building() const { return building_.load(); }
    bool StopRequested() const { return stopRequested_.load(); }
    // An import has photos not yet in the strip.
    bool Importing() const { return importQueue_ != nullptr; }
    // The import's worker threads now (0 when none runs).
    size_t ImportThreads() const { return importQueue_ ? importQueue_->WorkerThreads() : 0; }
    const std::string& Notice() const { return notice_; }
    // CloseBuilder has begun: the window ends once the build or the import under way allows.
    bool Closing() const { return closing_; }
    int32_t Progress() const { return progress_.load(); }
    int32_t PlaySeconds() const { return playSeconds_; }
    size_t PhotoCount() const { return photos_.size(); }
    const std::vector<std::unique_ptr<PhotoEntry>>& Photos() const { return photos_; }
    const std::vector<std::unique_ptr<GdiplusImage>>& Images() const { return images_; }
    PhotoWorkspace& Workspace() { return workspace_; }
    PlayTimeSlider& Slider() { return slider_; }
    HWND NameEdit() const { return nameEdit_; }
    const BuildResult& LastBuild() const { return lastBuild_; }

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape do nothing; the window closes only through CloseBuilder.
    void OnOK() override {}
    void OnCancel() override {}
    bool PreTranslateMessage(MSG& message) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnQueryDragIcon(WPARAM, LPARAM);
    LRESULT OnControlColor(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM, LPARAM);
    LRESULT OnSliderPos(WPARAM, LPARAM);
    LRESULT OnHelp(WPARAM, LPARAM);
    LRESULT OnDropFiles(WPARAM, LPARAM);
    LRESULT OnBuildProgress(WPARAM, LPARAM);
    LRESULT OnBuildFinished(WPARAM, LPARAM);
    LRESULT OnImportReady(WPARAM, LPARAM);
    LRESULT OnSetCursor(WPARAM, LPARAM);

    void ConfigureButtons();
    void PaintWindow(HDC dc);
    void InvalidateLayoutRect(const LayoutRect& rect);
    // Build Now, Remove and the strip's lists follow the build and the import.
    void UpdateCommands();
    // The notice line's text for the photos in the strip, or what was built.
    void UpdateNotice();
    // The app-starting cursor while an import runs, the usual ones otherwise, at once.
    void UpdateCursor();
    void FinishImport();
    size_t WorkerCount() const;
    // Serves messages until `done` holds (checked whenever a message arrives, at least every
    // 50 ms).
    void WaitServingMessages(const std::function<bool()>& done);
    // Waits for the build thread to end while the window keeps serving messages.
    void WaitForBuildThread();
    void ReleasePhotos();
    static DWORD WINAPI BuildThreadMain(void* self);
    void RunBuildOnThread();

    BuilderServices services_;

    SkinButton buildButton_;
    SkinButton maximiseButton_;
    SkinButton titleLine_;
    SkinButton minimiseButton_;
    SkinButton importButton_;
    SkinButton closeButton_;
    SkinButton removeButton_;
    HWND nameEdit_ = nullptr;
    PhotoWorkspace workspace_;

    std::string nameText_;
    std::string notice_ = kNoticeText;
    std::string builtNotice_;  // what the last build made, until the photos or play time change
    std::unique_ptr<PhotoImportQueue> importQueue_;
    std::vector<LeftOutPhoto> notImported_;  // of the running import
    HCURSOR appStartingCursor_ = nullptr;
    BusyFlag busy_;
    int32_t bytesPerPixel_ = 3;
    int32_t playSeconds_ = 5;
    std::atomic<int32_t> progress_{0};
    // Owned; parallel to each other and to the workspace's selection flags. Each image is the
    // photo's thumbnail, no larger than its slot.
    std::vector<std::unique_ptr<PhotoEntry>> photos_;
    std::vector<std::unique_ptr<GdiplusImage>> images_;
    PlayTimeSlider slider_;
    std::unique_ptr<EventStopRequest> buildStopEvent_;
    win32::UniqueHandle buildThread_;
    HICON icon_ = nullptr;
    win32::Bitmap background_;
    win32::Brush backgroundBrush_;
    HCURSOR handCursor_ = nullptr;

    // The build thread's inputs and result: written before the thread starts and read after
    // it has ended, never both at once.
    BuildRequest pendingRequest_;
    BuildResult lastBuild_;
    std::string requestError_;
    std::atomic<bool> building_{false};
    std::atomic<bool> stopRequested_{false};
    bool closing_ = false;
};

}  // namespace slide::builder
