/*
 * Turns photo files into GDI+ images for the builder and writes finished frames to disk through
 * the encoders installed on the machine. A photo's bytes are checked before the library decodes
 * the file, and a picture that is turned, may hold alpha or has a bitmap's own alpha is then
 * rebuilt as opaque upright pixels. The backend at the end wraps the result for callers that lock
 * its pixels, read them and unlock them again. Failures travel as status numbers and texts kept in
 * the image object. GDI+ has to be started before the first image is made and may be shut down
 * only after the last one is gone.
 */
#include "builder/win32/gdiplus_imaging.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "core/bitmap_alpha.h"
#include "core/exif_reader.h"
#include "core/image_damage.h"
#include "core/upright_photo.h"

namespace slide::builder {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

// Bits 8 to 15 of a GDI+ pixel format hold the bits per pixel: 0x20 is 32 here, 0x18 is 24 in the
// next one.
constexpr gp::PixelFormat kFormat32Argb = 0x0026200A;
constexpr gp::PixelFormat kFormat24Rgb = 0x00021808;

// Converts in two calls, the first measuring and the second filling. The length is passed
// explicitly, so n counts no terminator. Empty text returns early because the API treats a length
// of 0 as an error. The code page is the one the ANSI file calls here use, so both kinds of call
// name the same file.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// The reverse of Widen, with the same two calls. A character the ANSI code page lacks becomes its
// default character, so the result need not convert back to the same text.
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
    // Only a successful start is paired with a shutdown; token_ means nothing otherwise.
    if (status_ == 0) gp::GdiplusShutdown(token_);
}

std::string GdiplusImage::FailureReason() const {
    // A refusal made by our own checks also records a library status, so its text has to win over
    // the number.
    if (!refusal_.empty()) return refusal_;
    return "the imaging library cannot read it (status " + std::to_string(lastStatus_) + ")";
}

GdiplusImage::~GdiplusImage() {
    // The library's image goes here, before the members are destroyed: a bitmap made by Upright
    // still points into ownPixels_.
    if (image_) flat::GdipDisposeImage(static_cast<gp::GpImage*>(image_));
}

