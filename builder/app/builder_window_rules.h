#pragma once
// The rules of the builder's main window that have a number in them: where each element sits,
// how the slider's position becomes seconds, how much of the progress bar is filled, the web
// address behind the link, the file dialog's selection, and how small a photo's kept thumbnail
// is. The Windows window (builder/win32/builder_dialog.h) only applies them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/app/control_rect.h"

namespace slide::builder {

// Client coordinates; right and bottom exclusive.
using LayoutRect = ControlRect;

namespace layout {

inline constexpr int32_t kWindowWidth = 559;
inline constexpr int32_t kWindowHeight = 273;
// A left click on the window's own surface above this line moves the window.
inline constexpr int32_t kDragBandHeight = 26;

inline constexpr LayoutRect kPlayTimeLabel{27, 44, 180, 64};
inline constexpr LayoutRect kSlider{140, 45, 300, 56};
inline constexpr LayoutRect kNameLabel{310, 44, 450, 64};
inline constexpr LayoutRect kNameEdit{420, 44, 530, 57};
inline constexpr LayoutRect kWorkspace{28, 68, 530, 190};
inline constexpr LayoutRect kProgressBar{28, 192, 530, 198};
inline constexpr LayoutRect kNotice{18, 254, 380, 270};
inline constexpr LayoutRect kLink{380, 254, 550, 270};

// The caption-bar buttons, 20 x 16, from the right edge of the client area leftwards.
enum class CaptionButton { Close = 0, Maximise = 1, Minimise = 2 };
LayoutRect CaptionButtonRect(CaptionButton button, int32_t clientRight);

// The title line and the command buttons come from the dialog template in dialog units, which
// the system converts with the template font's base units. Where that font is missing (Wine
// draws it with a wider stand-in) the conversion moves the buttons off their places on the
// skin, Build Now even past the window's right edge; so the window places them itself, in the
// pixels the template font gives on Windows: base units 6 x 13, rounded as the system rounds.
struct DialogUnitRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
inline constexpr int32_t kTemplateBaseUnitX = 6;
inline constexpr int32_t kTemplateBaseUnitY = 13;
inline constexpr DialogUnitRect kTitleLineUnits{0, 0, 166, 18};
inline constexpr DialogUnitRect kImportButtonUnits{34, 130, 81, 22};
inline constexpr DialogUnitRect kRemoveButtonUnits{153, 130, 81, 22};
inline constexpr DialogUnitRect kBuildButtonUnits{270, 130, 81, 22};
LayoutRect TemplatePixels(const DialogUnitRect& units);

// Text and frames; the progress fill.
inline constexpr uint32_t kTextColor = 0x323232;      // RGB(50, 50, 50)
inline constexpr uint32_t kProgressColor = 0x646464;  // RGB(100, 100, 100)

// The slider's range.
inline constexpr int32_t kSliderMax = 100;
inline constexpr int32_t kSliderStart = 50;

}  // namespace layout

inline constexpr char kWindowTitle[] = "Velkar ScreenSaver Builder";
inline constexpr char kLinkText[] = "Get more software from our website";
inline constexpr char kNoticeText[] = "Import photos, type a name, then press Build Now.";
// The reason given for a photo the imaging library cannot decode.
inline constexpr char kCannotBeRead[] = "cannot be read";
inline constexpr char kNameLabelText[] = "Screen Saver Name";

inline constexpr int32_t kMinPlaySeconds = 1;
inline constexpr int32_t kMaxPlaySeconds = 10;
// Seconds per photo for a slider position: position / 10, at least 1 (positions 0 to 19 give
// 1 second, 100 gives 10) and never more than 10, whatever position a caller reports.
int32_t PlaySecondsFromSliderPosition(int32_t position);
// "Photo Play Time 5s".
std::string PlayTimeLabel(int32_t seconds);

// The filled part of the progress bar for a progress of 0 to 100 (outside that, the nearer
// end): 502 * progress / 100 pixels from its left edge; empty at 0.
LayoutRect ProgressFillRect(int32_t progress);

// Output character p (1-based) is the scrambled character at the first index j whose table
// entry is p. Empty when the lengths differ or a position is missing from the table.
std::string Descramble(const std::vector<char>& scrambled, const std::vector<uint32_t>& positions);
// The web address behind the link, 22 characters, kept only scrambled in the program.
std::string BuildLinkAddress();
inline constexpr size_t kLinkAddressLength = 22;

// The open-file dialog's result with several files allowed: either one full path, or the folder
// followed by the names of the files picked in it, each ended by a zero and the whole list by a
// second zero. Gives full paths in the dialog's order. Reads at most `capacity` characters, so
// a list without its final zero ends at the buffer's end; a name that is itself a full path
// (a drive or a leading separator) is taken as it is.
std::vector<std::string> ParseFileDialogSelection(const char* buffer, size_t capacity);

// The notice line. With photos in the strip, their count and the show's length: "30 photos,
// 2 min 30 s" (photos x seconds each; "1 photo, 5 s", "720 photos, 1 h 0 min 0 s" from an hour
// on); with none, kNoticeText.
std::string StripNotice(size_t photos, int32_t playSeconds);
// After a build: "Built My Show.scr: 28 photos, 5 s each", with the result's file name (the
// part after the last separator of its path) and the photos stored.
std::string BuiltNotice(const std::string& resultPath, int32_t photos, int32_t playSeconds);
// "2 min 30 s", "45 s", "2 min 0 s", "1 h 0 min 5 s".
std::string ShowLengthText(int64_t seconds);

// A photo the window leaves out, for the one message that names them all.
struct LeftOutPhoto {
    std::string path;
    std::string reason;
};
// "2 photos were left out: a.jpg (cannot be read), b.png (too large to decode: 60000 x
// 60000)" after a build; `notImported` gives "... could not be imported: ..." after an import.
// Each photo is named by its file name; after kLeftOutNamed photos the rest are counted ("and
// 5 more"). Empty for no photo.
inline constexpr size_t kLeftOutNamed = 10;
std::string LeftOutMessage(const std::vector<LeftOutPhoto>& photos, bool notImported = false);

// The import's worker threads and the window's build workers: one per core, at least 1 and at
// most 8 (a 32-bit process decodes one full photo per worker at a time).
inline constexpr size_t kMaxWindowWorkers = 8;
size_t WindowWorkerCount(unsigned cores);

// The thumbnail a photo keeps in memory after import: scaled down with its proportions kept so
// that it fits the workspace's 90 x 80 slot, never enlarged; 0 x 0 for a 0 size.
inline constexpr uint32_t kThumbnailSlotWidth = 90;
inline constexpr uint32_t kThumbnailSlotHeight = 80;
struct ThumbnailExtent {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const ThumbnailExtent&) const = default;
};
ThumbnailExtent StoredThumbnailSize(uint32_t width, uint32_t height);

}  // namespace slide::builder
