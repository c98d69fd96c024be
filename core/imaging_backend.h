#pragma once
// The imaging operations a build needs from the platform: decode a photo file to 32-bit
// pixels, list the installed encoders, and export a fitted frame to an image file.
// GDI+ on Windows, libjpeg-turbo/libpng/BMP on Linux, fakes in tests.

#include <memory>
#include <string>
#include <vector>

#include "core/encoder_choice.h"
#include "core/photo_fitting.h"
#include "core/frame_buffer.h"

namespace slide::builder {

// A decoded photo that can be locked for reading as 32-bit ARGB.
class DecodedPhoto {
public:
    virtual ~DecodedPhoto() = default;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    // The whole photo, top-down; false when the pixels cannot be read.
    virtual bool LockArgb(ArgbPixels& pixels) = 0;
    virtual void Unlock() = 0;
};

struct ExportResult {
    enum class Status {
        Saved,        // the file was written
        NoEncoder,    // no installed encoder lists the file's extension; nothing written
        Unsupported,  // an encoder is listed but this platform cannot write that format
        Failed,       // writing failed (the message says why)
    };
    Status status = Status::Failed;
    std::string message;  // empty when saved

    bool Saved() const { return status == Status::Saved; }
};

class ImagingBackend {
public:
    virtual ~ImagingBackend() = default;
    // Decodes a photo file; nullptr (with a one-line reason) when it cannot be decoded.
    virtual std::unique_ptr<DecodedPhoto> DecodeFile(const std::string& path, std::string* error) = 0;
    // The installed encoders, in the platform's order.
    virtual std::vector<EncoderInfo> Encoders() = 0;
    // Decodes `path` and fits it into `frame` (screen size, black). This decodes the whole
    // photo, locks it and fits it; a backend may decode row by row instead, as long as the
    // frame receives the same bytes.
    virtual bool FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error);
    // Writes the bottom-up frame upright to `path` with the encoder that the path's extension
    // selects, JPEG at `quality`. Replaces a file that exists at `path`.
    virtual ExportResult ExportFrame(const FrameBuffer& frame, const std::string& path,
                                     int32_t quality) = 0;
};

// Decodes `path` and fits it into `frame` (screen size, black) through the backend. False
// with a reason when the photo cannot be decoded or read.
bool RenderPhotoToFrame(ImagingBackend& imaging, const std::string& path, FrameBuffer& frame,
                        std::string* error);

}  // namespace slide::builder
