// The builder's artwork as the program gets it from its resources: every bitmap loads with the
// size its control draws it at, the hand cursor and the icon load with their sizes and hot
// spot, and the pieces that are drawn over one another agree on the colours where they meet.
// Also saves a montage of the whole set for people to look at.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "builder/res/resource_ids.h"
#include "tests/win32/player/win_test_util.h"

namespace slide {
namespace {

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

struct BitmapCase {
    int id;
    const char* role;
    int width;
    int height;
};

constexpr BitmapCase kBitmaps[] = {
    {IDB_SKIN, "window skin", 559, 273},
    {IDB_CLOSE, "close", 16, 16},
    {IDB_CLOSE_PRESSED, "close pressed", 16, 16},
    {IDB_CLOSE_HOVER, "close hover", 16, 16},
    {IDB_MAXIMISE, "maximise", 16, 16},
    {IDB_MINIMISE, "minimise", 16, 16},
    {IDB_MINIMISE_PRESSED, "minimise pressed", 16, 16},
    {IDB_MINIMISE_HOVER, "minimise hover", 16, 16},
    {IDB_COMMAND, "command button", 106, 23},
    {IDB_COMMAND_HOVER, "command button hover", 106, 23},
    {IDB_SLIDER_TRACK, "slider track", 160, 11},
    {IDB_SLIDER_THUMB, "slider thumb", 13, 11},
    {IDB_SCROLL_THUMB_RIGHT, "scroll thumb right end", 10, 17},
    {IDB_SCROLL_LEFT, "scroll left arrow", 19, 17},
    {IDB_SCROLL_THUMB_LEFT, "scroll thumb left end", 12, 17},
    {IDB_SCROLL_RIGHT, "scroll right arrow", 16, 17},
    {IDB_SCROLL_TRACK, "scroll track", 35, 17},
    {IDB_SCROLL_THUMB_MIDDLE, "scroll thumb middle", 11, 17},
};

// A resource's bytes inside this program's image; empty when it is missing.
std::vector<uint8_t> ResourceBytes(int id, LPCWSTR type) {
    HRSRC info = FindResourceW(Module(), MAKEINTRESOURCEW(id), type);
    if (!info) return {};
    HGLOBAL block = LoadResource(Module(), info);
    const auto* p = static_cast<const uint8_t*>(LockResource(block));
    if (!p) return {};
    return std::vector<uint8_t>(p, p + SizeofResource(Module(), info));
}

BITMAPINFOHEADER HeaderOf(const std::vector<uint8_t>& bytes) {
    BITMAPINFOHEADER header{};
    if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

// The pixels of a 24-bit bitmap resource, read straight from its bytes (exact, no display
// conversion), as 0x00RRGGBB with y counted from the top.
class ResourcePixels {
public:
    explicit ResourcePixels(int id) : bytes_(ResourceBytes(id, MAKEINTRESOURCEW(2))) {
        const BITMAPINFOHEADER h = HeaderOf(bytes_);
        const size_t stride = (size_t(h.biWidth) * 3 + 3) / 4 * 4;
        if (h.biBitCount == 24 && h.biHeight > 0 &&
            bytes_.size() >= h.biSize + stride * size_t(h.biHeight)) {
            width_ = h.biWidth;
            height_ = h.biHeight;
            stride_ = stride;
            offset_ = h.biSize;
        }
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t At(int x, int y) const {
        const uint8_t* p = bytes_.data() + offset_ + stride_ * size_t(height_ - 1 - y) + 3 * x;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

private:
    std::vector<uint8_t> bytes_;
    int width_ = 0, height_ = 0;
    size_t stride_ = 0, offset_ = 0;
};

TEST(BuilderArt, EveryBitmapLoadsAtItsSizeAsA24BitBottomUpPicture) {
    for (const BitmapCase& c : kBitmaps) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.role);
        HBITMAP bitmap = LoadBitmapW(Module(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        DeleteObject(bitmap);

        const std::vector<uint8_t> bytes = ResourceBytes(c.id, MAKEINTRESOURCEW(2));  // RT_BITMAP
        const BITMAPINFOHEADER h = HeaderOf(bytes);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);  // positive: bottom-up
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        const size_t stride = (size_t(c.width) * 3 + 3) / 4 * 4;
        EXPECT_GE(bytes.size(), h.biSize + stride * size_t(c.height)) << "pixels cut short";

        // Not a blank plate: every piece shows something.
        const ResourcePixels pixels(c.id);
        ASSERT_EQ(pixels.Width(), c.width);
        std::set<uint32_t> colours;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) colours.insert(pixels.At(x, y));
        }
        EXPECT_GE(colours.size(), 2u);
    }
}

// Areas that must be one flat colour: the title band, which the caption buttons show through
// their uncovered columns whatever part of it their background brush takes, and the panel
// under the command buttons, whose exact place comes from dialog units.
struct FlatCase {
    const char* what;
    int id;
    RECT area;
};

constexpr FlatCase kFlat[] = {
    {"title band", IDB_SKIN, {0, 0, 559, 25}},
    {"command button panel", IDB_SKIN, {40, 204, 520, 246}},
};

TEST(BuilderArt, BandAndButtonPanelAreFlat) {
    for (const FlatCase& c : kFlat) {
        SCOPED_TRACE(c.what);
        const ResourcePixels p(c.id);
        ASSERT_GT(p.Width(), 0);
        const uint32_t first = p.At(c.area.left, c.area.top);
        int differing = 0;
        for (int y = c.area.top; y < c.area.bottom; ++y) {
            for (int x = c.area.left; x < c.area.right; ++x) differing += p.At(x, y) != first;
        }
        EXPECT_EQ(differing, 0);
    }
}

// Where one piece is drawn next to or over another, the pixels at the seam must agree:
// region (x, y, w, h) of bitmap a equals the same-sized region at (bx, by) of bitmap b.
struct SeamCase {
    const char* what;
    int a;
    int x, y, w, h;
    int b;
    int bx, by;
};

constexpr SeamCase kSeams[] = {
    // Caption buttons are drawn on the band: their corners are the band at their place.
    {"close corner", IDB_CLOSE, 0, 0, 1, 1, IDB_SKIN, 507, 6},
    {"close pressed corner", IDB_CLOSE_PRESSED, 15, 15, 1, 1, IDB_SKIN, 522, 21},
    {"close hover corner", IDB_CLOSE_HOVER, 0, 15, 1, 1, IDB_SKIN, 507, 21},
    {"close left column", IDB_CLOSE, 0, 0, 1, 16, IDB_SKIN, 507, 6},
    {"maximise edges", IDB_MAXIMISE, 0, 0, 16, 1, IDB_SKIN, 487, 6},
    {"minimise top row", IDB_MINIMISE, 0, 0, 16, 1, IDB_SKIN, 467, 6},
    {"minimise pressed corner", IDB_MINIMISE_PRESSED, 15, 0, 1, 1, IDB_SKIN, 482, 6},
    {"minimise hover corner", IDB_MINIMISE_HOVER, 0, 15, 1, 1, IDB_SKIN, 467, 21},
    // Command button corners are the panel behind them.
    {"command top left", IDB_COMMAND, 0, 0, 1, 1, IDB_SKIN, 51, 211},
    {"command bottom right", IDB_COMMAND, 105, 22, 1, 1, IDB_SKIN, 156, 233},
    {"command hover top right", IDB_COMMAND_HOVER, 105, 0, 1, 1, IDB_SKIN, 510, 211},
    {"command hover bottom left", IDB_COMMAND_HOVER, 0, 22, 1, 1, IDB_SKIN, 229, 233},
    // The slider window is opaque: the track's corners are the skin it covers.
    {"slider track top left", IDB_SLIDER_TRACK, 0, 0, 1, 1, IDB_SKIN, 140, 45},
    {"slider track bottom right", IDB_SLIDER_TRACK, 159, 10, 1, 1, IDB_SKIN, 299, 55},
    // The thumb's rectangle is filled over the track: outside its oval, in its corners, it
    // is the track as it runs between the rounded ends.
    {"slider thumb top left", IDB_SLIDER_THUMB, 0, 0, 1, 3, IDB_SLIDER_TRACK, 80, 0},
    {"slider thumb bottom left", IDB_SLIDER_THUMB, 0, 8, 1, 3, IDB_SLIDER_TRACK, 30, 8},
    {"slider thumb top right", IDB_SLIDER_THUMB, 12, 0, 1, 3, IDB_SLIDER_TRACK, 120, 0},
    {"slider thumb bottom right", IDB_SLIDER_THUMB, 12, 8, 1, 3, IDB_SLIDER_TRACK, 60, 8},
    // The thumb middle repeats as a pattern: every column equals its neighbour.
    {"scroll thumb middle tiles", IDB_SCROLL_THUMB_MIDDLE, 0, 0, 10, 17,
     IDB_SCROLL_THUMB_MIDDLE, 1, 0},
    // The thumb's ends join the middle without a step, and sit on the track.
    {"thumb left end into middle", IDB_SCROLL_THUMB_LEFT, 9, 0, 1, 17,
     IDB_SCROLL_THUMB_MIDDLE, 0, 0},
    {"middle into thumb right end", IDB_SCROLL_THUMB_RIGHT, 0, 0, 1, 17,
     IDB_SCROLL_THUMB_MIDDLE, 0, 0},
    {"thumb left end on the track", IDB_SCROLL_THUMB_LEFT, 0, 0, 1, 17, IDB_SCROLL_TRACK, 0, 0},
    {"thumb right end on the track", IDB_SCROLL_THUMB_RIGHT, 9, 0, 1, 17, IDB_SCROLL_TRACK, 0,
     0},
};

TEST(BuilderArt, PiecesAgreeWhereTheyMeet) {
    for (const SeamCase& c : kSeams) {
        SCOPED_TRACE(c.what);
        const ResourcePixels a(c.a), b(c.b);
        ASSERT_GT(a.Width(), 0);
        ASSERT_GT(b.Width(), 0);
        int differing = 0;
        for (int dy = 0; dy < c.h; ++dy) {
            for (int dx = 0; dx < c.w; ++dx) {
                differing += a.At(c.x + dx, c.y + dy) != b.At(c.bx + dx, c.by + dy);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// The pixels of a bitmap handle as 0x00RRGGBB, top row first.
std::vector<uint32_t> ReadPixels(HBITMAP bitmap, int& width, int& height) {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info)) return {};
    width = info.bmWidth;
    height = info.bmHeight;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(size_t(width) * height);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, height, pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) return {};
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

TEST(BuilderArt, HandCursorIs32PixelsWithTheFingertipAsHotSpot) {
    HCURSOR cursor = LoadCursorW(Module(), MAKEINTRESOURCEW(IDCUR_HAND));
    ASSERT_NE(cursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 0u);

    // A black-and-white cursor keeps its AND mask over its colour mask in one bitmap of twice
    // the height; a colour one has both at full size.
    int maskW = 0, maskH = 0;
    const std::vector<uint32_t> mask = ReadPixels(info.hbmMask, maskW, maskH);
    ASSERT_FALSE(mask.empty());
    EXPECT_EQ(maskW, 32);
    int colourW = 32, colourH = 32;
    std::vector<uint32_t> colour;
    if (info.hbmColor) {
        colour = ReadPixels(info.hbmColor, colourW, colourH);
        EXPECT_EQ(maskH, 32);
    } else {
        EXPECT_EQ(maskH, 64);
        colour.assign(mask.begin() + 32 * 32, mask.end());
    }
    EXPECT_EQ(colourW, 32);
    EXPECT_EQ(colourH, 32);
    ASSERT_EQ(colour.size(), 32u * 32u);

    // The hot spot is on the hand's black outline (opaque), the corners are transparent, and
    // the hand has both outline and white fill.
    auto opaque = [&](int x, int y) { return mask[size_t(y) * 32 + x] == 0; };
    EXPECT_TRUE(opaque(5, 0));
    EXPECT_EQ(colour[5], 0u);
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        EXPECT_FALSE(opaque(x, y)) << x << "," << y;
    }
    int black = 0, white = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (!opaque(x, y)) continue;
            black += colour[size_t(y) * 32 + x] == 0;
            white += colour[size_t(y) * 32 + x] == 0xFFFFFF;
        }
    }
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 20);
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
}

