/*
 * Turns photo files into pixels and finished frames into picture files. Reading goes from the
 * file's bytes through a damage check and format detection to the JPEG, PNG or BMP decoder, and
 * ends either in an upright photo object that owns its pixels or directly in a caller's frame.
 * Writing picks an encoder for the path, encodes the frame fully in memory and only then touches
 * the disk. Failures come back as text through an optional error pointer, or as a status with a
 * message when exporting.
 */
#include "imaging/linux_imaging_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "core/exif_reader.h"
#include "core/disk_file.h"
#include "core/image_damage.h"
#include "core/upright_photo.h"
#include "core/payload_format.h"

namespace slide {

using builder::ExportResult;

bool DecodeImageBytes(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
                      const DecodeBudget& budget, bool refuseDamaged) {
    // The budget goes to each decoder, but refuseDamaged only to the JPEG one, where libjpeg would
    // otherwise fill in for bad data and carry on.
    switch (DetectImageFormat(bytes, count)) {
        case ImageFormat::Jpeg:
            return DecodeJpeg(bytes, count, image, error, budget, refuseDamaged);
        case ImageFormat::Bmp:
            return DecodeBmp(bytes, count, image, error, budget);
        case ImageFormat::Png:
            return DecodePngBgra(bytes, count, image, error, budget);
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
    // Takes the default refuseDamaged = false: a JPEG cut off halfway can still succeed here with
    // made-up rows, while DecodeFile and FitPhotoFile refuse it.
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

// Owns the upright pixels, so LockArgb only has to describe them and Unlock has nothing to
// release. The pixels handed out must not be used after this object is gone.
class BgraPhoto final : public builder::DecodedPhoto {
public:
    explicit BgraPhoto(builder::UprightPhoto image) : image_(std::move(image)) {}
    uint32_t Width() const override { return image_.width; }
    uint32_t Height() const override { return image_.height; }
    bool LockArgb(builder::ArgbPixels& pixels) override {
        pixels = image_.Pixels();
        return true;
    }
    void Unlock() override {}

private:
    builder::UprightPhoto image_;
};

// The whole photo in `bytes` as a build takes it: a damaged one refused, the rest turned
// upright by its Exif orientation and composed over black.
bool DecodeBuildPhoto(const uint8_t* bytes, size_t count, builder::UprightPhoto& photo, std::string* error) {
    // Runs before the decode, so a file found damaged costs no pixel memory, and its text is
    // passed on unchanged.
    const std::string damage = FindImageDamage(bytes, count);
    if (!damage.empty()) {
        if (error) *error = damage;
        return false;
    }
    BgraImage image;
    if (!DecodeImageBytes(bytes, count, image, error, kPhotoBudget, true)) return false;
    builder::UprightPhoto stored;
    stored.width = image.width;
    stored.height = image.height;
    stored.pixels = std::move(image.pixels);
    photo = builder::MakeUprightPhoto(std::move(stored), ExifReader::FromJpeg(bytes, count).Orientation());
    return true;
}

ExportResult Result(ExportResult::Status status, std::string message) {
    ExportResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

}  // namespace

// An entry here does not make a format writable: its MIME type also needs a branch in EncodeFrame,
// which compares the same strings.
std::vector<builder::EncoderInfo> StandardEncoders() {
    return {
        {MakeId(0x00), "image/bmp", "*.BMP;*.DIB;*.RLE"},
        {MakeId(0x01), "image/jpeg", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
        {MakeId(0x02), "image/gif", "*.GIF"},
        {MakeId(0x05), "image/tiff", "*.TIF;*.TIFF"},
        {MakeId(0x06), "image/png", "*.PNG"},
    };
}

// Status Saved means only that bytes holds the encoded picture; nothing is on disk yet. The
// quality matters for JPEG alone.
ExportResult EncodeFrame(const FrameBuffer& frame, const std::string& mimeType, int32_t quality,
                         std::vector<uint8_t>& bytes) {
    std::string error;
    bool ok = false;
    if (mimeType == "image/jpeg") {
        ok = EncodeJpeg(frame, quality, bytes, &error);
    } else if (mimeType == "image/bmp") {
        ok = EncodeBmp(frame, bytes, &error);
    } else if (mimeType == "image/png") {
        // EncodePng takes rows from the top down in RGB order, so the frame is converted to such a
        // picture first.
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
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (error) *error = "cannot read the file";
        return nullptr;
    }
    builder::UprightPhoto photo;
    if (!DecodeBuildPhoto(bytes.data(), bytes.size(), photo, error)) return nullptr;
    return std::make_unique<BgraPhoto>(std::move(photo));
}

// Picks the cheapest route to the same fitted result. The row-by-row decoders write into the frame
// as they go, so after a failure partway it may already hold some rows of the photo.
bool LinuxImagingBackend::FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (error) *error = "cannot read the file";
        return false;
    }
    const std::string damage = FindImageDamage(bytes.data(), bytes.size());
    if (!damage.empty()) {
        if (error) *error = damage;
        return false;
    }
    switch (DetectImageFormat(bytes.data(), bytes.size())) {
        case ImageFormat::Jpeg:
            // A photo to be turned is decoded whole; the rest row by row.
            if (ExifReader::FromJpeg(bytes.data(), bytes.size()).Orientation() != kOrientationUpright) break;
            return FitJpegToFrame(bytes.data(), bytes.size(), frame, error, kPhotoBudget, true);
        case ImageFormat::Png:
            return FitPngToFrame(bytes.data(), bytes.size(), frame, error);
        default:
            break;
    }
    // Decoded whole, fitted through the turn without an upright copy.
    BgraImage image;
    // Reached by JPEGs that need turning, by BMPs and by unrecognised data, which fails here with
    // the error text of DecodeImageBytes.
    if (!DecodeImageBytes(bytes.data(), bytes.size(), image, error, kPhotoBudget, true)) return false;
    // Only a view: image has to stay alive and unchanged until the fit returns.
    const builder::ArgbPixels stored{image.pixels.data(), static_cast<ptrdiff_t>(image.Stride()), image.width,
                                     image.height};
    return builder::FitUprightToFrame(stored, ExifReader::FromJpeg(bytes.data(), bytes.size()).Orientation(), frame);
}

ExportResult LinuxImagingBackend::ExportFrame(const FrameBuffer& frame, const std::string& path,
                                              int32_t quality) {
    // A GIF or TIFF choice gets past this check and ends as Unsupported in EncodeFrame.
    builder::EncoderChoice choice = builder::ChooseEncoder(path, StandardEncoders());
    if (!choice.found) {
        return Result(ExportResult::Status::NoEncoder,
                      builder::NoEncoderFor(path));
    }
    choice.SetQuality(quality);
    std::vector<uint8_t> bytes;
    ExportResult encoded = EncodeFrame(frame, choice.mimeType, choice.quality, bytes);
    // Returning before fopen matters, because mode wb empties an existing file: a failed encode
    // leaves it as it was.
    if (!encoded.Saved()) return encoded;
    // Replaces a file at `path`: the build only passes names it has chosen itself.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Result(ExportResult::Status::Failed, std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Kept now because fclose may overwrite errno.
    const int writeErrno = errno;
    // Closed even after a short write, to release the handle. Buffered bytes may reach the disk
    // only here, so a full disk can show up as a failed close after a complete fwrite.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        // A complete write means the close failed and errno is current; otherwise the saved value
        // tells why. The text is made before remove, which can change errno too.
        const std::string why = std::strerror(written ? errno : writeErrno);
        std::remove(path.c_str());
        return Result(ExportResult::Status::Failed, why);
    }
    return Result(ExportResult::Status::Saved, {});
}

}  // namespace slide
