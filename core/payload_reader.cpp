#include "core/payload_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/decode_budget.h"

namespace slide {

DibHeader MakeDib24Header(int32_t width, int32_t height) {
    DibHeader h;
    h.size = 40;
    h.width = width;
    h.height = height;
    h.planes = 1;
    h.bitCount = 24;
    h.compression = 0;
    return h;
}

namespace {

// A double for a message, without the C library's formatted printing (which would bring its
// whole number formatter into the player): whole numbers as such, others with up to six
// decimals, and words for what has no digits.
std::string DecimalText(double v) {
    if (std::isnan(v)) return "not a number";
    const std::string sign = std::signbit(v) ? "-" : "";
    const double a = std::fabs(v);
    if (std::isinf(a)) return sign + "infinity";
    if (a >= 1e15) return std::signbit(v) ? "below -10^15" : "above 10^15";
    int64_t whole = static_cast<int64_t>(a);
    int64_t millionths = std::llround((a - static_cast<double>(whole)) * 1e6);
    if (millionths == 1000000) {
        ++whole;
        millionths = 0;
    }
    std::string text = sign + std::to_string(whole);
    if (millionths == 0) return text;
    std::string decimals = std::to_string(millionths);
    decimals.insert(0, 6 - decimals.size(), '0');
    while (decimals.back() == '0') decimals.pop_back();
    return text + "." + decimals;
}

// Reads fields one after another from the payload; a read past the payload's end (where the
// trailing length field begins) is a short read.
class PayloadCursor {
public:
    PayloadCursor(ReadableFile& file, uint64_t begin, uint64_t end)
        : file_(file), pos_(begin), end_(end) {}
    bool Read(void* destination, size_t count) {
        if (count > end_ - pos_) return false;
        if (!file_.ReadAt(pos_, destination, count)) return false;
        pos_ += count;
        return true;
    }
    uint64_t Remaining() const { return end_ - pos_; }

private:
    ReadableFile& file_;
    uint64_t pos_;
    uint64_t end_;
};

HeaderReadResult Fail(HeaderReadResult r, std::string why) {
    r.usable = false;
    r.problem = std::move(why);
    return r;
}

// Stride of a 24-bit device-independent bitmap row.
uint64_t DibStride(int32_t width) { return (uint64_t(width) * 3 + 3) / 4 * 4; }

}  // namespace

HeaderReadResult ReadHeaderFields(ReadableFile& file, PlayerState& state) {
    HeaderReadResult r;
    const uint64_t S = file.Size();
    r.fileSize = S;
    if (S < 8) return Fail(r, "file of " + std::to_string(S) + " bytes is too short to hold a payload");
    uint8_t b[8];
    if (!file.ReadAt(S - 4, b, 4)) return Fail(r, "cannot read the trailing length");
    const uint32_t L = LoadU32(b);
    r.payloadLength = L;
    if (L > S - 8) {
        return Fail(r, "trailing length " + std::to_string(L) + " exceeds file size " +
                           std::to_string(S));
    }
    const uint64_t P0 = S - 4 - L;
    r.payloadOffset = P0;
    PayloadCursor in(file, P0, S - 4);

    if (!in.Read(b, 4)) return Fail(r, "header cut off at effectCount");
    const int32_t effectCount = LoadI32(b);
    if (effectCount < 0) return Fail(r, "negative effectCount " + std::to_string(effectCount));
    if (effectCount > 0) {
        // Entries are read one after another; a count larger than the payload can hold reads
        // the entries that are there and then runs out, like a header cut inside the list.
        const uint64_t fit = in.Remaining() / 4;
        const uint64_t available = std::min<uint64_t>(uint64_t(effectCount), fit);
        std::vector<uint8_t> raw(static_cast<size_t>(available) * 4);
        if (!in.Read(raw.data(), raw.size())) return Fail(r, "cannot read the effect list");
        for (size_t i = 0; i < available; ++i) state.effectList.push_back(LoadU32(&raw[4 * i]));
        if (available < uint64_t(effectCount)) {
            return Fail(r, "header cut off inside the effect list (" + std::to_string(available) +
                               " of " + std::to_string(effectCount) + " entries)");
        }
    }
    if (!in.Read(b, 4)) return Fail(r, "header cut off at imageCount");
    state.imageCount = LoadI32(b);
    if (!in.Read(b, 8)) return Fail(r, "header cut off at the frame size");
    state.frameWidth = LoadI32(b);
    state.frameHeight = LoadI32(b + 4);
    if (!in.Read(b, 4)) return Fail(r, "header cut off at orderMode");
    state.orderMode = LoadI32(b);
    if (!in.Read(b, 8)) return Fail(r, "header cut off at playTime");
    state.playTime = LoadF64(b);
    if (state.transitionTime > state.playTime) state.transitionTime = state.playTime;
    char name[kSaverNameBytes];
    if (!in.Read(name, sizeof name)) return Fail(r, "header cut off in saverName");
    size_t n = 0;
    while (n < sizeof name && name[n] != 0) ++n;
    r.saverName.assign(name, n);

    if (state.imageCount < 1) {
        return Fail(r, "imageCount " + std::to_string(state.imageCount) + " is below 1");
    }
    const int32_t fw = state.frameWidth, fh = state.frameHeight;
    const std::string frameSize = std::to_string(fw) + " x " + std::to_string(fh);
    if (fw < 1 || fh < 1 || fw > kMaxFrameSide || fh > kMaxFrameSide) {
        return Fail(r, "frame size " + frameSize + " is out of range");
    }
    // Frames are stored at the size of the screen they were built for; the frame surface and
    // the decoders' budgets follow from it, so a frame no screen has is no usable payload.
    if (uint64_t(fw) * uint64_t(fh) > kMaxFramePixels || DibStride(fw) * uint64_t(fh) > uint64_t(INT32_MAX)) {
        return Fail(r, "frame size " + frameSize + " has more pixels than any screen (at most " +
                           std::to_string(kMaxFramePixels) + ")");
    }
    if (!std::isfinite(state.playTime) || !(state.playTime > 0.0)) {
        return Fail(r, "playTime " + DecimalText(state.playTime) + " is not above 0");
    }
    r.usable = true;
    return r;
}

bool ScreenSizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
           uint64_t(width) * uint64_t(height) <= kMaxFramePixels;
}

