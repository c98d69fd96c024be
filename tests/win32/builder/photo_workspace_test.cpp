// The thumbnail strip on a real window under Wine: photos made with GDI+, mouse and key
// messages through the window procedure with the thread's key state set, pixels read back
// from the screen.

#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "builder/controls/control_messages.h"
#include "builder/win32/gdiplus_imaging.h"
#include "builder/win32/photo_workspace.h"
#include "tests/win32/player/win_test_util.h"

namespace slide::builder {
namespace {

namespace flat = Gdiplus::DllExports;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kMark = 0x787878;
// Distinct flat colours (0xRRGGBB), one per photo.
constexpr uint32_t kColours[] = {0xD02020, 0x20A040, 0x2040D0, 0xE0C020, 0x9030B0,
                                 0x20B0B0, 0xE07020, 0x606060, 0x80FF80, 0x402010};

// A flat-coloured 24-bit GDI+ bitmap of width x height.
std::unique_ptr<GdiplusImage> SolidImage(int width, int height, uint32_t rgb) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (flat::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat24bppRGB, nullptr, &bitmap) !=
            Gdiplus::Ok ||
        !bitmap) {
        return nullptr;
    }
    Gdiplus::GpGraphics* graphics = nullptr;
    if (flat::GdipGetImageGraphicsContext(bitmap, &graphics) == Gdiplus::Ok && graphics) {
        flat::GdipGraphicsClear(graphics, 0xFF000000u | rgb);
        flat::GdipDeleteGraphics(graphics);
    }
    return std::make_unique<GdiplusImage>(bitmap);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Ctrl and Shift as the press reads them.
void SetKeys(bool ctrl, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    for (int key : {VK_CONTROL, VK_LCONTROL}) keys[key] = ctrl ? 0x80 : 0;
    for (int key : {VK_SHIFT, VK_LSHIFT}) keys[key] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
}

bool Near(uint32_t actual, uint32_t expected, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) return false;
    }
    return true;
}

std::string Hex(uint32_t rgb) {
    char text[16];
    snprintf(text, sizeof(text), "%06X", rgb);
    return text;
}

class PhotoWorkspaceTest : public ::testing::Test {
protected:
    // One top-level host for the whole program: every destroyed top-level window costs Wine
    // seconds. The workspace sits where the main window puts it.
    static HWND Host() {
        static wintest::HostWindow* host = new wintest::HostWindow(0, 0, 559, 273, /*topmost=*/true);
        return host->Handle();
    }

    static void SetUpTestSuite() { session_ = new GdiplusSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(session_->Started());
        SetForegroundWindow(Host());
        ASSERT_TRUE(workspace.Create(RECT{28, 68, 530, 190}, Host()));
        workspace.AttachLists(images, photos);
        SetKeys(false, false);
    }

    void TearDown() override { SetKeys(false, false); }

    // A photo of full size fullWidth x fullHeight whose strip image (made once at import) is
    // imageWidth x imageHeight; no image when imageWidth is 0.
    void AddPhoto(uint32_t fullWidth, uint32_t fullHeight, int imageWidth, int imageHeight, uint32_t rgb) {
        auto entry = std::make_unique<PhotoEntry>();
        ASSERT_TRUE(MakePhotoEntry("C:\\photos\\p" + std::to_string(nextId) + ".png", *entry));
        entry->width = fullWidth;
        entry->height = fullHeight;
        std::unique_ptr<GdiplusImage> image;
        if (imageWidth > 0) {
            image = SolidImage(imageWidth, imageHeight, rgb);
            ASSERT_TRUE(image && image->Ok());
            owner[image.get()] = entry->path;
        }
        photos.push_back(std::move(entry));
        images.push_back(std::move(image));
        workspace.selection.push_back(0);
        ++nextId;
    }

    // `count` photos of 4000 x 3000 with 90 x 67 strip images in kColours order.
    void AddPhotos(size_t count) {
        for (size_t i = 0; i < count; ++i) AddPhoto(4000, 3000, 90, 67, kColours[i]);
        workspace.Refresh();
    }

    FrameBuffer Capture() {
        Pump();
        return wintest::CaptureWindow(workspace.Handle(), 502, 122);
    }

