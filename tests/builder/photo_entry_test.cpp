/*
 * Checks how a Windows or slash-style path is cut into drive, directory, name and extension, and
 * how a photo entry is filled from one. The first test runs a table of paths through SplitPath.
 * The second reuses one entry across accepted and refused paths, so the order of its calls
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "builder/app/photo_entry.h"

namespace slide::builder {
namespace {

struct SplitCase {
    const char* path;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
};

TEST(SplitPath, GivesTheFourPartsOfTheRuntimeSplitter) {
    const SplitCase cases[] = {
        {R"(C:\Photos\Beach.JPG)", "C:", R"(\Photos\)", "Beach", ".JPG"},
        {R"(C:\Photos\noext)", "C:", R"(\Photos\)", "noext", ""},
        {R"(C:\a.b\noext)", "C:", R"(\a.b\)", "noext", ""},  // a dot in a folder is no extension
        {R"(D:\x\my.holiday.photo.png)", "D:", R"(\x\)", "my.holiday.photo", ".png"},
        {"relative.jpg", "", "", "relative", ".jpg"},
        {"/home/u/pic.bmp", "", "/home/u/", "pic", ".bmp"},
        {"C:photo.jpg", "C:", "", "photo", ".jpg"},
        {R"(\\server\share\x.jpg)", "", R"(\\server\share\)", "x", ".jpg"},
        {R"(C:\dir\.hidden)", "C:", R"(\dir\)", "", ".hidden"},
        {R"(C:\dir\trailing.)", "C:", R"(\dir\)", "trailing", "."},
        {R"(C:\dir\)", "C:", R"(\dir\)", "", ""},
        {R"(C:\mixed/sep\a.b)", "C:", R"(\mixed/sep\)", "a", ".b"},
        {"x:", "x:", "", "", ""},
        {":x.jpg", "", "", ":x", ".jpg"},  // a colon elsewhere is no drive
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        const PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.drive, c.drive);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension);
        // Joined again, the parts must give the whole path, so no character is lost or doubled,
        // even where a part is empty.
        EXPECT_EQ(parts.drive + parts.directory + parts.name + parts.extension, c.path);
    }
}

TEST(PhotoEntry, HoldsThePathAndItsPartsOrRefusesPathsThatDoNotFit) {
    PhotoEntry entry;
    ASSERT_TRUE(MakePhotoEntry(R"(C:\Photos\Beach.JPG)", entry));
    EXPECT_STREQ(entry.path, R"(C:\Photos\Beach.JPG)");
    EXPECT_STREQ(entry.drive, "C:");
    EXPECT_STREQ(entry.directory, R"(\Photos\)");
    EXPECT_STREQ(entry.name, "Beach");
    EXPECT_STREQ(entry.extension, ".JPG");
    // Only the path has been given so far, so the picture's size is still 0.
    EXPECT_EQ(entry.width, 0u);
    EXPECT_EQ(entry.height, 0u);

    // 3 + 252 + 4 = 259 characters is the longest path accepted; the loop below adds one more and
    // is refused.
    const std::string longest = "C:\\" + std::string(252, 'a') + ".jpg";  // 259 characters
    ASSERT_EQ(longest.size(), 259u);
    ASSERT_TRUE(MakePhotoEntry(longest, entry));
    EXPECT_EQ(std::strlen(entry.path), 259u);
    EXPECT_EQ(std::strlen(entry.name), 252u);

    // The entry still holds the longest path when the first refusal comes, so the empty path shows
    // that a refusal clears the old one.
    for (const std::string& bad : {longest + "x", std::string()}) {
        EXPECT_FALSE(MakePhotoEntry(bad, entry)) << bad.size();
        EXPECT_STREQ(entry.path, "");
    }
}

}  // namespace
}  // namespace slide::builder
