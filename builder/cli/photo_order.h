#pragma once
// The order of the photos of `slidesmith build`: natural name order, by the time the photo was
// taken, or shuffled from a seed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace slide::cli {

// Natural order of two names: runs of digits compare by their value (img2 before img10, img02
// beside img2), everything else by its bytes with ASCII letters compared without their case.
// Names that differ only there (img2 and img02, a and A) are told apart by the plain
// comparison of what differs, so the order is total.
bool NaturalLess(const std::string& a, const std::string& b);

// By file name (the part after the last '/') in natural order, then by the whole path.
void SortByName(std::vector<std::string>& photos);

// A moment, seconds since 1970 and the nanoseconds after them.
struct PhotoTime {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
    bool operator<(const PhotoTime& other) const {
        return seconds != other.seconds ? seconds < other.seconds : nanoseconds < other.nanoseconds;
    }
};

// Earliest first by `timeOf`; photos without a time go last; equal times keep their order.
void SortByTime(std::vector<std::string>& photos,
                const std::function<std::optional<PhotoTime>(const std::string&)>& timeOf);

// When the photo was taken: its Exif DateTimeOriginal (the camera's clock, read as local time),
// else the file's modification time; nothing when the file cannot be read at all.
std::optional<PhotoTime> PhotoTakenTime(const std::string& path);

// "YYYY:MM:DD HH:MM:SS" as local time; nothing for text of another form or a date that is not
// one (month 13, 31 April, 0000:00:00 00:00:00, ...).
std::optional<PhotoTime> ParseExifDateTime(const std::string& text);

// The same order for the same seed and list, on every machine: a Fisher-Yates shuffle drawn
// from our own generator (SplitMix64 of the seed), each draw without bias.
void Shuffle(std::vector<std::string>& photos, uint64_t seed);

}  // namespace slide::cli