    static uint32_t At(const FrameBuffer& frame, int x, int y) { return wintest::PixelRgb(frame, x, y); }
    // Slots at the right end reach past the strip's edge.
    static bool Visible(const FrameBuffer& frame, const POINT& p) {
        return p.x >= 0 && p.y >= 0 && p.x < frame.Width() && p.y < frame.Height();
    }

    void Press(int x, int y, bool ctrl = false, bool shift = false) {
        SetKeys(ctrl, shift);
        const WPARAM keys = MK_LBUTTON | (ctrl ? MK_CONTROL : 0) | (shift ? MK_SHIFT : 0);
        SendMessageW(workspace.Handle(), WM_LBUTTONDOWN, keys, MAKELPARAM(x, y));
    }
    void MoveTo(int x, int y) { SendMessageW(workspace.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
    void ReleaseAt(int x, int y) {
        SendMessageW(workspace.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        SetKeys(false, false);
    }
    void Click(int x, int y, bool ctrl = false, bool shift = false) {
        Press(x, y, ctrl, shift);
        ReleaseAt(x, y);
    }
    // The centre of slot i as it is drawn now.
    POINT SlotCentre(size_t i) const {
        const WorkspaceRect slot = workspace.Model().SlotRect(i);
        return {(slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2};
    }
    void ClickSlot(size_t i, bool ctrl = false, bool shift = false) {
        const POINT p = SlotCentre(i);
        Click(p.x, p.y, ctrl, shift);
    }

    // A key-down as the main window's message loop delivers it: offered to the workspace
    // first, dispatched unless consumed. True when it was consumed.
    bool Key(WPARAM key) {
        MSG msg{};
        msg.hwnd = workspace.Handle();
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = 1;
        const bool consumed = workspace.PreTranslateMessage(msg);
        if (!consumed) DispatchMessageW(&msg);
        Pump();
        return consumed;
    }

    void Scroll(int code, int pos = 0) {
        SendMessageW(workspace.Handle(), WM_SKINSCROLL, static_cast<WPARAM>(code), pos);
    }
    void Wheel(int delta) {
        SendMessageW(workspace.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(100, 100));
    }

    bool BarVisible() { return IsWindowVisible(workspace.ScrollBar().Handle()) != FALSE; }

    std::vector<std::string> Order() const {
        std::vector<std::string> names;
        for (const auto& p : photos) names.push_back(p->name);
        return names;
    }
    std::vector<size_t> Selected() const {
        std::vector<size_t> out;
        for (size_t i = 0; i < workspace.selection.size(); ++i) {
            if (workspace.selection[i]) out.push_back(i);
        }
        return out;
    }
    // One element per photo in each list, and each image beside the entry it was made for.
    void ExpectInStep() {
        ASSERT_EQ(images.size(), photos.size());
        ASSERT_EQ(workspace.selection.size(), photos.size());
        for (size_t i = 0; i < photos.size(); ++i) {
            if (!images[i]) continue;
            EXPECT_EQ(owner[images[i].get()], std::string(photos[i]->path)) << "at " << i;
        }
    }

    // The thumbnail rectangle holds `rgb` (inset past the scaled edges) and white surrounds it.
    void ExpectThumbnail(const FrameBuffer& frame, const WorkspaceRect& r, uint32_t rgb) {
        const int cx = (r.left + r.right) / 2;
        const int cy = (r.top + r.bottom) / 2;
        const POINT inside[] = {{r.left + 2, r.top + 2}, {r.right - 3, r.top + 2}, {r.left + 2, r.bottom - 3},
                                {r.right - 3, r.bottom - 3}, {cx, cy}};
        for (const POINT& p : inside) {
            if (!Visible(frame, p)) continue;
            EXPECT_TRUE(Near(At(frame, p.x, p.y), rgb, 2))
                << "at " << p.x << ", " << p.y << ": " << Hex(At(frame, p.x, p.y)) << " instead of " << Hex(rgb);
        }
        const POINT outside[] = {{r.left - 2, cy}, {r.right + 1, cy}, {cx, r.top - 2}, {cx, r.bottom + 1}};
        for (const POINT& p : outside) {
            if (!Visible(frame, p)) continue;
            EXPECT_EQ(At(frame, p.x, p.y), kWhite) << "at " << p.x << ", " << p.y;
        }
    }

    // The selection frame: the slot's outline and the same moved one pixel up and left, drawn
    // over the thumbnail (of a photo of `full` size) where they meet.
    void ExpectFramed(const FrameBuffer& frame, size_t i, bool framed, PhotoSize full = {4000, 3000}) {
        const WorkspaceRect s = workspace.Model().SlotRect(i);
        const WorkspaceRect t = workspace.Model().ThumbnailRect(i, full);
        const int cx = (s.left + s.right) / 2;
        const int cy = (s.top + s.bottom) / 2;
        const POINT outline[] = {{s.left, cy},      {s.left - 1, cy}, {s.right - 1, cy}, {s.right - 2, cy},
                                 {cx, s.top},       {cx, s.top - 1},  {cx, s.bottom - 1}, {cx, s.bottom - 2}};
        for (const POINT& p : outline) {
            if (!Visible(frame, p)) continue;
            const bool onThumbnail = t.Contains(p.x, p.y);
            if (!framed && onThumbnail) continue;  // the photo itself
            EXPECT_EQ(At(frame, p.x, p.y), framed ? kMark : kWhite) << "slot " << i << " at " << p.x << ", " << p.y;
        }
        // Inside the frame, above the thumbnail, the slot stays white either way.
        EXPECT_EQ(At(frame, cx, s.top + 1), kWhite) << "slot " << i;
    }

    static GdiplusSession* session_;
    std::map<const GdiplusImage*, std::string> owner;
    PhotoWorkspace::PhotoList photos;
    PhotoWorkspace::ImageList images;
    PhotoWorkspace workspace;  // last: goes first, while the lists it refers to still exist
    int nextId = 0;
};

GdiplusSession* PhotoWorkspaceTest::session_ = nullptr;

TEST_F(PhotoWorkspaceTest, DrawsEachImageScaledIntoTheThumbnailOfItsFullSize) {
    // The strip images are small; the rectangle comes from the photo's full size.
    AddPhoto(4000, 3000, 90, 67, kColours[0]);
    AddPhoto(60, 40, 60, 40, kColours[1]);
    AddPhoto(0, 0, 0, 0, 0);  // could not be decoded: a slot without a thumbnail
    AddPhoto(3000, 4000, 30, 40, kColours[2]);
    AddPhoto(1000, 333, 45, 15, kColours[3]);
    workspace.Refresh();
    const FrameBuffer frame = Capture();
    ExpectThumbnail(frame, {5, 16, 95, 83}, kColours[0]);
    ExpectThumbnail(frame, {120, 30, 180, 70}, kColours[1]);
    ExpectThumbnail(frame, {320, 10, 380, 90}, kColours[2]);
    ExpectThumbnail(frame, {405, 35, 495, 64}, kColours[3]);
    for (int x = 200; x < 300; x += 7) {
        for (int y = 5; y < 100; y += 7) ASSERT_EQ(At(frame, x, y), kWhite) << x << ", " << y;
    }
    // Five photos fit: no scroll bar, the strip is white below the slots.
    EXPECT_FALSE(BarVisible());
    for (int x = 0; x < 502; x += 5) ASSERT_EQ(At(frame, x, 115), kWhite) << x;
    ExpectInStep();
}

TEST_F(PhotoWorkspaceTest, FramesTheSelectedPhotos) {
    AddPhotos(8);
    ASSERT_TRUE(BarVisible());
    ClickSlot(1);
    ClickSlot(3, /*ctrl=*/true);
    EXPECT_EQ(Selected(), (std::vector<size_t>{1, 3}));
    FrameBuffer frame = Capture();
    wintest::SaveScreenshot(frame, L"workspace");
    for (size_t i = 0; i < 5; ++i) ExpectFramed(frame, i, i == 1 || i == 3);
    // Slots moved 16 pixels right for the scroll bar.
    ExpectThumbnail(frame, {21, 16, 111, 83}, kColours[0]);

    ClickSlot(0, false, /*shift=*/true);  // from the anchor 3 down to 0
    EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1, 2, 3}));
    frame = Capture();
    for (size_t i = 0; i < 5; ++i) ExpectFramed(frame, i, i <= 3);

    ClickSlot(2);  // a plain click on a selected photo keeps the others
    ClickSlot(4);  // on an unselected one replaces them
    EXPECT_EQ(Selected(), std::vector<size_t>{4});
    frame = Capture();
    for (size_t i = 0; i < 5; ++i) ExpectFramed(frame, i, i == 4);
}

TEST_F(PhotoWorkspaceTest, DragShowsTheInsertionMarkerAndReordersTheLists) {
    AddPhotos(6);
    Wheel(-WHEEL_DELTA);  // position 100: photos 1 to 5 in view
    ASSERT_EQ(workspace.Model().scrollPos, 100);
    ClickSlot(1);
    ClickSlot(3, true);
    const POINT from = SlotCentre(3);
    Press(from.x, from.y);
    const WorkspaceRect target = workspace.Model().SlotRect(5);
    const int x = target.left + 10;  // left half: insert before photo 5
    MoveTo(x, 50);
    EXPECT_TRUE(workspace.Model().dragging);
    EXPECT_EQ(GetCapture(), workspace.Handle());
    FrameBuffer frame = Capture();
    // The marker: 5 pixels wide, 7 left of photo 5's thumbnail, as high as it.
    const WorkspaceRect thumb = workspace.Model().ThumbnailRect(5, {4000, 3000});
    for (int mx = thumb.left - 7; mx < thumb.left - 2; ++mx) {
        EXPECT_EQ(At(frame, mx, thumb.top), kMark) << mx;
        EXPECT_EQ(At(frame, mx, thumb.bottom - 1), kMark) << mx;
    }
    EXPECT_EQ(At(frame, thumb.left - 8, thumb.top + 5), kWhite);
    EXPECT_EQ(At(frame, thumb.left - 2, thumb.top + 5), kWhite);
    EXPECT_EQ(At(frame, thumb.left - 5, thumb.top - 1), kWhite);
    EXPECT_EQ(At(frame, thumb.left - 5, thumb.bottom), kWhite);

    ReleaseAt(x, 50);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Order(), (std::vector<std::string>{"p0", "p2", "p4", "p1", "p3", "p5"}));
    EXPECT_EQ(Selected(), (std::vector<size_t>{3, 4}));
    ExpectInStep();
    frame = Capture();
    EXPECT_EQ(At(frame, thumb.left - 5, thumb.top + 5), kWhite) << "the marker goes with the release";
    const uint32_t shown[] = {kColours[2], kColours[4], kColours[1], kColours[3], kColours[5]};
    for (size_t i = 1; i <= 5; ++i) {
        ExpectThumbnail(frame, workspace.Model().ThumbnailRect(i, {4000, 3000}), shown[i - 1]);
        ExpectFramed(frame, i, i == 3 || i == 4);
    }
}

