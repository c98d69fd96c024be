#pragma once
// Reading the payload from the player's own file and setting up the frame store.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_access.h"
#include "core/frame_buffer.h"
#include "core/payload_format.h"

namespace slide {

// The largest stored frame side the player accepts; anything larger is a damaged payload.
inline constexpr int32_t kMaxFrameSide = 32768;

// The fields of a device-independent bitmap header, as the platform expects them.
struct DibHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;  // positive: bottom-up
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// 40-byte header, 1 plane, 24 bits, no compression, the rest 0.
DibHeader MakeDib24Header(int32_t width, int32_t height);

// Draws a stored image file into a screen-size frame. Implemented by the platform (GDI on
// Windows, libjpeg-turbo/libpng on Linux) and by fakes in tests.
class PhotoDecoder {
public:
    virtual ~PhotoDecoder() = default;
    // Creates the frame-size drawing surface; false when it cannot be created, after which
    // every decode fails.
    virtual bool CreateFrameSurface(int32_t frameWidth, int32_t frameHeight) = 0;
    // Fills `target` from the image file bytes; false when they cannot be decoded.
    virtual bool DecodePhoto(const uint8_t* bytes, size_t count, FrameBuffer& target) = 0;
};

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Every screen, window, monitor and output the players show a show on gets three frames (and
// its presentation copies) of its size: a size is taken only within the limit of stored frames,
// kMaxFramePixels, with sides from 1 to kMaxFrameSide, before anything is allocated for it.
bool ScreenSizeAllowed(int64_t width, int64_t height);
// The one message for a size beyond that limit: "W x H pixels is more than the player shows
// (at most 134217728 pixels, such as 16384 x 8192)".
std::string ScreenTooLarge(int64_t width, int64_t height);

// The player's process-wide settings and frame store. Defaults are the values held before the
// header is read.
struct PlayerState {
    double playTime = 3.0;
    double transitionTime = 1.5;
    int32_t orderMode = 1;
    int32_t currentEffect = 12;
    int32_t bytesPerPixel = kBytesPerPixel;
    EffectList effectList;
    int32_t imageCount = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;

    // Set only after the whole header has been read.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    size_t bufferBytes = 0;
    FrameBuffer currentFrame;  // the outgoing photo
    FrameBuffer nextFrame;     // the incoming photo
    FrameBuffer outputFrame;   // where a transition step is composed
    DibHeader presentHeader;   // describes any of the three buffers; size 0 until set

    bool HasBuffers() const {
        return !currentFrame.Empty() && !nextFrame.Empty() && !outputFrame.Empty();
    }
};

// What reading the header found, for tools and tests that report on a file.
struct HeaderReadResult {
    bool usable = false;
    std::string problem;      // one line, empty when usable
    std::string saverName;    // up to the first zero byte
    uint64_t fileSize = 0;
    uint32_t payloadLength = 0;
    uint64_t payloadOffset = 0;
};

// Reads the header fields in file order into `state`, exactly as the player does: values read
// before a failure stay. No buffers are touched.
HeaderReadResult ReadHeaderFields(ReadableFile& file, PlayerState& state);

// The player's header read: the fields, then the three screen-size buffers, presentHeader and
// the decoder's frame surface. True when the header was read completely and the store set up;
// a screen beyond ScreenSizeAllowed is refused before anything is allocated.
bool ReadPayloadHeader(PlayerState& state, FileOpener& opener, ScreenSize screen,
                       PhotoDecoder& decoder);

// Reads record `index` and lets the decoder fill `target` (cleared by the caller). False only
// when the file cannot be opened or a record length cannot be read.
bool ReadPhoto(const PlayerState& state, FileOpener& opener, PhotoDecoder& decoder,
               int32_t index, FrameBuffer& target);

// One record as found by walking the photo area.
struct RecordLocation {
    bool lengthRead = false;  // the 4-byte length could be read
    bool complete = false;    // the image bytes lie before the trailing length field
    uint32_t byteLength = 0;
    uint64_t dataOffset = 0;  // file offset of the image bytes
};

// Walks the photo area of `file` (entries = number of effect-list entries) to record `index`.
RecordLocation LocateRecord(ReadableFile& file, size_t entries, int32_t index);

}  // namespace slide
