#include "imaging/linux_imaging_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "core/file_access.h"
#include "core/payload_format.h"

namespace slide {

using builder::ExportResult;

bool DecodeImageBytes(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
                      const DecodeBudget& budget) {
    switch (DetectImageFormat(bytes, count)) {
        case ImageFormat::Jpeg:
            return DecodeJpeg(bytes, count, image, error, budget);
        case ImageFormat::Bmp:
            return DecodeBmp(bytes, count, image, error, budget);
        case ImageFormat::Png: {
            RgbImage rgb;
            if (!DecodePng(bytes, count, rgb, error, budget)) return false;
            image.width = static_cast<uint32_t>(rgb.width);
            image.height = static_cast<uint32_t>(rgb.height);
            image.pixels.resize(image.Stride() * image.height);
            const uint8_t* src = rgb.pixels.data();
            uint8_t* dst = image.pixels.data();
            for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 255;
                src += 3;
                dst += 4;
            }
            return true;
        }
        case ImageFormat::Unknown:
            break;
    }
    if (error) *error = "not a JPEG, PNG or BMP picture";
    return false;
}

bool DecodeImageFile(const std::string& path, BgraImage& image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (error) *error = "cannot read the file";
        return false;
    }
    return DecodeImageBytes(bytes.data(), bytes.size(), image, error);
}

namespace {

builder::ClassId MakeId(uint8_t last) {
    // The Windows library's encoder identifiers share all bytes but the first.
    builder::ClassId id{0x00, 0xF4, 0x7C, 0x55, 0x04, 0x1A, 0xD3, 0x11,
                        0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E};
    id[0] = last;
    return id;
}

class BgraPhoto final : public builder::DecodedPhoto {
public:
    explicit BgraPhoto(BgraImage image) : image_(std::move(image)) {}
    uint32_t Width() const override { return image_.width; }
    uint32_t Height() const override { return image_.height; }
    bool LockArgb(builder::ArgbPixels& pixels) override {
        pixels.scan0 = image_.pixels.data();
        pixels.stride = static_cast<ptrdiff_t>(image_.Stride());
        pixels.width = image_.width;
        pixels.height = image_.height;
        return true;
    }
    void Unlock() override {}

private:
    BgraImage image_;
};

ExportResult Result(ExportResult::Status status, std::string message) {
    ExportResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

}  // namespace

std::vector<builder::EncoderInfo> StandardEncoders() {
    return {
        {MakeId(0x00), "image/bmp", "*.BMP;*.DIB;*.RLE"},
        {MakeId(0x01), "image/jpeg", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
        {MakeId(0x02), "image/gif", "*.GIF"},
        {MakeId(0x05), "image/tiff", "*.TIF;*.TIFF"},
        {MakeId(0x06), "image/png", "*.PNG"},
    };
}

ExportResult EncodeFrame(const FrameBuffer& frame, const std::string& mimeType, int32_t quality,
                         std::vector<uint8_t>& bytes) {
    std::string error;
    bool ok = false;
    if (mimeType == "image/jpeg") {
        ok = EncodeJpeg(frame, quality, bytes, &error);
    } else if (mimeType == "image/bmp") {
        ok = EncodeBmp(frame, bytes, &error);
    } else if (mimeType == "image/png") {
        ok = EncodePng(FrameToImage(frame), bytes, &error);
    } else {
        return Result(ExportResult::Status::Unsupported,
                      "pictures of type " + mimeType + " cannot be written on this system");
    }
    if (!ok) return Result(ExportResult::Status::Failed, error);
    return Result(ExportResult::Status::Saved, {});
}

std::unique_ptr<builder::DecodedPhoto> LinuxImagingBackend::DecodeFile(const std::string& path,
                                                                       std::string* error) {
    BgraImage image;
    if (!DecodeImageFile(path, image, error)) return nullptr;
    return std::make_unique<BgraPhoto>(std::move(image));
}

bool LinuxImagingBackend::FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (error) *error = "cannot read the file";
        return false;
    }
    switch (DetectImageFormat(bytes.data(), bytes.size())) {
        case ImageFormat::Jpeg:
            return FitJpegToFrame(bytes.data(), bytes.size(), frame, error);
        case ImageFormat::Png:
            return FitPngToFrame(bytes.data(), bytes.size(), frame, error);
        default:
            break;
    }
    BgraImage image;
    if (!DecodeImageBytes(bytes.data(), bytes.size(), image, error)) return false;
    const builder::ArgbPixels pixels{image.pixels.data(), static_cast<ptrdiff_t>(image.Stride()), image.width,
                                     image.height};
    return builder::FitPhotoToFrame(pixels, frame);
}

ExportResult LinuxImagingBackend::ExportFrame(const FrameBuffer& frame, const std::string& path,
                                              int32_t quality) {
    builder::EncoderChoice choice = builder::ChooseEncoder(path, StandardEncoders());
    if (!choice.found) {
        return Result(ExportResult::Status::NoEncoder,
                      "no image encoder handles the file name " + path);
    }
    choice.SetQuality(quality);
    std::vector<uint8_t> bytes;
    ExportResult encoded = EncodeFrame(frame, choice.mimeType, choice.quality, bytes);
    if (!encoded.Saved()) return encoded;
    // Replaces a file at `path`: the build only passes names it has chosen itself.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Result(ExportResult::Status::Failed, std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        const std::string why = std::strerror(written ? errno : writeErrno);
        std::remove(path.c_str());
        return Result(ExportResult::Status::Failed, why);
    }
    return Result(ExportResult::Status::Saved, {});
}

}  // namespace slide