TEST_F(PhotoWorkspaceTest, WhileBuildingADragAndDeleteLeaveTheListsAlone) {
    AddPhotos(5);
    workspace.SetBuilding(true);
    ClickSlot(0);
    const POINT from = SlotCentre(0);
    Press(from.x, from.y);
    const POINT to = SlotCentre(4);
    MoveTo(to.x, to.y);
    ReleaseAt(to.x, to.y);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(Key(VK_DELETE));
    EXPECT_EQ(Order(), (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4"}));
    EXPECT_EQ(Selected(), std::vector<size_t>{0});  // the selection still follows the clicks
    ExpectInStep();

    workspace.SetBuilding(false);
    EXPECT_FALSE(Key(VK_DELETE));
    EXPECT_EQ(Order(), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    ExpectInStep();
    ExpectThumbnail(Capture(), {5, 16, 95, 83}, kColours[1]);
}

TEST_F(PhotoWorkspaceTest, DeleteRemovesTheSelectedPhotosAndClampsTheScrollPosition) {
    AddPhotos(8);
    Scroll(SB_RIGHT);
    ASSERT_EQ(workspace.ScrollBar().GetPos(), 300);
    ClickSlot(5);
    ClickSlot(6, true);
    ClickSlot(7, true);
    EXPECT_FALSE(Key(VK_DELETE));
    EXPECT_EQ(Order(), (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4"}));
    ExpectInStep();
    EXPECT_FALSE(BarVisible());
    EXPECT_EQ(workspace.ScrollBar().GetPos(), 0);
    FrameBuffer frame = Capture();
    for (size_t i = 0; i < 5; ++i) {
        ExpectThumbnail(frame, {100 * static_cast<int>(i) + 5, 16, 100 * static_cast<int>(i) + 95, 83}, kColours[i]);
    }

    // Ctrl+A, then Delete: the strip is empty.
    SetKeys(true, false);
    EXPECT_FALSE(Key('A'));
    SetKeys(false, false);
    EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1, 2, 3, 4}));
    frame = Capture();
    for (size_t i = 0; i < 5; ++i) ExpectFramed(frame, i, true);
    EXPECT_FALSE(Key('A'));  // without Ctrl: nothing
    EXPECT_FALSE(Key(VK_DELETE));
    EXPECT_TRUE(photos.empty());
    ExpectInStep();
    frame = Capture();
    for (int x = 0; x < 502; x += 3) {
        for (int y = 0; y < 122; y += 11) ASSERT_EQ(At(frame, x, y), kWhite) << x << ", " << y;
    }
}

TEST_F(PhotoWorkspaceTest, WheelAndScrollBarCodesMoveTheStrip) {
    AddPhotos(8);
    // The first drawn slot starts at x 21; which photo is there shows the position.
    const WorkspaceRect first{21, 16, 111, 83};
    struct Step {
        const char* name;
        int code;  // -1: a wheel notch towards the user, -2: away from the user
        int pos;
        size_t photoAtFirstSlot;
    };
    const Step steps[] = {
        {"wheel towards", -1, 0, 1},      {"wheel towards", -1, 0, 2},     {"wheel towards", -1, 0, 3},
        {"wheel at the end", -1, 0, 3},   {"wheel away", -2, 0, 2},        {"line left", SB_LINELEFT, 0, 1},
        {"page right", SB_PAGERIGHT, 0, 2}, {"left end", SB_LEFT, 0, 0},   {"right end", SB_RIGHT, 0, 3},
        {"thumb track", SB_THUMBTRACK, 100, 1}, {"thumb position", SB_THUMBPOSITION, 200, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.code == -1) {
            Wheel(-WHEEL_DELTA);
        } else if (s.code == -2) {
            Wheel(WHEEL_DELTA);
        } else {
            Scroll(s.code, s.pos);
        }
        EXPECT_EQ(workspace.ScrollBar().GetPos(), 100 * static_cast<int>(s.photoAtFirstSlot));
        const FrameBuffer frame = Capture();
        ExpectThumbnail(frame, first, kColours[s.photoAtFirstSlot]);
        // The strip's copy leaves the visible bar alone: its artwork shows below the slots.
        int barPixels = 0;
        for (int x = 0; x < 502; ++x) barPixels += At(frame, x, 113) != kWhite;
        EXPECT_GT(barPixels, 400);
    }

    // A press on the bar's right arrow goes through the bar to the strip.
    HWND bar = workspace.ScrollBar().Handle();
    RECT barRect{};
    GetClientRect(bar, &barRect);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barRect.right - 8, 8));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(barRect.right - 8, 8));
    EXPECT_EQ(workspace.ScrollBar().GetPos(), 300);
    ExpectThumbnail(Capture(), first, kColours[3]);
    EXPECT_EQ(workspace.Model().scrollPos, 300);
}

