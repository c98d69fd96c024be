/*
 * Checks the plain functions behind the builder window: slider position to play time, progress
 * fill, button placement, address descrambling, file dialog parsing, thumbnail sizes, notices and
 * worker count. The tests work on values alone, with no window and no state shared between them.
 * Most run a table of inputs and expected results through one function, with rows on both sides of
 * each limit. Parse is the one helper, handing the dialog parser a buffer with its length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/app/builder_window_rules.h"

namespace slide::builder {
namespace {

// The position is divided by ten, the remainder is dropped, and the result is held between 1 and
// 10. Position 29 gives 2, position 9 gives 0 and is raised to 1, and 150 gives 15 and is lowered
// to 10.
TEST(PlayTime, SliderPositionGivesWholeSecondsFromOneToTen) {
    const struct {
        int32_t position;
        int32_t seconds;
    } cases[] = {
        {0, 1}, {9, 1}, {19, 1}, {20, 2}, {29, 2}, {30, 3}, {50, 5}, {99, 9}, {100, 10},
        // Positions the slider should never report still give a play time the build accepts.
        {-5, 1}, {-30, 1}, {150, 10}, {1000, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(PlaySecondsFromSliderPosition(c.position), c.seconds);
    }
    EXPECT_EQ(PlayTimeLabel(5), "Photo Play Time 5s");
    EXPECT_EQ(PlayTimeLabel(10), "Photo Play Time 10s");
}

// The right edge is 28 + progress * 502 / 100, truncated, with progress first held within 0 to
// 100. For 33 that is 28 + 165 = 193. At 0 both edges are 28, so the fill is empty.
TEST(ProgressBar, FillsItsShareOfTheBarFromTheLeftEdge) {
    const struct {
        int32_t progress;
        int32_t right;
    } cases[] = {
        {0, 28}, {1, 33}, {33, 193}, {66, 359}, {99, 524}, {100, 530}, {-1, 28}, {101, 530}, {500, 530},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        const LayoutRect fill = ProgressFillRect(c.progress);
        EXPECT_EQ(fill, (LayoutRect{28, 192, c.right, 198}));
    }
}

// Positions are counted from the window's right edge. Close ends 12 pixels before it (559 - 12 =
// 547), and the two others follow leftwards in steps of 20. The width of 300 shows that no fixed x
// is used.
TEST(Layout, CaptionButtonsSitInTheTopRightCornerTwentyPixelsApart) {
    using layout::CaptionButton;
    EXPECT_EQ(layout::CaptionButtonRect(CaptionButton::Close, 559), (LayoutRect{527, 6, 547, 22}));
    EXPECT_EQ(layout::CaptionButtonRect(CaptionButton::Maximise, 559), (LayoutRect{507, 6, 527, 22}));
    EXPECT_EQ(layout::CaptionButtonRect(CaptionButton::Minimise, 559), (LayoutRect{487, 6, 507, 22}));
    EXPECT_EQ(layout::CaptionButtonRect(CaptionButton::Close, 300), (LayoutRect{268, 6, 288, 22}));
}

// Where the template's buttons sit whatever font the system has for the template: the pixels
// of 8-point "Microsoft Sans Serif" on Windows, halves rounded up as the system rounds them.
TEST(Layout, TemplateButtonsSitWhereTheTemplateFontPutsThemOnWindows) {
    const struct {
        layout::DialogUnitRect units;
        LayoutRect pixels;
    } cases[] = {
        {layout::kTitleLineUnits, {0, 0, 249, 29}},       // 18 x 13 / 8 = 29.25
        {layout::kImportButtonUnits, {51, 211, 173, 247}},  // 130 x 13 / 8 = 211.25
        {layout::kRemoveButtonUnits, {230, 211, 351, 247}}, // 153 x 6 / 4 = 229.5: up
        {layout::kBuildButtonUnits, {405, 211, 527, 247}},
    };
    for (const auto& c : cases) EXPECT_EQ(layout::TemplatePixels(c.units), c.pixels);
    // Each command button, once sized to its 106 x 23 face, stays inside the window.
    for (const auto& units : {layout::kImportButtonUnits, layout::kRemoveButtonUnits, layout::kBuildButtonUnits}) {
        // Only the left and top edges count here, because the face replaces the template's larger
        // size. The rightmost button then ends at 405 + 106 = 511.
        const LayoutRect r = layout::TemplatePixels(units);
        EXPECT_LE(r.left + 106, layout::kWindowWidth);
        EXPECT_LE(r.top + 23, layout::kWindowHeight);
    }
}

// For each position from 1 upwards, the character standing beside that number in the table is
// taken. With "abc" and {3, 1, 2}, number 1 stands beside b, 2 beside c and 3 beside a, which
// gives "bca". With equal lengths, a repeated number means that another is missing, so such a
// table has no complete result.
TEST(LinkAddress, DescramblesByTheFirstTableEntryOfEachPosition) {
    const struct {
        const char* scrambled;
        std::vector<uint32_t> positions;
        const char* expected;
    } cases[] = {
        {"abc", {1, 2, 3}, "abc"},
        {"abc", {3, 1, 2}, "bca"},
        {"cab", {3, 1, 2}, "abc"},
        {"xyz", {1, 1, 2}, ""},  // position 3 is missing
        {"xyzw", {2, 1, 1, 3}, ""},  // 4 missing
        {"xyzw", {2, 1, 4, 3}, "yxwz"},
        {"ab", {1, 2, 2}, ""},  // lengths differ
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scrambled);
        const std::string s = c.scrambled;
        // The characters go in without a terminating zero, so their count can be compared with the
        // count of positions.
        EXPECT_EQ(Descramble(std::vector<char>(s.begin(), s.end()), c.positions), c.expected);
    }
    const std::string dup = "qrst";
    EXPECT_EQ(Descramble(std::vector<char>(dup.begin(), dup.end()), {2, 1, 3, 4}), "rqst");
    EXPECT_EQ(Descramble({'u', 'v', 'w'}, {2, 2, 1}), "");
}

TEST(LinkAddress, IsOurOwnTwentyTwoCharacterAddressUnderTheReservedExampleDomain) {
    const std::string address = BuildLinkAddress();
    // The length constant and the built text are separate facts that must change together: 8
    // characters of scheme, 11 of host and 3 of path make 22.
    EXPECT_EQ(address.size(), kLinkAddressLength);
    EXPECT_EQ(address, "https://example.com/ss");
}

// Passes the size along with the data, because the buffer holds zeros between its strings and a
// plain C string would end at the first one.
std::vector<std::string> Parse(const std::string& buffer) {
    return ParseFileDialogSelection(buffer.data(), buffer.size());
}

// A single string is a full path by itself. With more strings, the first is the folder and the
// rest are names joined to it, without sorting and without dropping duplicates.
TEST(FileDialogSelection, GivesFullPathsInTheDialogsOrder) {
    using std::string_literals::operator""s;
    const struct {
        // The s suffix on the literals keeps the embedded zeros. In a new row, a name starting
        // with a digit from 0 to 7 right after \0 would be swallowed by the octal escape.
        std::string buffer;
        std::vector<std::string> paths;
    } cases[] = {
        {"C:\\Photos\\Beach.JPG\0\0"s, {"C:\\Photos\\Beach.JPG"}},
        {"C:\\Photos\0b.jpg\0a.png\0c.bmp\0\0"s, {"C:\\Photos\\b.jpg", "C:\\Photos\\a.png", "C:\\Photos\\c.bmp"}},
        // The root folder already ends with its separator.
        {"C:\\\0x.jpg\0y.jpg\0\0"s, {"C:\\x.jpg", "C:\\y.jpg"}},
        {"Z:\\tmp\\e2e\0one.png\0one.png\0\0"s, {"Z:\\tmp\\e2e\\one.png", "Z:\\tmp\\e2e\\one.png"}},
        {"\\\\server\\share\0p q.jpg\0\0"s, {"\\\\server\\share\\p q.jpg"}},
        // A name typed as a full path is kept as it is.
        {"C:\\Photos\0D:\\Other\\o.jpg\0in.jpg\0\0"s, {"D:\\Other\\o.jpg", "C:\\Photos\\in.jpg"}},
        {"C:\\Photos\0\\\\nas\\pics\\n.jpg\0\\top.jpg\0/fwd/f.png\0\0"s,
         {"\\\\nas\\pics\\n.jpg", "\\top.jpg", "/fwd/f.png"}},
        {"\0\0"s, {}},
        {""s, {}},
        // No final zero: the list ends at the buffer's end.
        {"C:\\Photos\0a.jpg\0b.jp"s, {"C:\\Photos\\a.jpg", "C:\\Photos\\b.jp"}},
        {"C:\\Photos\\only.jpg"s, {"C:\\Photos\\only.jpg"}},
        // Whatever follows the double zero is not part of the result.
        {"C:\\A\0a.jpg\0\0C:\\B\0b.jpg\0\0"s, {"C:\\A\\a.jpg"}},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the zeros, so the whole buffer shows in a failure message.
        SCOPED_TRACE(testing::PrintToString(c.buffer));
        EXPECT_EQ(Parse(c.buffer), c.paths);
    }
}

// Both sides shrink by the same factor until they fit 90 x 80, with fractions dropped: 4000 x 3000
// gives 90 x 67.5, stored as 67. A side that would fall to 0 is raised to 1, but a photo with a
// zero side gives 0 x 0.
TEST(StoredThumbnail, FitsTheSlotWithItsProportionsAndIsNeverEnlarged) {
    const struct {
        uint32_t width, height;
        ThumbnailExtent expected;
    } cases[] = {
        {4000, 3000, {90, 67}},   // wider than the slot's shape
        {3000, 4000, {60, 80}},   // taller
        {900, 800, {90, 80}},     // the slot's own shape
        {60, 40, {60, 40}},       // small photos keep their size
        {90, 80, {90, 80}},
        {91, 80, {90, 79}},
        {90, 81, {88, 80}},
        {12000, 9000, {90, 67}},
        {100000, 1, {90, 1}},     // a strip keeps one row
        {1, 100000, {1, 80}},
        {0, 3000, {0, 0}},
        {4000, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ThumbnailExtent t = StoredThumbnailSize(c.width, c.height);
        EXPECT_EQ(t, c.expected);
        // The slot limits are checked apart from the table, so a new row with a wrong expected
        // size cannot hide an oversized thumbnail.
        EXPECT_LE(t.width, kThumbnailSlotWidth);
        EXPECT_LE(t.height, kThumbnailSlotHeight);
    }
}

}  // namespace
}  // namespace slide::builder

namespace slide::builder {
namespace {

// The length is photos times seconds. Larger units appear once they are reached, and smaller ones
// then stay even at zero: 360 * 10 = 3600 gives "1 h 0 min 0 s".
TEST(Notice, CountsThePhotosAndTheShowsLengthOrSaysWhatWasBuilt) {
    const struct {
        size_t photos;
        int32_t seconds;
        const char* text;
    } strip[] = {
        {0, 5, kNoticeText},
        {1, 5, "1 photo, 5 s"},
        {2, 5, "2 photos, 10 s"},
        {12, 5, "12 photos, 1 min 0 s"},
        {30, 5, "30 photos, 2 min 30 s"},
        {359, 10, "359 photos, 59 min 50 s"},
        {360, 10, "360 photos, 1 h 0 min 0 s"},
        {1000, 7, "1000 photos, 1 h 56 min 40 s"},
    };
    for (const auto& c : strip) EXPECT_EQ(StripNotice(c.photos, c.seconds), c.text) << c.photos;
    // The name starts after the last separator, backslash or slash. The time shown is per photo,
    // not the total used in the strip notice.
    EXPECT_EQ(BuiltNotice("C:\\Users\\me\\Documents\\Velkar ScreenSaver Builder\\Screen Saver\\My Show.scr", 28, 5),
              "Built My Show.scr: 28 photos, 5 s each");
    EXPECT_EQ(BuiltNotice("/home/me/Out/One.scr", 1, 10), "Built One.scr: 1 photo, 10 s each");
}

TEST(LeftOut, NamesEveryPhotoByItsFileNameWithItsReasonInOneMessage) {
    EXPECT_EQ(LeftOutMessage({}), "");
    EXPECT_EQ(LeftOutMessage({{"C:\\p\\a.jpg", "cannot be read"}, {"D:\\b.png", "too large to decode: 60000 x 60000"}}),
              "2 photos were left out: a.jpg (cannot be read), b.png (too large to decode: 60000 x 60000)");
    EXPECT_EQ(LeftOutMessage({{"C:\\p\\a.jpg", "cannot be read"}}), "1 photo was left out: a.jpg (cannot be read)");
    // The second argument changes only the wording, from left out to could not be imported.
    EXPECT_EQ(LeftOutMessage({{"C:\\p\\a.jpg", "cannot be read"}}, true),
              "1 photo could not be imported: a.jpg (cannot be read)");
    std::vector<LeftOutPhoto> many;
    for (int i = 0; i < 13; ++i) many.push_back({"C:\\x\\" + std::to_string(i) + ".jpg", "r"});
    const std::string text = LeftOutMessage(many, true);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind("13 photos could not be imported: 0.jpg (r), 1.jpg (r), ", 0), 0u) << text;
    EXPECT_NE(text.find("9.jpg (r) and 3 more"), std::string::npos) << text;
    // Ten photos are named and the rest only counted. Numbering starts at 0, so 10.jpg is the
    // eleventh and must be absent.
    EXPECT_EQ(text.find("10.jpg"), std::string::npos) << text;
}

// The core count is held between 1 and 8. An unknown count of 0 still gives one worker.
TEST(WindowWorkers, OnePerCoreFromOneToEight) {
    EXPECT_EQ(WindowWorkerCount(0), 1u);  // unknown
    EXPECT_EQ(WindowWorkerCount(1), 1u);
    EXPECT_EQ(WindowWorkerCount(6), 6u);
    EXPECT_EQ(WindowWorkerCount(8), 8u);
    EXPECT_EQ(WindowWorkerCount(64), 8u);
}

}  // namespace
}  // namespace slide::builder
