#pragma once
// The build's imaging on Windows, through the GDI+ flat API (gdiplus.dll): decoding photo
// files, locking pixels, 24-bit bitmaps over library memory, the vertical flip, the
// installed encoders and saving with encoder parameters.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/encoder_choice.h"
#include "core/imaging_backend.h"
#include "core/decode_budget.h"

namespace slide::builder {

// Starts the imaging library (version 1, no debug callback, background thread and external
// codecs allowed) and shuts it down when destroyed.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool Started() const { return status_ == 0; }

private:
    uintptr_t token_ = 0;
    int status_ = -1;
};

// A native image and the status of its last failed call. Destroying it disposes the image.
class GdiplusImage {
public:
    explicit GdiplusImage(void* nativeImage = nullptr) : image_(nativeImage) {}
    ~GdiplusImage();
    GdiplusImage(const GdiplusImage&) = delete;
    GdiplusImage& operator=(const GdiplusImage&) = delete;

    // From a file, without embedded colour management, as a build takes the photo: turned
    // upright by its Exif orientation and composed over black (both by our own code, so every
    // platform gives the same pixels). Ok() is false when it cannot be decoded, when it is
    // damaged (its data ends before its picture does) or when its size is outside `budget`.
    // The file is looked at first, so the library never decodes a damaged picture or one
    // that does not fit; the size the library reports is checked again before anyone can
    // lock the pixels. A refusal is kept in Refusal().
    static std::unique_ptr<GdiplusImage> FromFile(const std::string& path,
                                                  const DecodeBudget& budget = kPhotoBudget);
    // A width x height 24-bit bitmap whose pixels the library allocates.
    static std::unique_ptr<GdiplusImage> Create24(int32_t width, int32_t height);

    bool Ok() const { return image_ != nullptr; }
    void* Native() const { return image_; }
    int LastStatus() const { return lastStatus_; }
    // Why FromFile refused the picture: "too large to decode: W x H" or "it is damaged: ...";
    // empty otherwise.
    const std::string& Refusal() const { return refusal_; }
    // Why there is no image, in words for the user: the refusal, or the library's status.
    std::string FailureReason() const;
    // Keeps a failing status and returns it.
    int Record(int status) {
        if (status != 0) lastStatus_ = status;
        return status;
    }

private:
    // An opaque 32-bit bitmap of `decoded`'s pixels turned upright and composed over black,
    // in place of `decoded`; a bitmap's own alpha (`bitmapAlpha`, top-down, one byte a pixel)
    // replaces the library's when given.
    static std::unique_ptr<GdiplusImage> Upright(std::unique_ptr<GdiplusImage> decoded, int orientation,
                                                 const std::vector<uint8_t>& bitmapAlpha);

    void* image_;
    int lastStatus_ = 0;
    std::vector<uint8_t> ownPixels_;  // the pixels of a bitmap made over memory of ours
    std::string refusal_;
};

// Chooses an installed encoder from a file name or MIME type and saves images with it.
class ImageFileSaver {
public:
    explicit ImageFileSaver(const std::string& nameOrType);
    void SetQuality(int32_t value) { choice_.SetQuality(value); }
    const EncoderChoice& Choice() const { return choice_; }
    // 0 on success; 1 without touching the file system when no encoder was found; otherwise
    // the library's status, which is also recorded in the image.
    int Save(GdiplusImage& image, const std::string& path);

private:
    EncoderChoice choice_;
};

// The installed encoders in the library's order; empty when the list cannot be read.
std::vector<EncoderInfo> InstalledEncoders();

// Writes a bottom-up frame upright to `path` with the encoder the path's extension selects:
// a 24-bit bitmap is filled row by row at the lock's pitch, flipped vertically and saved.
// Returns the saver's status.
int ExportFrame(const FrameBuffer& frame, const std::string& path, int32_t quality);

class GdiplusImagingBackend final : public ImagingBackend {
public:
    explicit GdiplusImagingBackend(const DecodeBudget& budget = kPhotoBudget) : budget_(budget) {}
    std::unique_ptr<DecodedPhoto> DecodeFile(const std::string& path, std::string* error) override;
    std::vector<EncoderInfo> Encoders() override { return InstalledEncoders(); }
    ExportResult ExportFrame(const FrameBuffer& frame, const std::string& path, int32_t quality) override;

private:
    DecodeBudget budget_;
};

// Narrow (ANSI code page) to UTF-16 and back.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace slide::builder
