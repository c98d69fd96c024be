#pragma once
// The private messages the builder's controls send to their parents.

#include <windows.h>

namespace slide::builder {

// Sent (synchronously) by SkinScrollBar: wParam a horizontal scroll code (SB_LINELEFT,
// SB_LINERIGHT, SB_PAGELEFT, SB_PAGERIGHT, SB_THUMBTRACK), lParam the new position for
// SB_THUMBTRACK and 0 otherwise.
constexpr UINT WM_SKINSCROLL = WM_USER + 200;
// Posted by PlayTimeSlider: wParam its notify id, lParam its position.
constexpr UINT WM_SLIDERPOS = WM_USER + 201;

}  // namespace slide::builder
