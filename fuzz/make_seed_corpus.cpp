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
#include "tests/core/upright_fixtures.h"
#include "tests/hostile/hostile_files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Colour ramps with a fine pattern: the first byte climbs with x, the second with y, and the third
// is (x ^ y) * 8 kept to 8 bits, so an x ^ y of 33 gives 264 and is stored as 8.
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

// A small palette bitmap of `bits` (1, 4 or 8) per pixel: info header, four colours, rows
// bottom-up, each padded to 4 bytes.
Bytes PaletteBmp(int32_t w, int32_t h, uint16_t bits) {
    const uint32_t stride = (uint32_t(w) * bits + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + 4 * 4;
    Bytes b;
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    b.push_back('B'), b.push_back('M');
    u32(offset + stride * uint32_t(h)), u32(0), u32(offset);
    // Four colours are declared at each depth. At 1 bit that is more than the two an index can
    // reach, so DecodeBmp reads two entries, and the pixel offset still skips all four.
    u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(bits), u32(0), u32(stride * uint32_t(h)), u32(0),
        u32(0), u32(4), u32(0);
    // Written low byte first, 0xFF0000 becomes 00 00 FF 00, which is red in the blue, green, red
    // order of a palette entry.
    for (uint32_t colour : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu}) u32(colour);
    for (int32_t y = 0; y < h; ++y) {
        // At 8 bits the mask 3 keeps indices within the four colours. The mask 0x55 lets 4-bit
        // indices reach 4 and 5, past the stored entries, which DecodeBmp shows as black: byte 1
        // of row 0 is 37 & 0x55 = 5.
        for (uint32_t x = 0; x < stride; ++x) b.push_back(uint8_t((x * 37 + uint32_t(y) * 11) & (bits == 8 ? 3 : 0x55)));
    }
    return b;
}

// `bytes` with the 32-bit little-endian field at `at` set to `value`.
Bytes Patched(Bytes bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
    return bytes;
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
    // 40 x 30 is the screen size player_decode_fuzz passes to the header read, and that target
    // decodes at most the first four records.
    Write(player, "three-formats.scr", ShowFile(40, 30, {Jpeg(40, 30, {}), Png(40, 30), Bmp(40, 30)}));
    Write(player, "other-size.scr", ShowFile(32, 20, {Jpeg(16, 16, progressive), Png(64, 40)}));
    Write(player, "huge-records.scr", ShowFile(40, 30, {PngDeclaring(32768, 32768), JpegDeclaring(16384, 16384)}));

    namespace exif = slide::exif_fixtures;
    const fs::path exifs = root / "exif_reader_fuzz";
    exif::ExifFields dated;
    dated.orientation = 6;
    dated.date = "2024:05:17 14:03:59";
    Write(exifs, "turned-ii.jpg", exif::WithSegment(Jpeg(8, 8, {}), exif::App1(exif::ExifBlock(dated))));
    // `dated` is changed in place, so the order of these writes matters: the date carries over
    // from the seed before.
    dated.bigEndian = true;
    dated.orientation = 5;
    Write(exifs, "mirrored-mm.jpg", exif::WithSegment(Jpeg(8, 8, {}), exif::App1(exif::ExifBlock(dated))));
    Write(exifs, "block-mm.tif", exif::ExifBlock(dated));
    Write(exifs, "orientation-only.jpg", exif::WithOrientation(Jpeg(8, 8, {}), 8));

    // Bitmaps of each layout the reader takes, and two it refuses.
    const fs::path bitmaps = root / "bmp_reader_fuzz";
    Write(bitmaps, "bottom-up-24.bmp", Bmp(13, 7));
    // Byte 22 is the height field, 8 bytes into the info header. Stored as 0xFFFFFFF9 it reads
    // back as -7, which marks rows running from the top down.
    Write(bitmaps, "top-down-24.bmp", Patched(Bmp(13, 7), 22, uint32_t(-7)));
    Write(bitmaps, "palette-1.bmp", PaletteBmp(9, 3, 1));
    Write(bitmaps, "palette-4.bmp", PaletteBmp(5, 4, 4));
    Write(bitmaps, "palette-8.bmp", PaletteBmp(6, 2, 8));
    slide::upright_fixtures::Picture alpha{3, 2, Bytes(3 * 2 * 4, 0x80)};
    Write(bitmaps, "alpha-v5-32.bmp", slide::upright_fixtures::BmpWithAlpha(alpha));
    // Byte 30 is the compression field; 1 marks run-length coding, which DecodeBmp refuses.
    Write(bitmaps, "run-length-8.bmp", Patched(PaletteBmp(6, 2, 8), 30, 1));
    // The inner call sets the width and the outer one the height. DecodeBmp refuses the 3.6
    // billion pixels by the target's budget before it looks for the pixel data.
    Write(bitmaps, "declares-huge.bmp", Patched(Patched(Bmp(4, 4), 18, 60000), 22, 60000));

    // Option values and whole command lines (words separated by zero bytes).
    const fs::path commandLines = root / "command_line_fuzz";
    const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    Write(commandLines, "size", text("1920x1080"));
    Write(commandLines, "effects", text("1,5,20-26"));
    Write(commandLines, "number", text("-0.25e3"));
    Write(commandLines, "window-id", text("0x1a00003"));
    Write(commandLines, "exif-date", text("2024:02:29 23:59:58"));
    // The target starts a new word at each zero byte, which gives six words here. A digit from 0
    // to 7 directly after \0 would be taken as part of the octal escape.
    constexpr char words[] = "render\0show.scr\0--size=640x480\0--out\0frames\0--verbose";
    // The explicit length carries the text past its first zero byte, and the - 1 drops the
    // literal's own terminator, which would add an empty seventh word.
    Write(commandLines, "words", text(std::string(words, sizeof words - 1)));

    const fs::path reader = root / "payload_reader_fuzz";
    Write(reader, "three-records.scr", ShowFile(16, 12, {{1, 2, 3}, Bytes(40, 7), {}}));
    Write(reader, "one-record.scr", ShowFile(1920, 1080, {Bytes(10, 9)}));
    // 32768 x 21845 is 715,816,960 pixels, above the 2^27 that payload_reader_fuzz tolerates after
    // a successful header read.
    Write(reader, "giant-frame.scr", ShowFile(32768, 21845, {{0xFF, 0xD8, 0xFF, 0xD9}}));
    Write(reader, "no-payload.scr", Bytes(64, 0));
    return 0;
}