struct IconCase {
    int size;
    int bits;
};

constexpr IconCase kIconImages[] = {{16, 24}, {24, 24}, {32, 24}, {48, 32}};

TEST(BuilderArt, IconLoadsAtEverySizeOfItsGroup) {
    HICON standard = LoadIconW(Module(), MAKEINTRESOURCEW(IDI_BUILDER));
    EXPECT_NE(standard, nullptr);
    for (const IconCase& c : kIconImages) {
        SCOPED_TRACE(c.size);
        auto icon = static_cast<HICON>(
            LoadImageW(Module(), MAKEINTRESOURCEW(IDI_BUILDER), IMAGE_ICON, c.size, c.size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        EXPECT_TRUE(info.fIcon);
        ASSERT_NE(info.hbmColor, nullptr);
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, c.size);
        EXPECT_EQ(bm.bmHeight, c.size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

TEST(BuilderArt, IconGroupHoldsFourImagesWithTheirDepths) {
    const std::vector<uint8_t> group = ResourceBytes(IDI_BUILDER, MAKEINTRESOURCEW(14));
    ASSERT_GE(group.size(), 6u);
    WORD header[3];
    std::memcpy(header, group.data(), sizeof header);
    EXPECT_EQ(header[1], 1);  // icons, not cursors
    ASSERT_EQ(group.size(), 6u + header[2] * sizeof(GroupIconEntry));

    std::set<std::tuple<int, int, int>> found, expected;
    for (const IconCase& c : kIconImages) expected.insert({c.size, c.size, c.bits});
    for (int i = 0; i < header[2]; ++i) {
        GroupIconEntry e{};
        std::memcpy(&e, group.data() + 6 + i * sizeof e, sizeof e);
        found.insert({e.width, e.height, e.bitCount});
        // The image itself says the same: width, twice the height (colour and mask), depth.
        const BITMAPINFOHEADER h = HeaderOf(ResourceBytes(e.id, MAKEINTRESOURCEW(3)));
        SCOPED_TRACE(int(e.width));
        EXPECT_EQ(h.biWidth, e.width);
        EXPECT_EQ(h.biHeight, 2 * e.height);
        EXPECT_EQ(h.biBitCount, e.bitCount);
    }
    EXPECT_EQ(found, expected);
}

// --- montage for people -------------------------------------------------------------------

class Montage {
public:
    Montage(int width, int height) : width_(width), height_(height) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        dib_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, dib_);
        HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
        RECT all{0, 0, width, height};
        FillRect(dc_, &all, grey);
        DeleteObject(grey);
        SetBkMode(dc_, TRANSPARENT);
    }
    ~Montage() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(dib_);
    }
    HDC Dc() const { return dc_; }

    // Bitmap `id`, columns sx..sx+w and rows sy..sy+h, to (x, y) enlarged `scale` times.
    void Blit(int id, int x, int y, int scale, int sx = 0, int sy = 0, int w = -1, int h = -1) {
        HBITMAP bitmap = LoadBitmapW(Module(), MAKEINTRESOURCEW(id));
        BITMAP info{};
        GetObjectW(bitmap, sizeof info, &info);
        if (w < 0) w = info.bmWidth;
        if (h < 0) h = info.bmHeight;
        HDC source = CreateCompatibleDC(dc_);
        HGDIOBJ old = SelectObject(source, bitmap);
        StretchBlt(dc_, x, y, w * scale, h * scale, source, sx, sy, w, h, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(bitmap);
    }
    // Fills `area` with a pattern brush of bitmap `id` whose origin is at (ox, oy).
    void Pattern(int id, RECT area, int ox, int oy) {
        HBITMAP bitmap = LoadBitmapW(Module(), MAKEINTRESOURCEW(id));
        HBRUSH brush = CreatePatternBrush(bitmap);
        SetBrushOrgEx(dc_, ox, oy, nullptr);
        FillRect(dc_, &area, brush);
        SetBrushOrgEx(dc_, 0, 0, nullptr);
        DeleteObject(brush);
        DeleteObject(bitmap);
    }
    void Fill(RECT area, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc_, &area, brush);
        DeleteObject(brush);
    }
    void Frame(RECT area, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        FrameRect(dc_, &area, brush);
        DeleteObject(brush);
    }
    void Text(const char* text, RECT area, COLORREF colour, int height, int weight = FW_NORMAL,
              bool underline = false, UINT format = 0) {
        HFONT font = CreateFontA(height, 0, 0, 0, weight, FALSE, underline, FALSE,
                                 DEFAULT_CHARSET, 0, 0, 0, 0, "Microsoft Sans Serif");
        HGDIOBJ old = SelectObject(dc_, font);
        SetTextColor(dc_, colour);
        DrawTextA(dc_, text, -1, &area, format);
        SelectObject(dc_, old);
        DeleteObject(font);
    }
    FrameBuffer Capture() const {
        GdiFlush();
        return wintest::CaptureDeviceContext(dc_, 0, 0, width_, height_);
    }

private:
    int width_, height_;
    HBITMAP dib_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// The window put together roughly as the program draws it: skin, caption buttons, command
// buttons with their captions, slider, edit, photo strip with its scroll bar, progress, texts.
void DrawWindow(Montage& m, int x0, int y0) {
    m.Blit(IDB_SKIN, x0, y0, 1);
    auto at = [&](int l, int t, int r, int b) { return RECT{x0 + l, y0 + t, x0 + r, y0 + b}; };
    m.Text("Velkar ScreenSaver Builder V1.2", at(2, 1, 251, 30), RGB(95, 95, 95), -12, FW_BOLD,
           false, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    m.Text("Velkar ScreenSaver Builder V1.2", at(0, 0, 249, 29), RGB(255, 255, 255), -12,
           FW_BOLD, false, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    m.Blit(IDB_MINIMISE, x0 + 467, y0 + 6, 1);
    m.Blit(IDB_MAXIMISE, x0 + 487, y0 + 6, 1);
    m.Blit(IDB_CLOSE_HOVER, x0 + 507, y0 + 6, 1);
    m.Text("Photo Play Time 5s", at(27, 44, 180, 64), RGB(50, 50, 50), -11);
    m.Text("Screen Saver Name", at(310, 44, 450, 64), RGB(50, 50, 50), -11);
    m.Pattern(IDB_SLIDER_TRACK, at(140, 45, 300, 56), x0 + 140, y0 + 45);
    const int thumbX = int((160 - 13) * 0.5);
    m.Pattern(IDB_SLIDER_THUMB, at(140 + thumbX, 45, 140 + thumbX + 13, 56),
              x0 + 140 + thumbX, y0 + 45);
    m.Fill(at(420, 44, 530, 57), RGB(255, 255, 255));
    m.Frame(at(419, 43, 531, 58), RGB(50, 50, 50));
    m.Text("My Photos", at(422, 44, 530, 57), RGB(0, 0, 0), -11);
    m.Fill(at(28, 68, 530, 190), RGB(255, 255, 255));
    m.Frame(at(27, 67, 531, 191), RGB(50, 50, 50));
    // Scroll bar along the strip's bottom: width 502, thumb 386 wide at about a third.
    const int top = 190 - 17, w = 502, thumbW = 386, thumbLeft = 16 + 30;
    m.Blit(IDB_SCROLL_LEFT, x0 + 28, y0 + top, 1, 0, 0, 16, 17);
    HBITMAP track = LoadBitmapW(Module(), MAKEINTRESOURCEW(IDB_SCROLL_TRACK));
    HDC source = CreateCompatibleDC(m.Dc());
    HGDIOBJ old = SelectObject(source, track);
    StretchBlt(m.Dc(), x0 + 28 + 16, y0 + top, w - 32, 17, source, 0, 0, 1, 17, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(track);
    m.Blit(IDB_SCROLL_RIGHT, x0 + 28 + w - 16, y0 + top, 1);
    m.Blit(IDB_SCROLL_THUMB_LEFT, x0 + 28 + thumbLeft, y0 + top, 1, 0, 0, 10, 17);
    m.Blit(IDB_SCROLL_THUMB_RIGHT, x0 + 28 + thumbLeft + thumbW - 10, y0 + top, 1);
    m.Pattern(IDB_SCROLL_THUMB_MIDDLE,
              at(28 + thumbLeft + 10, top, 28 + thumbLeft + thumbW - 10, top + 17),
              x0 + 28 + thumbLeft + 10, y0 + top);
    m.Fill(at(28, 192, 28 + 502 * 33 / 100, 198), RGB(100, 100, 100));
    const struct { int x; int id; const char* text; } buttons[] = {
        {51, IDB_COMMAND, "Import Photo"},
        {229, IDB_COMMAND_HOVER, "Remove Photo"},
        {405, IDB_COMMAND, "Build Now"}};
    for (const auto& b : buttons) {
        m.Blit(b.id, x0 + b.x, y0 + 211, 1);
        m.Text(b.text, at(b.x, 210, b.x + 106, 233), RGB(50, 50, 50), -12, FW_NORMAL, false,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    m.Text("Photos become a screen saver of their own.", at(18, 254, 380, 270), RGB(50, 50, 50),
           14);
    m.Text("Get more software from our website", at(380, 254, 550, 270), RGB(50, 50, 50), 14,
           FW_NORMAL, true);
}

TEST(BuilderArt, SavesAMontageOfTheWholeSet) {
    constexpr int kScale = 2;
    Montage window(559, 273);
    DrawWindow(window, 0, 0);
    Montage m(1160, 1180);
    // The window as it shows, the bare skin beside it, and the window enlarged below.
    BitBlt(m.Dc(), 10, 10, 559, 273, window.Dc(), 0, 0, SRCCOPY);
    m.Blit(IDB_SKIN, 10 + 559 + 20, 10, 1);
    StretchBlt(m.Dc(), 10, 300, 559 * kScale, 273 * kScale, window.Dc(), 0, 0, 559, 273,
               SRCCOPY);
    int x = 10, y = 300 + 273 * kScale + 16, rowHeight = 0;
    for (const BitmapCase& c : kBitmaps) {
        if (c.id == IDB_SKIN) continue;
        if (x + c.width * kScale > 1150) {
            x = 10;
            y += rowHeight + 24;
            rowHeight = 0;
        }
        m.Blit(c.id, x, y, kScale);
        m.Text(std::to_string(c.id).c_str(), RECT{x, y + c.height * kScale + 2, x + 60, y + 400},
               RGB(255, 255, 255), -11);
        x += c.width * kScale + 12;
        rowHeight = std::max(rowHeight, c.height * kScale);
    }
    y += rowHeight + 30;
    HCURSOR hand = LoadCursorW(Module(), MAKEINTRESOURCEW(IDCUR_HAND));
    DrawIconEx(m.Dc(), 10, y, hand, 64, 64, 0, nullptr, DI_NORMAL);
    x = 90;
    for (const IconCase& c : kIconImages) {
        auto icon = static_cast<HICON>(
            LoadImageW(Module(), MAKEINTRESOURCEW(IDI_BUILDER), IMAGE_ICON, c.size, c.size, 0));
        DrawIconEx(m.Dc(), x, y, icon, c.size, c.size, 0, nullptr, DI_NORMAL);
        DrawIconEx(m.Dc(), x, y + 52, icon, c.size * 2, c.size * 2, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
        x += c.size * 2 + 16;
    }
    const FrameBuffer shot = m.Capture();
    ASSERT_FALSE(shot.Empty());
    const std::wstring path = wintest::SaveScreenshot(shot, L"builder_art");
    EXPECT_FALSE(path.empty());
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace slide
