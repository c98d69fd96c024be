// The PHOTO arguments of `slidesmith build` on a real folder tree: folders give their photos by
// content in natural name order, hidden names are left out, -r walks sub-folders in their
// place, symbolic links are followed but never round a loop, and files given one by one keep
// their order.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "builder/cli/photo_collector.h"
#include "tests/builder/build_test_util.h"

namespace slide::cli {
namespace {

using namespace slide::builder::testing_util;

// Lays out a real folder tree for each test, with photos, look-alikes, hidden names, a pipe and
// symbolic links, and compares what CollectPhotos returns with exact lists. The constructor builds
// the tree before the test body runs, and P gives the full path used both for arguments and for
// expected results. A table of cases covers the walking rules; a second test covers the limit on
// path length. A new visible photo in the tree changes the lists of the cases that walk its
// folder.
class PhotoCollectorTest : public ::testing::Test {
protected:
    PhotoCollectorTest() {
        const fs::path r = root.Path();
        for (const char* folder : {"a/sub/deeper", "a/.hiddendir", "other", "empty/inner", "x", "z"}) {
            fs::create_directories(r / folder);
        }
        Jpeg("a/img10.jpg");
        Jpeg("a/img2.jpg");
        Jpeg("a/IMG3.JPG");
        Jpeg("a/Photo 1.Png");  // a JPEG, whatever its name says
        Jpeg("a/.hidden.jpg");
        Jpeg("a/.hiddendir/inside.jpg");
        Jpeg("a/what?.jpg");  // a name that looks like a pattern but is there
        WritePhoto((r / "scan.png").string(), 8, 8, 3);
        fs::rename(r / "scan.png", r / "a/scan");  // a PNG without an extension
        Text("a/notes.txt", "some notes");
        Text("a/fake.jpg", "not a photo at all");
        // BM is the signature a BMP begins with, so a check of the first two bytes alone would
        // take this text for a photo.
        Text("a/cars.bmp", "BMW and others: a text that begins like a BMP");
        Text("a/short.png", "");
        // EXPECT, because ASSERT returns from its function and cannot be used in a constructor.
        EXPECT_EQ(mkfifo((r / "a/pipe.jpg").c_str(), 0600), 0);  // never opened, so never waited on
        WritePhoto((r / "a/sub/b1.bmp").string(), 8, 8, 4);
        Jpeg("a/sub/deeper/c.jpg");
        // A relative target is resolved from the folder that holds the link: ".." inside a/sub is
        // a, and "../other" inside a is the folder beside it.
        fs::create_directory_symlink("..", r / "a/sub/loop");          // back up to a/
        fs::create_directory_symlink("../other", r / "a/link_to_other");  // a folder outside
        fs::create_symlink("../nowhere", r / "a/dangling");
        Jpeg("other/o.jpg");
        Jpeg("empty/.only_hidden.jpg");
        Jpeg("empty/inner/deep.jpg");
        // Two folders that lead into each other.
        Jpeg("x/x1.jpg");
        Jpeg("z/z1.jpg");
        fs::create_directory_symlink("../z", r / "x/to_z");
        fs::create_directory_symlink("../x", r / "z/to_x");
        fs::create_directory_symlink("a", r / "link_to_a");
    }
    void Jpeg(const std::string& relative) {
        // Written under a .jpg name and then renamed, so the content stays JPEG under any final
        // name. The rename also leaves no stray photo.jpg in the root.
        const std::string temporary = (root.Path() / "photo.jpg").string();
        WritePhoto(temporary, 8, 8, 1);
        fs::rename(temporary, root.Path() / relative);
    }
    void Text(const std::string& relative, const std::string& text) {
        WriteBytes(root.Path() / relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string P(const std::string& relative) const { return (root.Path() / relative).string(); }

    TempFolder root;
};

TEST_F(PhotoCollectorTest, WalksFoldersAsTheTableSays) {
    struct Case {
        std::string label;
        std::vector<std::string> arguments;
        bool recursive;
        std::vector<std::string> photos;
        std::vector<std::string> problems;
        std::vector<std::string> notes;
    };
    // Natural order takes digits as numbers and ignores case: img2, IMG3, img10, where byte order
    // would give IMG3, img10, img2. Folders sort among the files by their own names, so
    // link_to_other falls between img10 and Photo 1, and to_z comes before x1.
    const Case cases[] = {
        {"a folder: photos by content in natural order, hidden ones, sub-folders and the rest left out",
         {P("a")},
         false,
         {P("a/img2.jpg"), P("a/IMG3.JPG"), P("a/img10.jpg"), P("a/Photo 1.Png"), P("a/scan"), P("a/what?.jpg")},
         {},
         {}},
        {"recursive: sub-folders in their place, a link out followed, the link back up not",
         {P("a/")},
         true,
         {P("a/img2.jpg"), P("a/IMG3.JPG"), P("a/img10.jpg"), P("a/link_to_other/o.jpg"), P("a/Photo 1.Png"),
          P("a/scan"), P("a/sub/b1.bmp"), P("a/sub/deeper/c.jpg"), P("a/what?.jpg")},
         {},
         {"not followed: " + P("a/sub/loop") + " leads to a folder already walked"}},
        {"two folders that lead into each other: each walked once",
         {P("x")},
         true,
         {P("x/to_z/z1.jpg"), P("x/x1.jpg")},
         {},
         {"not followed: " + P("x/to_z/to_x") + " leads to a folder already walked"}},
        {"files one by one keep their order, hidden or not, photo or not",
         {P("a/img10.jpg"), P("a/notes.txt"), P("a/.hidden.jpg"), P("a/img2.jpg"), P("missing.jpg")},
         false,
         {P("a/img10.jpg"), P("a/notes.txt"), P("a/.hidden.jpg"), P("a/img2.jpg"), P("missing.jpg")},
         {},
         {}},
        {"files and folders mixed; a folder given twice counts twice; a link to a folder is walked",
         {P("other/o.jpg"), P("link_to_a/sub"), P("a/img2.jpg"), P("link_to_a/sub")},
         false,
         {P("other/o.jpg"), P("link_to_a/sub/b1.bmp"), P("a/img2.jpg"), P("link_to_a/sub/b1.bmp")},
         {},
         {}},
        {"a pattern that matched nothing, beside one that names a file",
         {P("a/*.heic"), P("a/what?.jpg"), P("a/[xy].png")},
         false,
         {P("a/what?.jpg")},
         {"no file matches " + P("a/*.heic"), "no file matches " + P("a/[xy].png")},
         {}},
        {"a folder without photos of its own",
         {P("empty")},
         false,
         {},
         {P("empty") + " holds no JPEG, PNG or BMP photo (its sub-folders are walked with --recursive)"},
         {}},
        {"the same folder walked with -r",
         {P("empty")},
         true,
         {P("empty/inner/deep.jpg")},
         {},
         {}},
        {"an empty argument", {""}, false, {}, {"left out an empty PHOTO argument"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The three lists are compared whole and in order, so one unexpected note fails a case
        // just as a missing photo does.
        const CollectedPhotos got = CollectPhotos(c.arguments, c.recursive, 4095);
        EXPECT_EQ(got.photos, c.photos);
        EXPECT_EQ(got.problems, c.problems);
        EXPECT_EQ(got.notes, c.notes);
    }
}

TEST_F(PhotoCollectorTest, LeavesOutPathsTooLongForThePhotoRecord) {
    const std::string folder = P("a/sub/deeper");
    // The limit is the exact length of the path to img2.jpg, so the test does not depend on how
    // long the temporary folder's name is, and a path equal to the limit must still be taken. The
    // path to c.jpg is 8 bytes longer (18 against 10 after the root) and is reported as too long,
    // with no second message about a folder without photos.
    const CollectedPhotos got = CollectPhotos({folder, P("a/img2.jpg")}, false, P("a/img2.jpg").size());
    EXPECT_EQ(got.photos, std::vector<std::string>{P("a/img2.jpg")});
    EXPECT_EQ(got.problems, std::vector<std::string>{"left out " + folder + "/c.jpg: its path is longer than " +
                                                     std::to_string(P("a/img2.jpg").size()) + " bytes"});
}

}  // namespace
}  // namespace slide::cli
