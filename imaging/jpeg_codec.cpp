#include "imaging/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "core/image_damage.h"
#include "core/photo_fitting.h"

namespace slide {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    const char* damage;  // what a warning found wrong with the data, when damage is refused
};

void ExitWithMessage(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void NoOutput(j_common_ptr) {}

// libjpeg goes on after these warnings with made-up data (grey rows for a file that ends
// early): the picture it gives is not the photo.
const char* DamageOfWarning(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
            return "the data ends early";
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            return "the picture data is corrupt";
        default:
            return nullptr;
    }
}

// A warning that tells of damaged data ends the decode like an error.
void RefuseDamage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->damage = DamageOfWarning(info->err->msg_code);
    if (manager->damage != nullptr) std::longjmp(manager->jump, 1);
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// libjpeg's error handler for one codec: errors are kept as text in MANAGER and jump back to
// the setjmp the caller made on manager.jump; warnings are dropped, or with `refuseDamaged`
// those that tell of damaged data jump back as well, with manager.damage set.
jpeg_error_mgr* UseErrorManager(ErrorManager& manager, bool refuseDamaged = false) {
    jpeg_error_mgr* err = jpeg_std_error(&manager.base);
    manager.base.error_exit = ExitWithMessage;
    manager.base.output_message = NoOutput;
    if (refuseDamaged) manager.base.emit_message = RefuseDamage;
    return err;
}

// Why the decode that MANAGER watched jumped back.
std::string Failure(const ErrorManager& manager) {
    return manager.damage != nullptr ? DamagedReason(manager.damage)
                                     : std::string("JPEG: ") + manager.message;
}

// Starts reading the JPEG in BYTES with INFO (its error manager already set up, libjpeg's own
// errors jump to the caller's setjmp) and refuses what is not decoded here: CMYK pictures and
// pictures whose declared size is outside BUDGET. libjpeg may allocate at most the budget's
// library memory, so a picture that needs more (its coefficients, when progressive) stops
// with libjpeg's out-of-memory error instead of taking what it asks for. On refusal INFO is
// destroyed and ERROR says why.
bool ReadDecodableHeader(jpeg_decompress_struct& info, const uint8_t* bytes, size_t count,
                         const DecodeBudget& budget, std::string* error) {
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = static_cast<long>(budget.LibraryMemoryBytes());
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(count));
    jpeg_read_header(&info, TRUE);
    std::string refusal;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        refusal = "JPEG: CMYK pictures are not read";
    } else if (!budget.Allows(info.image_width, info.image_height)) {
        refusal = TooLargeToDecode(info.image_width, info.image_height);
    }
    if (!refusal.empty()) {
        jpeg_destroy_decompress(&info);
        SetError(error, refusal);
        return false;
    }
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
                const DecodeBudget& budget, bool refuseDamaged) {
    if (count < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        SetError(error, "not a JPEG file");
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    info.err = UseErrorManager(manager, refuseDamaged);
    BgraImage result;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        SetError(error, Failure(manager));
        return false;
    }
    if (!ReadDecodableHeader(info, bytes, count, budget, error)) return false;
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

bool FitJpegToFrame(const uint8_t* bytes, size_t count, FrameBuffer& frame, std::string* error,
                    const DecodeBudget& budget, bool refuseDamaged) {
    if (count < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        SetError(error, "not a JPEG file");
        return false;
    }
    if (frame.Empty()) {
        SetError(error, "no frame");
        return false;
    }
    jpeg_decompress_struct info{};
    ErrorManager manager{};
    info.err = UseErrorManager(manager, refuseDamaged);
    // Everything that owns memory is made before the setjmp, so that a libjpeg error that
    // jumps back still frees it.
    std::vector<uint8_t> row;
    std::vector<uint32_t> columns;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        SetError(error, Failure(manager));
        return false;
    }
    if (!ReadDecodableHeader(info, bytes, count, budget, error)) return false;
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const uint32_t W = info.output_width, H = info.output_height;
    const builder::PhotoFit fit = builder::ComputeFit(W, H, frame.Width(), frame.Height());
    columns = builder::SourceColumnOffsets(fit, W, 3);
    row.resize(static_cast<size_t>(W) * 3);
    JSAMPROW rowPointer = row.data();

    // Fitted rows counted from the bottom sample source rows counted from the top: the
    // highest fitted row samples the first source row needed. Rows are decoded in file order.
    int32_t y = fit.height - 1;
    while (y >= 0 && builder::SourceIndex(y, fit.scaleY) >= H) --y;
    uint32_t loaded = UINT32_MAX;
    for (; y >= 0; --y) {
        const uint32_t source = H - 1 - builder::SourceIndex(y, fit.scaleY);
        if (source != loaded) {
            if (source > info.output_scanline) {
                if (info.progressive_mode) {
                    // libjpeg-turbo's skipping can hang on damaged progressive data, and a
                    // progressive picture is entropy-decoded whole before its first row anyway:
                    // the rows in between are read instead (the same rows follow).
                    while (info.output_scanline < source && jpeg_read_scanlines(&info, &rowPointer, 1) == 1) {
                    }
                } else {
                    jpeg_skip_scanlines(&info, source - info.output_scanline);
                }
            }
            jpeg_read_scanlines(&info, &rowPointer, 1);
            loaded = source;
        }
        uint8_t* dst = frame.Pixel(fit.offsetX, fit.offsetY + y);
        for (const uint32_t offset : columns) {
            const uint8_t* s = row.data() + offset;
            dst[0] = s[0];
            dst[1] = s[1];
            dst[2] = s[2];
            dst += 3;
        }
    }
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool EncodeJpeg(const FrameBuffer& frame, int quality, std::vector<uint8_t>& bytes,
                std::string* error) {
    return EncodeJpeg(frame, quality, JpegLayout{}, bytes, error);
}

bool EncodeJpeg(const FrameBuffer& frame, int quality, const JpegLayout& layout,
                std::vector<uint8_t>& bytes, std::string* error) {
    if (frame.Empty()) {
        SetError(error, "empty picture");
        return false;
    }
    jpeg_compress_struct info{};
    ErrorManager manager{};
    info.err = UseErrorManager(manager);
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
    if (layout.grey) {
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    } else {
        info.comp_info[0].h_samp_factor = layout.lumaH;
        info.comp_info[0].v_samp_factor = layout.lumaV;
    }
    if (layout.progressive) jpeg_simple_progression(&info);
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
