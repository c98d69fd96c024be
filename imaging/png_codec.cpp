#include "imaging/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>

#include "core/photo_fitting.h"
#include "core/upright_photo.h"
#include "core/disk_file.h"

namespace slide {

namespace {

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

struct ReadSource {
    const uint8_t* bytes;
    size_t count;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (n > src->count - src->pos) png_error(png, "unexpected end of data");
    std::memcpy(out, src->bytes + src->pos, n);
    src->pos += n;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void FlushNothing(png_structp) {}

void ErrorToText(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The largest ancillary chunk (text, colour profile) libpng may hold in memory: far beyond
// any real colour profile, and the bound for decompressing compressed text chunks as well.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// A read of BYTES set up with the transforms to 8-bit RGB (BGR when `bgr`), the header read,
// and its size checked against BUDGET. libpng errors jump to the setjmp made by the caller on
// png_jmpbuf(png) after Open; refusals before that come back as false with `message` set.
class PngReader {
public:
    PngReader(const uint8_t* bytes, size_t count) : src_{bytes, count, 0} {}
    ~PngReader() {
        if (png_) png_destroy_read_struct(&png_, &info_, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Checks the signature and the declared size, and creates libpng's structures.
    bool Create(const DecodeBudget& budget) {
        uint32_t w = 0, h = 0;
        if (src_.count < 8 || png_sig_cmp(src_.bytes, 0, 8) != 0) {
            message = "not a PNG file";
            return false;
        }
        if (ReadDeclaredImageSize(src_.bytes, src_.count, w, h) && !budget.Allows(w, h)) {
            message = TooLargeToDecode(w, h);
            tooLarge = true;
            return false;
        }
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, ErrorToText, IgnoreWarning);
        if (!png_) return false;
        info_ = png_create_info_struct(png_);
        if (!info_) return false;
        budget_ = budget;
        return true;
    }
    png_structp Png() { return png_; }
    png_infop Info() { return info_; }

    // Inside the setjmp: reads the header and sets up the transforms: 8-bit RGB (BGR when
    // `bgr`), and with `withAlpha` a fourth byte per pixel, the alpha of the picture (from
    // its alpha channel or tRNS chunk) or 255. The size is checked again on what libpng
    // read, in case the file holds a second header after the first.
    void ReadHeader(bool bgr, bool withAlpha = false) {
        png_set_read_fn(png_, &src_, ReadFromMemory);
        png_set_user_limits(png_, budget_.maxSide, budget_.maxSide);
        png_set_chunk_malloc_max(png_, kMaxChunkBytes);
        png_read_info(png_, info_);
        width = png_get_image_width(png_, info_);
        height = png_get_image_height(png_, info_);
        if (!budget_.Allows(width, height)) {
            message = TooLargeToDecode(width, height);
            tooLarge = true;
            png_longjmp(png_, 1);
        }
        interlaced = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
        png_set_expand(png_);
        png_set_strip_16(png_);
        png_set_gray_to_rgb(png_);
        const bool alpha = (png_get_color_type(png_, info_) & PNG_COLOR_MASK_ALPHA) != 0 ||
                           png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        channels = withAlpha ? 4 : 3;
        if (!withAlpha) {
            png_set_strip_alpha(png_);
        } else if (!alpha) {
            png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
        }
        if (bgr) png_set_bgr(png_);
        if (interlaced) png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        if (png_get_rowbytes(png_, info_) != static_cast<size_t>(width) * channels) {
            png_error(png_, "unexpected pixel layout");
        }
    }

    std::string message = "damaged PNG data";
    bool tooLarge = false;
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false;
    uint32_t channels = 3;  // bytes per pixel of each row read

private:
    ReadSource src_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    DecodeBudget budget_;
};

std::string PngError(const PngReader& reader) {
    return reader.tooLarge ? reader.message : "PNG: " + reader.message;
}

}  // namespace

namespace {

// The whole picture, rows top-down in one buffer, with the transforms of ReadHeader.
bool ReadWholePicture(const uint8_t* bytes, size_t count, const DecodeBudget& budget, bool bgr,
                      bool withAlpha, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                      std::string* error) {
    PngReader reader(bytes, count);
    if (!reader.Create(budget)) {
        SetError(error, PngError(reader));
        return false;
    }
    std::vector<png_bytep> rows;
    std::vector<uint8_t> result;
    png_structp png = reader.Png();
    if (setjmp(png_jmpbuf(png))) {
        SetError(error, PngError(reader));
        return false;
    }
    reader.ReadHeader(bgr, withAlpha);
    const size_t rowBytes = static_cast<size_t>(reader.width) * reader.channels;
    result.resize(rowBytes * reader.height);
    rows.resize(reader.height);
    for (uint32_t y = 0; y < reader.height; ++y) rows[y] = result.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    pixels = std::move(result);
    width = reader.width;
    height = reader.height;
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* bytes, size_t count, RgbImage& image, std::string* error,
               const DecodeBudget& budget) {
    uint32_t width = 0, height = 0;
    if (!ReadWholePicture(bytes, count, budget, false, false, image.pixels, width, height, error)) return false;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    return true;
}

bool DecodePngBgra(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
                   const DecodeBudget& budget) {
    return ReadWholePicture(bytes, count, budget, true, true, image.pixels, image.width, image.height, error);
}

bool FitPngToFrame(const uint8_t* bytes, size_t count, FrameBuffer& frame, std::string* error,
                   const DecodeBudget& budget) {
    if (frame.Empty()) {
        SetError(error, "no frame");
        return false;
    }
    PngReader reader(bytes, count);
    if (!reader.Create(budget)) {
        SetError(error, PngError(reader));
        return false;
    }
    // Everything that owns memory is made before the setjmp, so that a libpng error that
    // jumps back still frees it.
    std::vector<uint8_t> row;
    std::vector<uint32_t> columns;
    std::vector<uint8_t> whole;
    std::vector<png_bytep> rows;
    png_structp png = reader.Png();
    if (setjmp(png_jmpbuf(png))) {
        SetError(error, PngError(reader));
        return false;
    }
    // Blue, green, red, alpha: each sampled pixel is composed over black.
    reader.ReadHeader(true, true);
    const uint32_t W = reader.width, H = reader.height;
    const size_t rowBytes = static_cast<size_t>(W) * 4;
    if (reader.interlaced) {
        // The passes interleave rows and columns: the whole picture is needed.
        whole.resize(rowBytes * H);
        rows.resize(H);
        for (uint32_t y = 0; y < H; ++y) rows[y] = whole.data() + rowBytes * y;
        png_read_image(png, rows.data());
    }
    const builder::PhotoFit fit = builder::ComputeFit(W, H, frame.Width(), frame.Height());
    columns = builder::SourceColumnOffsets(fit, W, 4);
    if (!reader.interlaced) row.resize(rowBytes);

    // Fitted rows counted from the bottom sample source rows counted from the top: the
    // highest fitted row samples the first source row needed. Rows arrive in file order.
    int32_t y = fit.height - 1;
    while (y >= 0 && builder::SourceIndex(y, fit.scaleY) >= H) --y;
    uint32_t next = 0;  // the next file row libpng delivers
    for (; y >= 0; --y) {
        const uint32_t source = H - 1 - builder::SourceIndex(y, fit.scaleY);
        const uint8_t* src = nullptr;
        if (reader.interlaced) {
            src = whole.data() + rowBytes * source;
        } else {
            while (next <= source) {
                png_read_row(png, row.data(), nullptr);
                ++next;
            }
            src = row.data();
        }
        uint8_t* dst = frame.Pixel(fit.offsetX, fit.offsetY + y);
        for (const uint32_t offset : columns) {
            const uint8_t* s = src + offset;
            dst[0] = builder::OverBlack(s[0], s[3]);
            dst[1] = builder::OverBlack(s[1], s[3]);
            dst[2] = builder::OverBlack(s[2], s[3]);
            dst += 3;
        }
    }
    return true;
}

namespace {

// Writes an 8-bit RGB PNG of `rows` (top row first, BGR order when `bgr`) into `bytes`.
bool WriteRgbPng(int32_t width, const std::vector<png_const_bytep>& rows, bool bgr, PngSpeed speed,
                 std::vector<uint8_t>& bytes, std::string* error) {
    if (width < 1 || rows.empty()) {
        SetError(error, "empty picture");
        return false;
    }
    std::string message = "cannot encode PNG";
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, ErrorToText, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        SetError(error, "PNG: " + message);
        return false;
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows.size()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (speed == PngSpeed::Fast) {
        // zlib's fastest level, and one filter for every row instead of trying all five on each:
        // seven times faster than the defaults on photos, for files a few percent larger.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        out.reserve(static_cast<size_t>(width) * rows.size() * 2);
    }
    png_write_info(png, info);
    if (bgr) png_set_bgr(png);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bytes = std::move(out);
    return true;
}

}  // namespace

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error) {
    if (image.width < 1 || image.height < 1) {
        SetError(error, "empty picture");
        return false;
    }
    std::vector<png_const_bytep> rows(static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) rows[static_cast<size_t>(y)] = image.Row(y);
    return WriteRgbPng(image.width, rows, false, PngSpeed::Small, bytes, error);
}

bool EncodeFramePng(const FrameBuffer& frame, PngSpeed speed, std::vector<uint8_t>& bytes, std::string* error) {
    if (frame.Empty()) {
        SetError(error, "empty picture");
        return false;
    }
    // The frame's last memory row is the top of the picture.
    std::vector<png_const_bytep> rows(static_cast<size_t>(frame.Height()));
    for (int32_t y = 0; y < frame.Height(); ++y) rows[static_cast<size_t>(y)] = frame.Row(frame.Height() - 1 - y);
    return WriteRgbPng(frame.Width(), rows, true, speed, bytes, error);
}

bool ReadPngFile(const std::string& path, RgbImage& image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        SetError(error, "cannot read " + path);
        return false;
    }
    return DecodePng(bytes.data(), bytes.size(), image, error);
}

bool WritePngFile(const std::string& path, const RgbImage& image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!EncodePng(image, bytes, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        SetError(error, "cannot create " + path);
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        SetError(error, "cannot write " + path);
        return false;
    }
    return true;
}

}  // namespace slide