namespace {

// A photo file's bytes, mapped for reading while the object lives; empty when the file cannot
// be opened or is empty.
class MappedFile {
public:
    // Any failure just returns; the object then reports null and 0 bytes, and the destructor
    // releases whatever was obtained.
    explicit MappedFile(const std::string& path) {
        file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return;
        LARGE_INTEGER size{};
        // A file of length 0 cannot be mapped. The upper limit keeps the size within size_t on a
        // 32-bit build, where the cast below would otherwise cut it off.
        if (!GetFileSizeEx(file_, &size) || size.QuadPart == 0 || size.QuadPart > SIZE_MAX / 2) return;
        mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping_) return;
        view_ = static_cast<const uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
        // The count is set only together with a view, so a nonzero Count means that Bytes can be
        // read.
        if (view_) count_ = static_cast<size_t>(size.QuadPart);
    }
    ~MappedFile() {
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    // A copy would unmap the view and close the handles a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const uint8_t* Bytes() const { return view_; }
    size_t Count() const { return count_; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    const uint8_t* view_ = nullptr;
    size_t count_ = 0;
};

// The library's raw format identifier of bitmaps (ImageFormatBMP).
constexpr GUID kRawFormatBmp = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// Whether the decoded image may hold pixels that are not opaque: a format with alpha, or a
// palette (whose entries may carry it).
bool MayHoldAlpha(gp::GpImage* image) {
    gp::PixelFormat format = 0;
    // When the format cannot be read the answer is yes, which costs an extra conversion but loses
    // no alpha.
    if (flat::GdipGetImagePixelFormat(image, &format) != gp::Ok) return true;
    // 32-bit ARGB, 0x0026200A, contains the alpha flag 0x00040000; 24-bit RGB, 0x00021808,
    // contains none of the three flags and gives false.
    return (format & (PixelFormatAlpha | PixelFormatPAlpha | PixelFormatIndexed)) != 0;
}

}  // namespace

// Returns an object in every case, so callers test Ok() and not the pointer. The checks run from
// cheap to costly: damage, declared size, the library's decoding, the size it found, and last the
// conversion.
std::unique_ptr<GdiplusImage> GdiplusImage::FromFile(const std::string& path, const DecodeBudget& budget) {
    auto refused = [](int status, std::string reason) {
        auto image = std::make_unique<GdiplusImage>();
        image->Record(status);
        image->refusal_ = std::move(reason);
        return image;
    };
    int orientation = kOrientationUpright;
    // A bitmap's alpha as its file holds it: the library may read it or not.
    std::vector<uint8_t> bitmapAlpha;
    uint32_t alphaW = 0, alphaH = 0;
    {
        // The mapping lasts only for this block, so the file is closed again before the library
        // opens it by name.
        const MappedFile file(path);
        const std::string damage = FindImageDamage(file.Bytes(), file.Count());
        if (!damage.empty()) return refused(gp::InvalidParameter, damage);
        uint32_t declaredW = 0, declaredH = 0;
        // A short file can declare a huge picture: 40000 x 40000 at 4 bytes a pixel is 6.4 GB.
        // Checking the declared size refuses it before the library is asked to decode anything.
        if (ReadDeclaredImageSize(file.Bytes(), file.Count(), declaredW, declaredH) &&
            !budget.Allows(declaredW, declaredH)) {
            return refused(gp::OutOfMemory, TooLargeToDecode(declaredW, declaredH));
        }
        // The library hands out pixels as they are stored and does not apply the orientation tag,
        // so it is read here for Upright.
        orientation = ExifReader::FromJpeg(file.Bytes(), file.Count()).Orientation();
        if (!ReadBitmapAlpha(file.Bytes(), file.Count(), alphaW, alphaH, bitmapAlpha)) bitmapAlpha.clear();
    }
    gp::GpBitmap* bitmap = nullptr;
    const gp::GpStatus status = flat::GdipCreateBitmapFromFile(Widen(path).c_str(), &bitmap);
    auto image = std::make_unique<GdiplusImage>(status == gp::Ok ? bitmap : nullptr);
    image->Record(status);
    if (!image->Ok()) return image;
    // Formats whose size we do not read ourselves (and files that hide it) are checked on
    // what the library found, before any pixels are locked.
    UINT w = 0, h = 0;
    flat::GdipGetImageWidth(static_cast<gp::GpImage*>(image->Native()), &w);
    flat::GdipGetImageHeight(static_cast<gp::GpImage*>(image->Native()), &h);
    if (!budget.Allows(w, h)) return refused(gp::OutOfMemory, TooLargeToDecode(w, h));
    // Upright reads one alpha byte per pixel by index. With a different size the values would land
    // on the wrong pixels or be read past the end, so they are dropped.
    if (alphaW != w || alphaH != h) bitmapAlpha.clear();
    if (orientation != kOrientationUpright || !bitmapAlpha.empty() ||
        MayHoldAlpha(static_cast<gp::GpImage*>(image->Native()))) {
        return Upright(std::move(image), orientation, bitmapAlpha);
    }
    // An upright opaque picture is passed on without a copy. The library keeps its file open until
    // this image is destroyed, whereas the Upright path lets go of the file as soon as the pixels
    // are copied.
    return image;
}

// Takes over the decoded image and returns a new one with its own pixels, or an image holding only
// the failure status. The alpha is repaired before the turn, because bitmapAlpha follows the order
// of the stored pixels.
std::unique_ptr<GdiplusImage> GdiplusImage::Upright(std::unique_ptr<GdiplusImage> decoded, int orientation,
                                                   const std::vector<uint8_t>& bitmapAlpha) {
    auto* native = static_cast<gp::GpBitmap*>(decoded->Native());
    UINT w = 0, h = 0;
    flat::GdipGetImageWidth(native, &w);
    flat::GdipGetImageHeight(native, &h);
    GUID raw{};
    // The raw format has to be asked for now, as the decoded image is gone by the time the alpha
    // is repaired.
    const bool bmp = flat::GdipGetImageRawFormat(native, &raw) == gp::Ok && raw == kRawFormatBmp;
    auto failed = [](int status) {
        auto image = std::make_unique<GdiplusImage>();
        image->Record(status);
        return image;
    };
    // The library converts the pixels straight into a buffer of ours, and the decoded image
    // goes at once: no more than two pictures' worth of memory at any time.
    UprightPhoto stored;
    stored.width = w;
    stored.height = h;
    // The cast comes first so that a 64-bit build multiplies in 64 bits; 40000 x 40000 x 4 does
    // not fit in 32.
    stored.pixels.resize(size_t(w) * h * 4);
    gp::GpRect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    gp::BitmapData lock{};
    lock.Width = w;
    lock.Height = h;
    lock.Stride = static_cast<INT>(w * 4);
    lock.PixelFormat = kFormat32Argb;
    lock.Scan0 = stored.pixels.data();
    // With the user-buffer flag the library writes to the Scan0 and Stride given in `lock` and
    // allocates nothing, so those fields must be filled in before the call.
    const int locked = flat::GdipBitmapLockBits(native, &rect, gp::ImageLockModeRead | gp::ImageLockModeUserInputBuf,
                                                kFormat32Argb, &lock);
    if (locked != 0) return failed(locked);
    flat::GdipBitmapUnlockBits(native, &lock);
    // From here on `native` dangles and must not be used.
    decoded.reset();
    if (!bitmapAlpha.empty() || (bmp && AlphaAllZero(stored.Pixels()))) {
        // A bitmap takes the alpha its file holds (all 255 where the writer left the alpha
        // mask empty, or where there is none), whatever the library made of it.
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            // A pixel lies in memory as blue, green, red, alpha, so the alpha of pixel 2 is byte
            // 11.
            stored.pixels[4 * i + 3] = bitmapAlpha.empty() ? 255 : bitmapAlpha[i];
        }
    }
    UprightPhoto upright = MakeUprightPhoto(std::move(stored), orientation);
    // A bitmap of the library's over our own pixels, opaque: what the fitting and the
    // thumbnails read from here on. It keeps the pixels for as long as it lives.
    gp::GpBitmap* turned = nullptr;
    const gp::GpStatus created =
        flat::GdipCreateBitmapFromScan0(static_cast<INT>(upright.width), static_cast<INT>(upright.height),
                                        static_cast<INT>(upright.width * 4), PixelFormat32bppRGB,
                                        upright.pixels.data(), &turned);
    if (created != gp::Ok) return failed(created);
    auto result = std::make_unique<GdiplusImage>(turned);
    // Moving hands over the buffer itself, so the address the library holds stays valid; a copy
    // would leave it pointing at freed memory.
    result->ownPixels_ = std::move(upright.pixels);
    return result;
}

