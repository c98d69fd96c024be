/*
 * Works out what a skinned button shows and how it reacts, as plain functions that keep no state
 * and draw nothing. Each takes the button's present state or style and returns a choice, a layout
 * or a plan for the caller to carry out.
 */
#include "builder/app/skin_button_model.h"

namespace slide::builder {

int ChooseButtonBitmap(ButtonState state, const std::array<bool, 4>& held) {
    if (state.disabled) return held[kButtonDisabled] ? kButtonDisabled : kButtonNormal;
    if (state.pressed) return held[kButtonPressed] ? kButtonPressed : kButtonNormal;
    if (state.hover) return held[kButtonHover] ? kButtonHover : kButtonNormal;
    return kButtonNormal;
}

CaptionLayout LayoutCaption(const ControlRect& area, const ControlRect& measured, ButtonState state,
                            const CaptionStyle& style) {
    // The offsets are added to the measured rectangle's own place; the area's left and top play no
    // part. An area of 100 x 20 and a caption of 40 x 13 give dx = 30 and dy = 3 - 1 = 2.
    const int32_t dx = (area.Width() - measured.Width()) / 2;
    const int32_t dy = (area.Height() - measured.Height()) / 2 - 1;
    CaptionLayout layout;
    layout.text = measured.Moved(dx, dy);
    if (state.disabled && style.embossDisabled) {
        layout.drawShadow = true;
        layout.shadowRect = layout.text.Moved(1, 1);
        layout.shadowColour = CaptionColour::Highlight;
        layout.colour = CaptionColour::Disabled;
    } else if (state.pressed) {
        layout.colour = CaptionColour::Pressed;
    } else {
        if (style.shadow) {
            layout.drawShadow = true;
            layout.shadowRect = layout.text.Moved(style.shadowDx, style.shadowDy);
        }
        layout.colour = state.hover ? CaptionColour::Hover : CaptionColour::Normal;
    }
    return layout;
}

int32_t FontHeightForPoints(int32_t dpi, int32_t points) {
    // At 96 dpi, 9 points give -(864 / 72) = -12. Windows reads a negative height as the character
    // height without internal leading.
    return static_cast<int32_t>(-(int64_t{dpi} * points / 72));
}

std::optional<uint32_t> OwnerDrawStyle(uint32_t style) {
    constexpr uint32_t kTypeMask = 0x1F;
    constexpr uint32_t kOwnerDraw = 0x0B;
    // Every other type, the default push button included, is replaced.
    if ((style & kTypeMask) == kOwnerDraw) return std::nullopt;
    // The bits above the type are kept: 0x50010001 becomes 0x5001000B.
    return (style & ~kTypeMask) | kOwnerDraw;
}

BitmapKeepPlan PlanBitmapKeep(const std::array<bool, 4>& given, const std::array<bool, 4>& sizeReadable) {
    BitmapKeepPlan plan;
    if (!given[kButtonNormal]) return plan;
    for (int i = 0; i < 4; ++i) {
        if (!given[i]) continue;
        // A fresh plan is returned so that bitmaps already marked in earlier rounds are dropped as
        // well.
        if (!sizeReadable[i]) return {{}, false, false};
        plan.keep[i] = true;
    }
    return plan;
}

HoverChange HoverOnMove(bool hover, bool leftButtonDown, bool overButton) {
    // This comes first so that a foreign drag gets None even off the button. With hover already
    // on, a held button does not stop the tests below.
    if (leftButtonDown && !hover) return HoverChange::None;
    if (overButton) return hover ? HoverChange::None : HoverChange::Start;
    return HoverChange::Cancel;
}

}  // namespace slide::builder
