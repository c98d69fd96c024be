#pragma once
// The builder's owner-drawn push button: one of up to four state bitmaps, a caption in a font,
// colour and optional drop shadow of its own, a hover look while the pointer is over it, and
// a cursor of its own. It is bound to a push button of a dialog template by Subclass; the
// parent reflects WM_DRAWITEM and WM_COMMAND to it (Window::ReflectToChild) and receives
// BN_CLICKED as from any push button. The rules are in skin_button_model.h.

#include <windows.h>

#include <array>

#include "win32/gdi.h"
#include "win32/window.h"

namespace slide::builder {

// The text of an embossed disabled caption: dark enough to read on the light command face.
inline constexpr COLORREF kDisabledCaptionColour = RGB(110, 110, 110);

class SkinButton : public win32::Window {
public:
    SkinButton();
    ~SkinButton() override;

    // Loads the non-zero ids as bitmap resources (0 = none) and stores them as with
    // SetBitmapHandles.
    bool SetBitmaps(int normalId, int pressedId, int hoverId, int disabledId);
    // Takes the four bitmaps (normal, pressed, hover, disabled; nullptr = none) over. Without a
    // normal bitmap none is kept; if a size cannot be read none is kept and the answer is
    // false. Bitmaps that are not kept are deleted.
    bool SetBitmapHandles(HBITMAP normal, HBITMAP pressed, HBITMAP hover, HBITMAP disabled);
    // The window takes the normal bitmap's size, where it is.
    void SizeToBitmap();
    bool SetTextColors(COLORREF normal, COLORREF pressed, COLORREF hover, bool redraw = true);
    // 0 = none: the class cursor shows.
    bool SetCursorId(int cursorId, bool redraw = true);

    virtual SkinButton& ShowText(bool show, bool redraw = true);
    virtual SkinButton& SetBold(bool bold, bool redraw = true);
    // At most 31 characters of `faceName` are kept.
    virtual SkinButton& SetFontName(const wchar_t* faceName, BYTE charSet, bool redraw = true);
    virtual SkinButton& SetUnderline(bool on, bool redraw = true);
    virtual SkinButton& SetItalic(bool on, bool redraw = true);
    virtual SkinButton& SetFontSize(int points, bool redraw = true);
    virtual SkinButton& SetLogFont(LOGFONTW logFont, bool redraw = true);
    virtual SkinButton& SetShadow(bool on, int dx, int dy, bool redraw = true);
    virtual SkinButton& SetShadowColor(COLORREF colour, bool redraw = true);
    virtual SkinButton& SetEmbossDisabled(bool on, bool redraw = true);

    virtual void DrawItem(const DRAWITEMSTRUCT& item);
    virtual void DrawBitmap(HDC dc, const RECT& item, bool pressed, bool disabled);
    // Draws `caption` centred in `rect` (which ends up where the caption went).
    virtual void DrawCaption(HDC dc, const wchar_t* caption, RECT& rect);

    bool Hover() const { return hover_; }
    const LOGFONTW& LogFont() const { return logFont_; }
    HFONT CaptionFont() const { return font_.Get(); }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSubclassing() override;
    bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct StateBitmap {
        HBITMAP handle = nullptr;
        int width = 0;
        int height = 0;
    };

    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);

    void CancelHover();
    void RebuildFont();
    void Redraw(bool redraw);
    void DeleteBitmaps();

    bool showText_ = false;
    bool hover_ = false;
    bool pressed_ = false;
    bool disabled_ = false;
    bool embossDisabled_ = true;
    HCURSOR cursor_ = nullptr;
    std::array<StateBitmap, 4> bitmaps_{};
    // Until the owner sets them: the dark grey the builder's window uses for text.
    std::array<COLORREF, 3> textColor_{RGB(50, 50, 50), RGB(50, 50, 50), RGB(50, 50, 50)};
    LOGFONTW logFont_{};
    win32::Font font_;
    bool shadow_ = false;
    COLORREF shadowColor_ = RGB(0, 0, 0);
    int shadowDx_ = 3;
    int shadowDy_ = 2;
};

}  // namespace slide::builder
