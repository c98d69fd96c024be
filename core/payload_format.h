#pragma once
// The screen-saver file: the player program, the payload length L, the payload (a header and
// the photo records), and L again. All integers are 32-bit little-endian; play time is an
// IEEE 754 double, little-endian. No magic number, version or checksum.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/file_access.h"

namespace slide {

using EffectList = std::vector<uint32_t>;

inline constexpr size_t kSaverNameBytes = 260;          // 259 characters and a zero byte
inline constexpr size_t kHeaderFixedBytes = 288;        // header length without the entries
inline constexpr size_t kLengthFieldBytes = 4;
inline constexpr int32_t kCrossFadeEffect = 5;

struct PayloadHeader {
    EffectList effectNumbers;  // effectCount is their number
    int32_t imageCount = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t orderMode = 0;
    double playTime = 0.0;
    std::array<char, kSaverNameBytes> saverName{};  // zero-terminated, zero-padded

    // Copies at most 259 characters of `name` into saverName; the rest is zero.
    // Returns false (and stores nothing) when the name is longer than that.
    bool SetSaverName(const std::string& name);
    std::string SaverName() const;  // up to the first zero byte (or all 260 bytes)

    size_t ByteLength() const { return kHeaderFixedBytes + 4 * effectNumbers.size(); }
};

// One stored photo: a 4-byte length followed by a complete image file.
struct PhotoRecord {
    std::vector<uint8_t> imageBytes;
    size_t ByteLength() const { return kLengthFieldBytes + imageBytes.size(); }
};

// Little-endian field helpers.
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendF64(std::vector<uint8_t>& out, double value);
uint32_t LoadU32(const uint8_t* p);
int32_t LoadI32(const uint8_t* p);
double LoadF64(const uint8_t* p);

// The header in file layout.
std::vector<uint8_t> EncodePayloadHeader(const PayloadHeader& header);

// Streams a payload: the header once, then the records in order.
class PayloadWriter {
public:
    explicit PayloadWriter(ByteSink& sink) : sink_(sink) {}
    bool WriteHeader(const PayloadHeader& header);
    bool WriteRecord(const uint8_t* imageBytes, uint32_t byteLength);
    bool WriteRecord(const std::vector<uint8_t>& imageBytes);
    uint64_t BytesWritten() const { return written_; }

private:
    bool Put(const void* data, size_t count);
    ByteSink& sink_;
    uint64_t written_ = 0;
};

// Writes a whole screen-saver file: template, L, payload, L. Fails when the payload does not
// fit a 32-bit length.
bool WriteScreenSaverFile(ByteSink& out, const std::vector<uint8_t>& playerTemplate,
                          const std::vector<uint8_t>& payload);

// Image formats a record may hold, recognised from the data.
enum class ImageFormat { Jpeg, Png, Bmp, Unknown };
ImageFormat DetectImageFormat(const uint8_t* bytes, size_t count);
const char* ImageFormatName(ImageFormat format);

}  // namespace slide