std::string ScreenTooLarge(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels is more than the player shows (at most " +
           std::to_string(kMaxFramePixels) + " pixels, such as 16384 x 8192)";
}

bool ReadPayloadHeader(PlayerState& state, FileOpener& opener, ScreenSize screen,
                       PhotoDecoder& decoder) {
    {
        std::unique_ptr<ReadableFile> file = opener.Open();
        if (!file) return false;
        if (!ReadHeaderFields(*file, state).usable) return false;
    }  // the file is closed before the buffers are set up
    if (!ScreenSizeAllowed(screen.width, screen.height)) return false;
    state.screenWidth = screen.width;
    state.screenHeight = screen.height;
    state.bufferBytes = size_t(state.bytesPerPixel) * size_t(screen.height) * size_t(screen.width);
    if (!state.outputFrame.Allocate(screen.width, screen.height) ||
        !state.currentFrame.Allocate(screen.width, screen.height) ||
        !state.nextFrame.Allocate(screen.width, screen.height)) {
        state.outputFrame.Release();
        state.currentFrame.Release();
        state.nextFrame.Release();
        state.bufferBytes = 0;
        return false;
    }
    state.presentHeader = MakeDib24Header(screen.width, screen.height);
    decoder.CreateFrameSurface(state.frameWidth, state.frameHeight);
    return true;
}

RecordLocation LocateRecord(ReadableFile& file, size_t entries, int32_t index) {
    RecordLocation loc;
    const uint64_t S = file.Size();
    uint8_t b[4];
    if (S < 8 || !file.ReadAt(S - 4, b, 4)) return loc;
    const uint32_t L = LoadU32(b);
    if (L > S - 8) return loc;
    // Photo area: S - L + 284 + 4 x entries. Computed in signed 64 bits so that a damaged
    // count cannot wrap around to a valid-looking offset.
    int64_t pos = int64_t(S) - int64_t(L) + 284 + 4 * int64_t(entries);
    for (int32_t i = 0; i < index; ++i) {
        if (pos < 0 || uint64_t(pos) > S || !file.ReadAt(uint64_t(pos), b, 4)) return loc;
        pos += 4 + int64_t(LoadU32(b));
    }
    if (pos < 0 || uint64_t(pos) > S || !file.ReadAt(uint64_t(pos), b, 4)) return loc;
    loc.lengthRead = true;
    loc.byteLength = LoadU32(b);
    loc.dataOffset = uint64_t(pos) + 4;
    // The image bytes must end before the trailing length field.
    loc.complete = loc.dataOffset <= S - 4 && loc.byteLength <= (S - 4) - loc.dataOffset;
    return loc;
}

bool ReadPhoto(const PlayerState& state, FileOpener& opener, PhotoDecoder& decoder,
               int32_t index, FrameBuffer& target) {
    std::unique_ptr<ReadableFile> file = opener.Open();
    if (!file) return false;
    const RecordLocation loc = LocateRecord(*file, state.effectList.size(), index);
    if (!loc.lengthRead) return false;
    if (!loc.complete) return true;  // undecodable: target stays as the caller cleared it
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(loc.byteLength);
    } catch (const std::bad_alloc&) {
        return true;
    }
    if (!file->ReadAt(loc.dataOffset, bytes.data(), bytes.size())) return true;
    decoder.DecodePhoto(bytes.data(), bytes.size(), target);
    return true;
}

}  // namespace slide