std::unique_ptr<GdiplusImage> GdiplusImage::Create24(int32_t width, int32_t height) {
    gp::GpBitmap* bitmap = nullptr;
    // A stride of 0 and no pixels make the library allocate the rows itself, each padded to a
    // multiple of 4 bytes.
    const gp::GpStatus status = flat::GdipCreateBitmapFromScan0(width, height, 0, kFormat24Rgb, nullptr, &bitmap);
    auto image = std::make_unique<GdiplusImage>(status == gp::Ok ? bitmap : nullptr);
    image->Record(status);
    return image;
}

// Lists the encoders as plain values, or nothing when the library cannot be asked.
std::vector<EncoderInfo> InstalledEncoders() {
    UINT count = 0, bytes = 0;
    if (flat::GdipGetImageEncodersSize(&count, &bytes) != gp::Ok || count == 0 || bytes == 0) return {};
    // The buffer holds the codec records followed by the strings they point to. That is why its
    // size comes from the library and not from count, and why the texts are copied out before it
    // goes.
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

// Returns the library's status, 0 for success, and records it in the image, except when no encoder
// was found.
int ImageFileSaver::Save(GdiplusImage& image, const std::string& path) {
    if (!choice_.found) return 1;  // the library's generic error
    // The old file goes before the new one is written, so a failed save does not bring it back.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path.c_str());
    gp::EncoderParameters parameters{};
    gp::EncoderParameters* list = nullptr;
    parameters.Count = 1;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Type = 4;  // long
    // The value pointers lead into choice_, which outlives the save. Where neither parameter
    // applies, `list` stays null and the encoder uses its defaults.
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

// Copies the frame into a 24-bit bitmap, turns it the right way up and saves it with the encoder
// chosen from the path. Returns 0 on success, otherwise a library status.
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
            // At width 5 a frame row has 15 bytes and a bitmap row 16, so row 2 starts at byte 32
            // and not at 30.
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

// Owns the decoded image and holds at most one lock on it. The size is read once, and a failed
// query counts as 0.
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
    // On success the caller may read the pixels until Unlock or the end of this object; on failure
    // `pixels` is left untouched.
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
        // Without a lock this does nothing, so the destructor can call it whether or not the
        // caller has already unlocked.
        if (!locked_) return;
        image_->Record(flat::GdipBitmapUnlockBits(static_cast<gp::GpBitmap*>(image_->Native()), &lock_));
        locked_ = false;
    }
    // Runs before image_ is destroyed, so the bitmap still exists when its lock is released.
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

// Null means failure, with the reason in `error` if the caller passed one.
std::unique_ptr<DecodedPhoto> GdiplusImagingBackend::DecodeFile(const std::string& path, std::string* error) {
    std::unique_ptr<GdiplusImage> image = GdiplusImage::FromFile(path, budget_);
    if (!image->Ok()) {
        if (error) *error = image->FailureReason();
        return nullptr;
    }
    return std::make_unique<GdiplusPhoto>(std::move(image));
}

ExportResult GdiplusImagingBackend::ExportFrame(const FrameBuffer& frame, const std::string& path,
                                                int32_t quality) {
    // The qualifier is needed: the bare name would find this method and not the free function.
    const int status = builder::ExportFrame(frame, path, quality);
    if (status == 0) return Result(ExportResult::Status::Saved, {});
    // Save answers 1 for a missing encoder, which is also the library's generic error, so the
    // encoder is looked up again to tell the two apart.
    if (!ChooseEncoder(path, InstalledEncoders()).found) {
        return Result(ExportResult::Status::NoEncoder, NoEncoderFor(path));
    }
    return Result(ExportResult::Status::Failed, "the imaging library could not save it (status " +
                                                    std::to_string(status) + ")");
}

}  // namespace slide::builder
