/*
 * Reads a screen saver's header, then walks its records once in order and copies each recognised
 * picture unchanged into a new file. Bad arguments, an unusable header or a folder that cannot be
 * made end the command early; after that, a bad record costs only itself, unless the file ends
 * before it. Paths of written photos go to `out`, while problems and the closing count go to
 * `err`, so the output can serve as a plain list of files.
 */
#include "builder/cli/extract_command.h"

#include "builder/app/build_pipeline.h"
#include "builder/cli/payload_problem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "core/file_access.h"
#include "core/payload_reader.h"
#include "core/record_cursor.h"
#include "posix/regular_file.h"

namespace slide::cli {

namespace fs = std::filesystem;

const char kExtractUsage[] =
    "usage: slidesmith extract FILE --out DIR\n"
    "\n"
    "Writes every photo stored in the screen saver FILE into the folder DIR (made if missing)\n"
    "as photo_000.jpg, photo_001.png, ... (record number and the format found in the record:\n"
    "JPEG, PNG or BMP), byte for byte as stored. Existing files are never replaced: when a\n"
    "name is taken, photo_000~1.jpg and so on is used instead, and said. Damaged records are\n"
    "reported and skipped.\n"
    "Exit status: 0 photos written, 1 no usable payload or no photo written, 2 bad arguments.\n";

const char kExtractHint[] = "usage: slidesmith extract FILE --out DIR  ('slidesmith help extract' for more)\n";

namespace {

constexpr size_t kCopyChunk = 65536;

// Null means the bytes are no known picture, which the caller takes as the sign to skip the
// record.
const char* Extension(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg: return ".jpg";
        case ImageFormat::Png: return ".png";
        case ImageFormat::Bmp: return ".bmp";
        case ImageFormat::Unknown: break;
    }
    return nullptr;
}

// Creates a new file for record `index` in `dir`: photo_<index><extension>, or the first free
// photo_<index>~k<extension>. Never opens an existing file or follows a symbolic link.
// Returns the descriptor (and the path), or -1 with `problem`.
int CreatePhotoFile(const fs::path& dir, int32_t index, const char* extension, std::string& path,
                    std::string& problem) {
    char base[32];
    std::snprintf(base, sizeof base, "photo_%03d", static_cast<int>(index));
    // k = 0 tries the plain name. With index 7 and .png, a taken photo_007.png leads to
    // photo_007~1.png, then photo_007~2.png, up to ~999.
    for (int k = 0; k <= 999; ++k) {
        std::string name = base;
        if (k > 0) name.append("~").append(std::to_string(k));
        name += extension;
        path = (dir / name).string();
        // O_EXCL makes the test for a free name and the creation one step, so a file that appears
        // in between cannot be overwritten.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        // Only a taken name is worth another try; a full disk or a missing permission would fail
        // for every name alike.
        if (errno != EEXIST) {
            problem = std::strerror(errno);
            return -1;
        }
    }
    problem = std::string("every name from ") + base + extension + " to " + base + "~999" + extension + " is taken";
    return -1;
}

// A single write may store fewer bytes than asked, so the loop moves on by what was taken. A
// signal's interruption is retried; a return of 0 counts as failure, as it could otherwise repeat
// forever.
bool WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int RunExtractCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto usage = [&](const std::string& problem) {
        err << "slidesmith extract: " << problem << "\n" << kExtractHint;
        return 2;
    };
    std::string file, outDir;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kExtractUsage;
            return 0;
        }
        if (a == "--out") {
            // An empty folder name is refused here, so an empty `outDir` can only mean that --out
            // has not been seen yet; the checks below rely on that.
            if (i + 1 >= args.size() || args[i + 1].empty()) return usage("--out needs a folder");
            if (!outDir.empty()) return usage("--out is given twice");
            // Steps over the value, so it is not read again as FILE or as an option.
            outDir = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not an option and falls through to be taken as the file name.
            return usage("unknown option " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            return usage("unexpected argument " + a);
        }
    }
    if (file.empty()) return usage("missing FILE");
    if (outDir.empty()) return usage("missing --out DIR");

    std::string problem;
    std::unique_ptr<ReadableFile> input = OpenRegularFile(file, problem);
    if (!input) {
        err << "slidesmith extract: " << file << " " << problem << "\n";
        return 1;
    }
    PlayerState state;
    const HeaderReadResult header = ReadHeaderFields(*input, state);
    if (!header.usable) {
        err << "slidesmith extract: " << file << ": " << PayloadProblem(*input, header) << "\n";
        return 1;
    }
    // The folder is made only once the header has proved usable, so a refused file leaves no empty
    // folder behind.
    const fs::path dir(outDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Tests the outcome instead of the result of create_directories, which also returns false when
    // the folder was there already.
    if (!fs::is_directory(dir, ec)) {
        builder::StdFileSystem files;
        files.CreateFolder(outDir);  // fails again, and keeps why
        err << "slidesmith extract: " << outDir << ": cannot make the folder: " << builder::WhyNoFolder(files, outDir)
            << "\n";
        return 1;
    }

    int32_t written = 0;
    std::vector<uint8_t> chunk(kCopyChunk);
    RecordCursor records(*input, state.effectList.size());
    for (int32_t k = 0; k < state.imageCount; ++k) {
        // Called exactly once per pass, before any skip, which keeps `k` equal to the number of
        // the record the cursor stands on.
        const RecordLocation loc = records.Next();
        // The file's last four bytes repeat the payload length, so a record whose data would start
        // beyond them has no bytes of its own.
        if (!loc.lengthRead || loc.dataOffset > header.fileSize - 4) {
            err << "slidesmith extract: " << file << ": record " << k << ": missing";
            // With 10 images and record 6 missing, this names the 3 after it, and the loop ends
            // without looking for them.
            if (k + 1 < state.imageCount) err << " (and the " << state.imageCount - k - 1 << " after it)";
            err << ": the file ends before it\n";
            break;
        }
        if (!loc.complete) {
            err << "slidesmith extract: " << file << ": record " << k << ": " << loc.byteLength
                << " bytes that run past the end of the payload; skipped\n";
            continue;
        }
        uint8_t magic[8] = {};
        // A record shorter than eight bytes is read only to its own end, so the next record's
        // bytes cannot influence the format.
        const size_t n = std::min<size_t>(loc.byteLength, sizeof magic);
        if (!input->ReadAt(loc.dataOffset, magic, n)) {
            err << "slidesmith extract: " << file << ": record " << k << ": cannot be read; skipped\n";
            continue;
        }
        const char* extension = Extension(DetectImageFormat(magic, n));
        if (extension == nullptr) {
            err << "slidesmith extract: " << file << ": record " << k << ": " << loc.byteLength
                << " bytes that are not a JPEG, PNG or BMP picture; skipped\n";
            continue;
        }
        std::string path;
        const int fd = CreatePhotoFile(dir, k, extension, path, problem);
        if (fd < 0) {
            err << "slidesmith extract: " << file << ": record " << k << ": no file can be made for it in " << outDir << ": " << problem
                << "; skipped\n";
            continue;
        }
        bool ok = true;
        // Copies through one fixed buffer, so memory use does not grow with the photo: 150000
        // bytes go as 65536, 65536 and 18928. The first failed read or write ends the loop.
        for (uint64_t at = 0; ok && at < loc.byteLength; at += kCopyChunk) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, loc.byteLength - at));
            ok = input->ReadAt(loc.dataOffset + at, chunk.data(), count) && WriteAll(fd, chunk.data(), count);
        }
        const int writeErrno = errno;
        // close stands first so that it runs even after a failed copy; its own failure counts too,
        // since some file systems report a lost write only there.
        ok = close(fd) == 0 && ok;
        if (!ok) {
            unlink(path.c_str());  // ours, made above: no half photo stays
            err << "slidesmith extract: " << file << ": record " << k << ": " << path << " could not be written: " << std::strerror(writeErrno)
                << "; skipped\n";
            continue;
        }
        const std::string wanted = fs::path(path).filename().string();
        // Neither the base name nor an extension contains '~', so one in the file name means a
        // substitute was used. The folder is left out of the test because its name may contain
        // one.
        if (wanted.find('~') != std::string::npos) {
            char base[32];
            std::snprintf(base, sizeof base, "photo_%03d", static_cast<int>(k));
            err << "record " << k << ": " << base << extension << " exists already and was left alone; written as "
                << wanted << "\n";
        }
        out << path << "\n";
        ++written;
    }
    err << "extracted " << written << " of " << state.imageCount << " photos to " << outDir << "\n";
    // A payload with no images at all also ends here with 1.
    return written > 0 ? 0 : 1;
}

}  // namespace slide::cli
