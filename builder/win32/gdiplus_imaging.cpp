#include "builder/win32/gdiplus_imaging.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

namespace slide::builder {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

constexpr gp::PixelFormat kFormat32Argb = 0x0026200A;
constexpr gp::PixelFormat kFormat24Rgb = 0x00021808;

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr,
                        nullptr);
    return narrow;
}

GdiplusSession::GdiplusSession() {
    gp::GdiplusStartupInput input;  // version 1, no callback, nothing suppressed
    ULONG_PTR token = 0;
    status_ = gp::GdiplusStartup(&token, &input, nullptr);
    token_ = token;
}

GdiplusSession::~GdiplusSession() {
    if (status_ == 0) gp::GdiplusShutdown(token_);
}

GdiplusImage::~GdiplusImage() {
    if (image_) flat::GdipDisposeImage(static_cast<gp::GpImage*>(image_));
}

namespace {

// The first bytes of a photo file: enough for the size a JPEG (after its metadata segments),
// PNG or BMP declares.
constexpr DWORD kHeadBytes = 1 << 20;

std::vector<uint8_t> ReadHead(const std::string& path) {
    std::vector<uint8_t> head;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return head;
    head.resize(kHeadBytes);
    DWORD got = 0;
    if (!ReadFile(file, head.data(), kHeadBytes, &got, nullptr)) got = 0;
    head.resize(got);
    CloseHandle(file);
    return head;
}

}  // namespace

std::unique_ptr<GdiplusImage> GdiplusImage::FromFile(const std::string& path, const DecodeBudget& budget) {
    uint32_t declaredW = 0, declaredH = 0;
    const std::vector<uint8_t> head = ReadHead(path);
    if (ReadDeclaredImageSize(head.data(), head.size(), declaredW, declaredH) &&
        !budget.Allows(declaredW, declaredH)) {
        auto refused = std::make_unique<GdiplusImage>();
        refused->Record(gp::OutOfMemory);
        refused->refusal_ = TooLargeToDecode(declaredW, declaredH);
        return refused;
    }
    gp::GpBitmap* bitmap = nullptr;
    const gp::GpStatus status = flat::GdipCreateBitmapFromFile(Widen(path).c_str(), &bitmap);
    auto image = std::make_unique<GdiplusImage>(status == gp::Ok ? bitmap : nullptr);
    image->Record(status);
    if (image->Ok()) {
        // Formats whose size we do not read ourselves (and files that hide it) are checked on
        // what the library found, before any pixels are locked.
        UINT w = 0, h = 0;
        flat::GdipGetImageWidth(static_cast<gp::GpImage*>(image->Native()), &w);
        flat::GdipGetImageHeight(static_cast<gp::GpImage*>(image->Native()), &h);
        if (!budget.Allows(w, h)) {
            flat::GdipDisposeImage(static_cast<gp::GpImage*>(image->image_));
            image->image_ = nullptr;
            image->Record(gp::OutOfMemory);
            image->refusal_ = TooLargeToDecode(w, h);
        }
    }
    return image;
}

std::unique_ptr<GdiplusImage> GdiplusImage::Create24(int32_t width, int32_t height) {
    gp::GpBitmap* bitmap = nullptr;
    const gp::GpStatus status = flat::GdipCreateBitmapFromScan0(width, height, 0, kFormat24Rgb, nullptr, &bitmap);
    auto image = std::make_unique<GdiplusImage>(status == gp::Ok ? bitmap : nullptr);
    image->Record(status);
    return image;
}

std::vector<EncoderInfo> InstalledEncoders() {
    UINT count = 0, bytes = 0;
    if (flat::GdipGetImageEncodersSize(&count, &bytes) != gp::Ok || count == 0 || bytes == 0) return {};
    std::vector<uint8_t> buffer(bytes);
    auto* codecs = reinterpret_cast<gp::ImageCodecInfo*>(buffer.data());
    if (flat::GdipGetImageEncoders(count, bytes, codecs) != gp::Ok) return {};
    std::vector<EncoderInfo> list;
    for (UINT i = 0; i < count; ++i) {
        EncoderInfo info;
        std::memcpy(info.classId.data(), &codecs[i].Clsid, 16);
        if (codecs[i].MimeType) info.mimeType = Narrow(codecs[i].MimeType);
        if (codecs[i].FilenameExtension) info.extensions = Narrow(codecs[i].FilenameExtension);
        list.push_back(std::move(info));
    }
    return list;
}

ImageFileSaver::ImageFileSaver(const std::string& nameOrType)
    : choice_(ChooseEncoder(nameOrType, InstalledEncoders())) {}