// Pumps this thread's messages (the strip's timer among them) until `done` holds, at most
// `ms` milliseconds.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Pump();
    }
    return true;
}

TEST_F(PhotoWorkspaceTest, TheSecondOfTwoQuickClicksIsAClickToo) {
    AddPhotos(3);
    const POINT p = SlotCentre(1);
    // Ctrl-clicked twice quickly: the system delivers the second press as a double-click.
    Press(p.x, p.y, true);
    ReleaseAt(p.x, p.y);
    EXPECT_EQ(Selected(), std::vector<size_t>{1});
    SetKeys(true, false);
    SendMessageW(workspace.Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, MAKELPARAM(p.x, p.y));
    ReleaseAt(p.x, p.y);
    EXPECT_EQ(Selected(), std::vector<size_t>{}) << "the second Ctrl-click did not toggle the photo";
}

TEST_F(PhotoWorkspaceTest, ADragHeldNearAnEdgeScrollsTheStripByItself) {
    AddPhotos(8);  // range 300
    const POINT from = SlotCentre(0);
    Press(from.x, from.y);
    MoveTo(from.x + 40, from.y);
    ASSERT_TRUE(workspace.Model().dragging);
    // Held within 16 pixels of the right edge, without another move: the strip runs to its end.
    MoveTo(495, 50);
    EXPECT_TRUE(PumpUntil([&] { return workspace.ScrollBar().GetPos() == 300; }))
        << "stopped at " << workspace.ScrollBar().GetPos();
    EXPECT_EQ(workspace.Model().scrollPos, 300);
    // Drawn at the new position: photo 7 in the last slot, under the pointer.
    ExpectThumbnail(Capture(), workspace.Model().ThumbnailRect(7, {4000, 3000}), kColours[7]);
    EXPECT_EQ(workspace.Model().dropIndex, 7);
    // Back in the middle it stays; at the left edge it runs back.
    MoveTo(250, 50);
    MoveTo(8, 50);
    EXPECT_TRUE(PumpUntil([&] { return workspace.ScrollBar().GetPos() < 300; }));
    MoveTo(495, 50);
    EXPECT_TRUE(PumpUntil([&] { return workspace.ScrollBar().GetPos() == 300; }));
    ReleaseAt(495, 50);
    EXPECT_EQ(Order(), (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p0"}));
    ExpectInStep();
}

TEST_F(PhotoWorkspaceTest, RubberBandIsTranslucentAndSelectsWhatItEncloses) {
    AddPhoto(60, 40, 60, 40, kColours[0]);
    AddPhoto(60, 40, 60, 40, kColours[1]);
    AddPhoto(60, 40, 60, 40, kColours[2]);
    AddPhoto(60, 40, 60, 40, kColours[3]);
    workspace.Refresh();
    // Thumbnails at x 20..80, 120..180, 220..280, 320..380, y 30..70.
    Press(2, 100);
    EXPECT_EQ(GetCapture(), workspace.Handle());
    MoveTo(290, 4);
    FrameBuffer frame = Capture();
    EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1, 2}));
    // Alpha 100 of 255 in RGB(100, 100, 100) over white and over a thumbnail.
    const auto blend = [](uint32_t under) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const double c = 100 * 100.0 / 255 + ((under >> shift) & 0xFF) * 155.0 / 255;
            out |= static_cast<uint32_t>(c + 0.5) << shift;
        }
        return out;
    };
    EXPECT_TRUE(Near(At(frame, 10, 50), blend(kWhite), 2)) << Hex(At(frame, 10, 50));
    EXPECT_TRUE(Near(At(frame, 50, 50), blend(kColours[0]), 2)) << Hex(At(frame, 50, 50));
    EXPECT_TRUE(Near(At(frame, 250, 50), blend(kColours[2]), 2)) << Hex(At(frame, 250, 50));
    EXPECT_EQ(At(frame, 292, 50), kWhite);  // right of the band
    EXPECT_EQ(At(frame, 100, 101), kWhite);  // below it
    EXPECT_TRUE(Near(At(frame, 350, 50), kColours[3], 2)) << Hex(At(frame, 350, 50));

    // Shrinking past photo 2 deselects it.
    MoveTo(200, 4);
    EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1}));
    ReleaseAt(200, 4);
    EXPECT_EQ(GetCapture(), nullptr);
    frame = Capture();
    EXPECT_EQ(At(frame, 10, 50), kWhite) << "the band goes with the release";
    EXPECT_TRUE(Near(At(frame, 50, 50), kColours[0], 2)) << Hex(At(frame, 50, 50));
    ExpectFramed(frame, 0, true, {60, 40});
    ExpectFramed(frame, 1, true, {60, 40});
    ExpectFramed(frame, 2, false, {60, 40});
}

TEST_F(PhotoWorkspaceTest, ArrowKeysTakeTheFocusAndAreConsumed) {
    AddPhotos(3);
    SetFocus(Host());
    for (WPARAM key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) {
        SetFocus(Host());
        EXPECT_TRUE(Key(key)) << key;
        EXPECT_EQ(GetFocus(), workspace.Handle()) << key;
    }
    EXPECT_FALSE(Key(VK_SPACE));
    // A press takes the focus too, so the keys reach the strip.
    SetFocus(Host());
    ClickSlot(1);
    EXPECT_EQ(GetFocus(), workspace.Handle());
}

}  // namespace
}  // namespace slide::builder
