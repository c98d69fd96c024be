/*
 * Turns the command's PHOTO arguments into one ordered list of paths, with problems and notes
 * gathered beside it. A folder is read, sorted and filtered by file content, while any other
 * argument is taken as named, without a look inside. One Walk handles all arguments in turn and
 * appends to a shared result, so photos keep the order of the arguments.
 */
#include "builder/cli/photo_collector.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "builder/cli/photo_order.h"
#include "core/payload_format.h"
#include "posix/regular_file.h"

namespace slide::cli {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

bool LooksLikePattern(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

// Whether the file's first bytes are those of a JPEG, a PNG or a BMP. A BMP is only known by
// two letters, so its info header's size must be one that BMP files have as well.
bool HoldsAPhoto(ReadableFile& file) {
    // 18 bytes reach just past the BMP info header's size field, which takes the four bytes at
    // offset 14. A shorter file can still pass as JPEG or PNG, but not as BMP.
    uint8_t head[18] = {};
    const size_t count = static_cast<size_t>(std::min<uint64_t>(file.Size(), sizeof head));
    if (!file.ReadAt(0, head, count)) return false;
    switch (DetectImageFormat(head, count)) {
        case ImageFormat::Jpeg:
        case ImageFormat::Png: return true;
        case ImageFormat::Bmp: {
            if (count < sizeof head) return false;
            const uint32_t infoSize = LoadU32(head + 14);
            return infoSize == 12 || infoSize == 16 || infoSize == 40 || infoSize == 52 || infoSize == 56 ||
                   infoSize == 64 || infoSize == 108 || infoSize == 124;
        }
        case ImageFormat::Unknown: break;
    }
    return false;
}

// Holds the state of the walk. `result_` is a reference, so the result must outlive the object.
class Walk {
public:
    Walk(bool recursive, size_t maxPathLength, CollectedPhotos& result)
        : recursive_(recursive), maxPathLength_(maxPathLength), result_(result) {}

    void Argument(const std::string& argument) {
        struct stat st {};
        // stat follows links, so a link to a folder is walked like the folder itself.
        if (stat(argument.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            walked_.clear();  // each argument is walked on its own: a folder given twice counts twice
            // Enters the starting folder too, so a link further down that leads back to it is not
            // followed.
            walked_.insert({st.st_dev, st.st_ino});
            // `found_` runs on over all arguments; only its growth tells whether this folder gave
            // anything.
            const size_t before = found_;
            skippedFolders_ = 0;
            Folder(argument);
            if (found_ == before) {
                std::string problem = argument + " holds no JPEG, PNG or BMP photo";
                if (skippedFolders_ > 0) problem += " (its sub-folders are walked with --recursive)";
                result_.problems.push_back(problem);
            }
            return;
        }
        struct stat link {};
        // A shell commonly passes on a pattern that matched nothing unchanged. lstat looks at the
        // name itself, so an existing file called a[1].jpg, or a broken link with such a name, is
        // still taken as a path.
        if (lstat(argument.c_str(), &link) != 0 && errno == ENOENT && LooksLikePattern(argument)) {
            result_.problems.push_back("no file matches " + argument);
            return;
        }
        Take(argument);
    }

private:
    void Folder(const std::string& folder) {
        std::vector<std::string> names;
        {
            // The inner block closes the folder before any sub-folder is entered, so deep nesting
            // does not pile up open descriptors.
            std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
            if (!dir) {
                result_.problems.push_back("cannot read the folder " + folder + ": " + std::strerror(errno));
                return;
            }
            while (const dirent* entry = readdir(dir.get())) {
                if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);  // hidden, or . and ..
            }
        }
        // readdir promises no order; sorting makes the list repeatable and also settles which of
        // two routes to the same folder is walked first.
        std::sort(names.begin(), names.end(), NaturalLess);
        const std::string prefix = folder.back() == '/' ? folder : folder + "/";
        for (const std::string& name : names) {
            const std::string path = prefix + name;
            struct stat st {};
            if (stat(path.c_str(), &st) != 0) continue;  // gone, or a link to nothing
            if (S_ISDIR(st.st_mode)) {
                if (!recursive_) {
                    ++skippedFolders_;
                } else if (!walked_.insert({st.st_dev, st.st_ino}).second) {
                    // Device and inode identify a folder whatever path leads to it, which ends
                    // link loops and keeps its photos from being added twice within one argument.
                    result_.notes.push_back("not followed: " + path + " leads to a folder already walked");
                } else {
                    Folder(path);
                }
                continue;
            }
            // Pipes, sockets and devices are passed over without a message, before any attempt to
            // open them.
            if (!S_ISREG(st.st_mode)) continue;
            std::string problem;
            std::unique_ptr<ReadableFile> file = OpenRegularFile(path, problem);
            if (!file) {
                result_.problems.push_back("left out " + path + ": it cannot be read (" + problem + ")");
                continue;
            }
            // Files of other kinds are dropped silently, since a folder may well hold more than
            // photos.
            if (HoldsAPhoto(*file)) Take(path);
        }
    }

    void Take(const std::string& path) {
        // Counted before the checks, so a folder whose photos are all left out for long paths is
        // not also reported as holding none.
        ++found_;
        if (path.empty()) {
            result_.problems.push_back("left out an empty PHOTO argument");
            return;
        }
        // A path of exactly the maximum length is still accepted.
        if (path.size() > maxPathLength_) {
            result_.problems.push_back("left out " + path + ": its path is longer than " +
                                       std::to_string(maxPathLength_) + " bytes");
            return;
        }
        result_.photos.push_back(path);
    }

    bool recursive_;
    size_t maxPathLength_;
    CollectedPhotos& result_;
    std::set<FolderId> walked_;
    int skippedFolders_ = 0;
    size_t found_ = 0;  // photos found, taken or not
};

}  // namespace

CollectedPhotos CollectPhotos(const std::vector<std::string>& arguments, bool recursive, size_t maxPathLength) {
    CollectedPhotos result;
    Walk walk(recursive, maxPathLength, result);
    for (const std::string& argument : arguments) walk.Argument(argument);
    return result;
}

}  // namespace slide::cli
