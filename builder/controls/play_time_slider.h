#pragma once
// The main window's play-time slider, drawn from the builder's bitmaps: a track split at the
// position and a thumb. Clicks and drags move it and post WM_SLIDERPOS to the parent; the
// rules are SliderModel's, this window only draws and carries out what the model asks.

#include <windows.h>

#include "builder/app/slider_model.h"
#include "win32/gdi.h"
#include "win32/window.h"

namespace slide::builder {

class PlayTimeSlider : public win32::Window, private SliderHost {
public:
    PlayTimeSlider() = default;
    ~PlayTimeSlider() override;

    // A visible child with control id 0 at `rect` (parent client coordinates) with the
    // builder's skin; WM_SLIDERPOS carries `notifyId` as wParam.
    bool Create(const RECT& rect, HWND parent, int notifyId);
    // Bitmap resource ids of the track left and right of the split point and of the thumb
    // while hovered and otherwise; shown from the next repaint.
    void SetSkin(int trackLeftId, int trackRightId, int thumbHoverId, int thumbNormalId);
    void SetNotifyId(int id) { notifyId_ = id; }
    // Keeps the position and the look.
    void SetRangeMax(int max) { model_.SetRangeMax(max); }
    // Stored as given and shown at once; nothing is posted.
    void SetPos(int pos);
    int GetPos() const { return model_.GetPos(); }

    const SliderModel& Model() const { return model_; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);

    void RecreateBuffer();

    // SliderHost
    void Repaint() override;
    void PostPosition(int32_t pos) override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void RequestMouseLeave() override;

    SliderModel model_;
    int trackLeftId_ = 0;
    int trackRightId_ = 0;
    int thumbHoverId_ = 0;
    int thumbNormalId_ = 0;
    int notifyId_ = 0;
    win32::OffscreenBuffer buffer_;
    win32::MouseCapture capture_;
};

}  // namespace slide::builder
