// Writes the fuzz targets' seed corpora: a few small, valid files of each kind (and a few that
// declare far more than they hold), from which the fuzzer mutates.
//   make_fuzz_corpus FOLDER   writes FOLDER/<target>/<name>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "tests/core/exif_fixtures.h"
#include "tests/hostile/hostile_files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

slide::FrameBuffer Picture(int32_t w, int32_t h) {
    slide::FrameBuffer frame(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = frame.Pixel(x, y);
            p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h), p[2] = uint8_t((x ^ y) * 8);
        }
    }
    return frame;
}

Bytes Jpeg(int32_t w, int32_t h, slide::JpegLayout layout) {
    Bytes out;
    slide::EncodeJpeg(Picture(w, h), 60, layout, out, nullptr);
    return out;
}

Bytes Png(int32_t w, int32_t h) {
    Bytes out;
    slide::EncodePng(slide::FrameToImage(Picture(w, h)), out, nullptr);
    return out;
}

Bytes Bmp(int32_t w, int32_t h) {
    Bytes out;
    slide::EncodeBmp(Picture(w, h), out, nullptr);
    return out;
}

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus FOLDER\n";
        return 2;
    }
    using slide::hostile::JpegDeclaring;
    using slide::hostile::PngDeclaring;
    using slide::hostile::ShowFile;
    const fs::path root = argv[1];
    slide::JpegLayout progressive, grey, full;
    progressive.progressive = true;
    grey.grey = true;
    full.lumaH = full.lumaV = 1;

    const fs::path images = root / "image_fit_fuzz";
    Write(images, "baseline.jpg", Jpeg(24, 16, {}));
    Write(images, "progressive.jpg", Jpeg(17, 9, progressive));
    Write(images, "grey.jpg", Jpeg(8, 20, grey));
    Write(images, "full-chroma.jpg", Jpeg(12, 12, full));
    Write(images, "rgb.png", Png(20, 14));
    Write(images, "tall.png", Png(3, 30));
    Write(images, "picture.bmp", Bmp(13, 7));
    Write(images, "declares-huge.jpg", JpegDeclaring(60000, 60000));
    Write(images, "declares-huge.png", PngDeclaring(32768, 32768));

    const fs::path player = root / "player_decode_fuzz";
    Write(player, "three-formats.scr", ShowFile(40, 30, {Jpeg(40, 30, {}), Png(40, 30), Bmp(40, 30)}));
    Write(player, "other-size.scr", ShowFile(32, 20, {Jpeg(16, 16, progressive), Png(64, 40)}));
    Write(player, "huge-records.scr", ShowFile(40, 30, {PngDeclaring(32768, 32768), JpegDeclaring(16384, 16384)}));

    namespace exif = slide::exif_fixtures;
    const fs::path exifs = root / "exif_reader_fuzz";
    exif::ExifFields dated;
    dated.orientation = 6;
    dated.date = "2024:05:17 14:03:59";
    Write(exifs, "turned-ii.jpg", exif::WithSegment(Jpeg(8, 8, {}), exif::App1(exif::ExifBlock(dated))));
    dated.bigEndian = true;
    dated.orientation = 5;
    Write(exifs, "mirrored-mm.jpg", exif::WithSegment(Jpeg(8, 8, {}), exif::App1(exif::ExifBlock(dated))));
    Write(exifs, "block-mm.tif", exif::ExifBlock(dated));
    Write(exifs, "orientation-only.jpg", exif::WithOrientation(Jpeg(8, 8, {}), 8));

    const fs::path reader = root / "payload_reader_fuzz";
    Write(reader, "three-records.scr", ShowFile(16, 12, {{1, 2, 3}, Bytes(40, 7), {}}));
    Write(reader, "one-record.scr", ShowFile(1920, 1080, {Bytes(10, 9)}));
    Write(reader, "giant-frame.scr", ShowFile(32768, 21845, {{0xFF, 0xD8, 0xFF, 0xD9}}));
    Write(reader, "no-payload.scr", Bytes(64, 0));
    return 0;
}