int ImageFileSaver::Save(GdiplusImage& image, const std::string& path) {
    if (!choice_.found) return 1;  // the library's generic error
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path.c_str());
    gp::EncoderParameters parameters{};
    gp::EncoderParameters* list = nullptr;
    parameters.Count = 1;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Type = 4;  // long
    switch (choice_.Parameter()) {
        case EncoderParameter::Quality:
            parameters.Parameter[0].Guid = gp::EncoderQuality;
            parameters.Parameter[0].Value = &choice_.quality;
            list = &parameters;
            break;
        case EncoderParameter::Compression:
            parameters.Parameter[0].Guid = gp::EncoderCompression;
            parameters.Parameter[0].Value = &choice_.compression;
            list = &parameters;
            break;
        case EncoderParameter::None:
            break;
    }
    CLSID id;
    std::memcpy(&id, choice_.encoderId.data(), 16);
    const gp::GpStatus status = flat::GdipSaveImageToFile(static_cast<gp::GpImage*>(image.Native()),
                                                          Widen(path).c_str(), &id, list);
    return image.Record(status);
}

int ExportFrame(const FrameBuffer& frame, const std::string& path, int32_t quality) {
    const int32_t width = frame.Width(), height = frame.Height();
    std::unique_ptr<GdiplusImage> bitmap = GdiplusImage::Create24(width, height);
    if (!bitmap->Ok()) return bitmap->LastStatus();
    auto* native = static_cast<gp::GpBitmap*>(bitmap->Native());
    gp::GpRect rect(0, 0, width, height);
    gp::BitmapData lock{};
    if (bitmap->Record(flat::GdipBitmapLockBits(native, &rect, gp::ImageLockModeWrite, kFormat24Rgb, &lock)) == 0) {
        // Frame row r goes to locked row r, `Stride` bytes apart: no shear when the rows of
        // the frame (width x 3 bytes) are shorter than the bitmap's padded rows.
        auto* first = static_cast<uint8_t*>(lock.Scan0);
        for (int32_t r = 0; r < height; ++r) {
            std::memcpy(first + static_cast<ptrdiff_t>(r) * lock.Stride, frame.Row(r), frame.RowBytes());
        }
        bitmap->Record(flat::GdipBitmapUnlockBits(native, &lock));
    }
    ImageFileSaver saver(path);
    saver.SetQuality(quality);
    // The frame is bottom-up, the bitmap top-down: flipping about the horizontal axis makes
    // the picture upright.
    bitmap->Record(flat::GdipImageRotateFlip(static_cast<gp::GpImage*>(native), gp::RotateNoneFlipY));
    return saver.Save(*bitmap, path);
}

namespace {

class GdiplusPhoto final : public DecodedPhoto {
public:
    explicit GdiplusPhoto(std::unique_ptr<GdiplusImage> image) : image_(std::move(image)) {
        auto* native = static_cast<gp::GpImage*>(image_->Native());
        UINT w = 0, h = 0;
        if (image_->Record(flat::GdipGetImageWidth(native, &w)) != 0) w = 0;
        if (image_->Record(flat::GdipGetImageHeight(native, &h)) != 0) h = 0;
        width_ = w;
        height_ = h;
    }
    uint32_t Width() const override { return width_; }
    uint32_t Height() const override { return height_; }
    bool LockArgb(ArgbPixels& pixels) override {
        gp::GpRect rect(0, 0, static_cast<INT>(width_), static_cast<INT>(height_));
        if (image_->Record(flat::GdipBitmapLockBits(static_cast<gp::GpBitmap*>(image_->Native()), &rect,
                                                    gp::ImageLockModeRead, kFormat32Argb, &lock_)) != 0) {
            return false;
        }
        locked_ = true;
        pixels.scan0 = static_cast<const uint8_t*>(lock_.Scan0);
        pixels.stride = lock_.Stride;
        pixels.width = width_;
        pixels.height = height_;
        return true;
    }
    void Unlock() override {
        if (!locked_) return;
        image_->Record(flat::GdipBitmapUnlockBits(static_cast<gp::GpBitmap*>(image_->Native()), &lock_));
        locked_ = false;
    }
    ~GdiplusPhoto() override { Unlock(); }

private:
    std::unique_ptr<GdiplusImage> image_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    gp::BitmapData lock_{};
    bool locked_ = false;
};

ExportResult Result(ExportResult::Status status, std::string message) {
    ExportResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

}  // namespace

std::unique_ptr<DecodedPhoto> GdiplusImagingBackend::DecodeFile(const std::string& path, std::string* error) {
    std::unique_ptr<GdiplusImage> image = GdiplusImage::FromFile(path, budget_);
    if (!image->Ok()) {
        if (error) {
            *error = !image->Refusal().empty()
                         ? image->Refusal()
                         : "the imaging library cannot read it (status " + std::to_string(image->LastStatus()) + ")";
        }
        return nullptr;
    }
    return std::make_unique<GdiplusPhoto>(std::move(image));
}

ExportResult GdiplusImagingBackend::ExportFrame(const FrameBuffer& frame, const std::string& path,
                                                int32_t quality) {
    const int status = builder::ExportFrame(frame, path, quality);
    if (status == 0) return Result(ExportResult::Status::Saved, {});
    if (!ChooseEncoder(path, InstalledEncoders()).found) {
        return Result(ExportResult::Status::NoEncoder, NoEncoderFor(path));
    }
    return Result(ExportResult::Status::Failed, "the imaging library could not save it (status " +
                                                    std::to_string(status) + ")");
}

}  // namespace slide::builder
