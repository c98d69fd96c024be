#include "imaging/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>

#include "player/engine/file_access.h"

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

}  // namespace

bool DecodePng(const uint8_t* bytes, size_t count, RgbImage& image, std::string* error) {
    if (count < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        SetError(error, "not a PNG file");
        return false;
    }
    std::string message = "damaged PNG data";
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, ErrorToText, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    ReadSource src{bytes, count, 0};
    std::vector<png_bytep> rows;
    RgbImage result;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        SetError(error, "PNG: " + message);
        return false;
    }
    png_set_read_fn(png, &src, ReadFromMemory);
    png_set_user_limits(png, 32768, 32768);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    result.width = static_cast<int32_t>(png_get_image_width(png, info));
    result.height = static_cast<int32_t>(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != static_cast<size_t>(result.width) * 3) {
        png_error(png, "unexpected pixel layout");
    }
    result.pixels.resize(static_cast<size_t>(result.width) * result.height * 3);
    rows.resize(result.height);
    for (int32_t y = 0; y < result.height; ++y) rows[y] = result.Row(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image = std::move(result);
    return true;
}

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& bytes, std::string* error) {
    if (image.width < 1 || image.height < 1) {
        SetError(error, "empty picture");
        return false;
    }
    std::string message = "cannot encode PNG";
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, ErrorToText, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    std::vector<png_const_bytep> rows(image.height);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        SetError(error, "PNG: " + message);
        return false;
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < image.height; ++y) rows[y] = image.Row(y);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bytes = std::move(out);
    return true;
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
