#include "imaging/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace slide {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ExitWithMessage(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void NoOutput(j_common_ptr) {}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

bool DecodeJpeg(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error) {
    if (count < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        SetError(error, "not a JPEG file");
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = ExitWithMessage;
    manager.base.output_message = NoOutput;
    BgraImage result;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        SetError(error, std::string("JPEG: ") + manager.message);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        SetError(error, "JPEG: CMYK pictures are not read");
        return false;
    }
    if (info.image_width > kMaxDecodedSide || info.image_height > kMaxDecodedSide ||
        static_cast<uint64_t>(info.image_width) * info.image_height > (uint64_t{1} << 28)) {
        jpeg_destroy_decompress(&info);
        SetError(error, "JPEG: the picture is too large to decode");
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    result.width = info.output_width;
    result.height = info.output_height;
    result.pixels.resize(static_cast<size_t>(result.width) * result.height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[4];
        JDIMENSION wanted = 0;
        for (; wanted < 4 && info.output_scanline + wanted < info.output_height; ++wanted) {
            rows[wanted] = result.Row(info.output_scanline + wanted);
        }
        jpeg_read_scanlines(&info, rows, wanted);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    image = std::move(result);
    return true;
}

bool EncodeJpeg(const FrameBuffer& frame, int quality, std::vector<uint8_t>& bytes,
                std::string* error) {
    if (frame.Empty()) {
        SetError(error, "empty picture");
        return false;
    }
    jpeg_compress_struct info{};
    ErrorManager manager{};
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = ExitWithMessage;
    manager.base.output_message = NoOutput;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(manager.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        SetError(error, std::string("JPEG: ") + manager.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(frame.Width());
    info.image_height = static_cast<JDIMENSION>(frame.Height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The frame's last memory row is the top of the picture.
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(frame.Row(frame.Height() - 1 - static_cast<int32_t>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

}  // namespace slide
