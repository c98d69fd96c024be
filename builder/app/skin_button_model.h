#pragma once
// The rules of the skinned push button: which state bitmap a paint shows, where the caption,
// its shadow and its embossed form go and in which colour, the caption font's height for a
// point size, the owner-draw style a bound button gets, which bitmaps SetBitmapHandles keeps,
// and how a mouse move changes the hover look.

#include <array>
#include <cstdint>
#include <optional>

#include "builder/app/control_rect.h"

namespace slide::builder {

// Indices of the four state bitmaps.
constexpr int kButtonNormal = 0;
constexpr int kButtonPressed = 1;
constexpr int kButtonHover = 2;
constexpr int kButtonDisabled = 3;

// The state a paint shows: pressed and disabled come from the draw request, hover from the
// button's own tracking.
struct ButtonState {
    bool pressed = false;
    bool disabled = false;
    bool hover = false;
};

// Which bitmap to copy, given which of the four are held (normal must be held to draw at
// all). Disabled wins over pressed, pressed over hover; a missing one falls back to normal.
int ChooseButtonBitmap(ButtonState state, const std::array<bool, 4>& held);

// The caption's colour, chosen among the button's three caption colours, the shadow colour,
// and for an embossed disabled caption the system highlight colour (its raised edge) and the
// dark grey of the disabled text.
enum class CaptionColour { Normal, Pressed, Hover, Highlight, Shadow, Disabled };

struct CaptionStyle {
    bool shadow = false;
    int32_t shadowDx = 3;
    int32_t shadowDy = 2;
    bool embossDisabled = true;
};

struct CaptionLayout {
    ControlRect text;         // where the caption itself is drawn
    CaptionColour colour = CaptionColour::Normal;
    bool drawShadow = false;  // the shadow (or the emboss's edge) is drawn first, into shadowRect
    ControlRect shadowRect;
    CaptionColour shadowColour = CaptionColour::Shadow;
};

// `area` is the caption rectangle the button offers and `measured` the caption's measured
// rectangle. The measured one is centred in the area, one pixel above the middle (both
// halves truncated toward zero). An embossed disabled caption is drawn in the disabled grey
// over its edge in the highlight colour one pixel right and down (legible on a light face as
// on a dark one); a pressed caption stays put, without shadow.
CaptionLayout LayoutCaption(const ControlRect& area, const ControlRect& measured, ButtonState state,
                            const CaptionStyle& style);

// The logical height of a font of `points` on a screen of `dpi` dots per inch:
// -(dpi * points / 72), truncated toward zero.
int32_t FontHeightForPoints(int32_t dpi, int32_t points);

// A bound button becomes owner-drawn: the low five style bits are its type; anything but
// owner-draw (0x0B) is replaced by it (a default push button counts as a push button and
// loses its default look). The new style, or nothing when it is owner-drawn already.
std::optional<uint32_t> OwnerDrawStyle(uint32_t style);

// Which of the four handles given to SetBitmapHandles the button keeps, and what it answers.
// Without a normal bitmap none is kept. If any kept bitmap's size cannot be read, none is
// kept, the answer is false and nothing is repainted.
struct BitmapKeepPlan {
    std::array<bool, 4> keep{};
    bool result = true;
    bool repaint = true;
};
BitmapKeepPlan PlanBitmapKeep(const std::array<bool, 4>& given, const std::array<bool, 4>& sizeReadable);

// A mouse move over the button, in the state of its hover look.
enum class HoverChange {
    None,   // nothing changes
    Start,  // set hover, redraw, ask for a leave notification
    Cancel, // clear hover (and redraw if it was set)
};
// `overButton`: the window under the pointer is the button itself. A drag that comes in
// from elsewhere (left button down, hover off) never starts hover.
HoverChange HoverOnMove(bool hover, bool leftButtonDown, bool overButton);

}  // namespace slide::builder
