// Fits every photo of a folder the way the build of this platform does (libjpeg-turbo, libpng
// and our BMP reader on Linux, GDI+ on Windows) and prints one line per photo: its upright size
// and a digest of its frames, or why it is left out. The Linux and the Windows build of this
// program must print the same lines for the same folder.
//   photo_digest FOLDER         the lines
//   photo_digest --make FOLDER  (Linux) writes the photos: one JPEG with every Exif
//                               orientation, transparent PNG and BMP files, a JPEG cut short
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/imaging_backend.h"
#include "tests/core/exif_fixtures.h"
#include "tests/core/upright_fixtures.h"

#ifdef _WIN32
#include "builder/win32/gdiplus_imaging.h"
#else
#include "imaging/jpeg_codec.h"
#include "imaging/linux_imaging_backend.h"
#include "tests/imaging/png_fixtures.h"
#endif

namespace fs = std::filesystem;
using namespace slide;

namespace {

uint64_t Fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

#ifndef _WIN32
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int Make(const fs::path& folder) {
    fs::create_directories(folder);
    // Flat grey 8 x 8 blocks at quality 100: every decoder gives the same pixels for them (the
    // decoders round colour conversion differently), so the lines compare the turning and not
    // the decoders.
    JpegLayout grey;
    grey.grey = true;
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(upright_fixtures::ToFrame(upright_fixtures::Blocks(40, 24)), 100, grey, jpeg, nullptr)) return 1;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        Write(folder / ("orientation" + std::to_string(orientation) + ".jpg"),
              exif_fixtures::WithOrientation(jpeg, orientation, orientation % 2 == 1));
    }
    Write(folder / "cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() / 2)));
    const upright_fixtures::Picture bands = upright_fixtures::AlphaBands(30, 14);
    Write(folder / "alpha.png", upright_fixtures::RgbaPng(bands, false));
    // A palette holds at most 256 colours.
    Write(folder / "palette-alpha.png", upright_fixtures::RgbaPng(upright_fixtures::AlphaBands(12, 5), true));
    Write(folder / "alpha.bmp", upright_fixtures::BmpWithAlpha(bands));
    upright_fixtures::Picture unfilled = bands;
    for (size_t i = 3; i < unfilled.bgra.size(); i += 4) unfilled.bgra[i] = 0;
    Write(folder / "unfilled-alpha.bmp", upright_fixtures::BmpWithAlpha(unfilled));
    return 0;
}
#endif

std::string Line(builder::ImagingBackend& imaging, const std::string& path) {
    std::string error;
    std::unique_ptr<builder::DecodedPhoto> photo = imaging.DecodeFile(path, &error);
    if (!photo) return "left out: " + error;
    const int32_t w = int32_t(photo->Width()), h = int32_t(photo->Height());
    photo.reset();
    std::string line = std::to_string(w) + " x " + std::to_string(h);
    // At its own size (pixel for pixel) and scaled into a frame of other proportions.
    for (const auto& [fw, fh] : {std::pair{w, h}, std::pair{64, 48}}) {
        FrameBuffer frame(fw, fh);
        frame.Clear();
        if (!builder::RenderPhotoToFrame(imaging, path, frame, &error)) return line + " fit failed: " + error;
        char digest[32];
        std::snprintf(digest, sizeof digest, " %016llx", static_cast<unsigned long long>(Fnv1a(frame.Data(), frame.ByteSize())));
        line += digest;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    if (argc == 3 && std::string(argv[1]) == "--make") return Make(argv[2]);
#endif
    if (argc != 2) {
        std::fprintf(stderr, "usage: photo_digest FOLDER\n");
        return 2;
    }
#ifdef _WIN32
    builder::GdiplusSession session;
    if (!session.Started()) return 1;
    builder::GdiplusImagingBackend imaging;
#else
    LinuxImagingBackend imaging;
#endif
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(argv[1])) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::printf("%s: %s\n", name.c_str(), Line(imaging, (fs::path(argv[1]) / name).string()).c_str());
    }
    return 0;
}
