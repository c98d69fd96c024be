/*
 * Reorders a list of photo paths in place, by one of three rules. NaturalCompare is the core of
 * the name order: NaturalLess turns it into a yes-or-no test, and SortByName applies it to file
 * names before whole paths. SortByTime asks a callback once for each path and sorts on the stored
 * answers; PhotoTakenTime fits that callback and reads its date through ParseExifDateTime, with
 * the file system's time as the fallback. Shuffle takes its swaps from a SeedSequence, and no
 * state is kept between calls.
 */
#include "builder/cli/photo_order.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>

#include "core/exif_reader.h"
#include "posix/regular_file.h"

namespace slide::cli {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char Folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// -1, 0 or 1 as `a` comes before, with or after `b`.
int NaturalCompare(const std::string& a, const std::string& b) {
    int tie = 0;  // the first difference that natural order sees through
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (IsDigit(ca) && IsDigit(cb)) {
            size_t zerosA = 0, zerosB = 0;
            while (i + zerosA < a.size() && a[i + zerosA] == '0') ++zerosA;
            while (j + zerosB < b.size() && b[j + zerosB] == '0') ++zerosB;
            // Digits are counted, never converted, so a run of any length cannot overflow. A run
            // of zeros alone has no significant digits left and compares as an empty one.
            size_t endA = i + zerosA, endB = j + zerosB;
            while (endA < a.size() && IsDigit(static_cast<unsigned char>(a[endA]))) ++endA;
            while (endB < b.size() && IsDigit(static_cast<unsigned char>(b[endB]))) ++endB;
            // The values: more significant digits is larger, else digit by digit.
            const size_t lengthA = endA - i - zerosA, lengthB = endB - j - zerosB;
            // For img2 and img10 the lengths are 1 and 2, so img2 comes first without a look at
            // the digits.
            if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
            const int digits = a.compare(i + zerosA, lengthA, b, j + zerosB, lengthB);
            if (digits != 0) return digits < 0 ? -1 : 1;
            // Fewer leading zeros come first, but only if nothing later decides: img2 is before
            // img02, yet a02b is before a2c because b is before c.
            if (tie == 0 && zerosA != zerosB) tie = zerosA < zerosB ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (Folded(ca) != Folded(cb)) return Folded(ca) < Folded(cb) ? -1 : 1;
        if (tie == 0 && ca != cb) tie = ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;  // a prefix comes first
    return tie;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// SplitMix64: a small generator whose output for a seed is fixed.
class SeedSequence {
public:
    explicit SeedSequence(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in 0 .. bound - 1: draws below 2^64 mod bound are thrown away, so every value
    // has the same number of draws that give it.
    uint64_t Below(uint64_t bound) {
        // In unsigned arithmetic this is 2^64 mod bound. For bound 3 it is 1: draw 0 is thrown
        // away and the 2^64 - 1 draws left divide evenly by 3. A bound of 0 would divide by zero;
        // Shuffle passes 2 or more.
        const uint64_t threshold = (0 - bound) % bound;
        for (;;) {
            const uint64_t r = Next();
            if (r >= threshold) return r % bound;
        }
    }

private:
    uint64_t state_;
};

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    const int order = NaturalCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

void SortByName(std::vector<std::string>& photos) {
    std::stable_sort(photos.begin(), photos.end(), [](const std::string& a, const std::string& b) {
        // The folder counts only between equal file names: b/img2.jpg comes before a/img10.jpg.
        const int byName = NaturalCompare(FileName(a), FileName(b));
        if (byName != 0) return byName < 0;
        return NaturalLess(a, b);
    });
}

void SortByTime(std::vector<std::string>& photos,
                const std::function<std::optional<PhotoTime>(const std::string&)>& timeOf) {
    std::vector<std::pair<std::optional<PhotoTime>, std::string>> timed;
    timed.reserve(photos.size());
    // The move is only a cast here: timeOf has returned before the string is really moved into the
    // pair, so it still sees the whole path.
    for (std::string& path : photos) timed.emplace_back(timeOf(path), std::move(path));
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        // Two photos without a time must compare as equal, with false both ways, or the comparison
        // would break the strict ordering that the sort requires.
        if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
        return *a.first < *b.first;
    });
    for (size_t i = 0; i < photos.size(); ++i) photos[i] = std::move(timed[i].second);
}

std::optional<PhotoTime> ParseExifDateTime(const std::string& text) {
    // Positions of the digits in "YYYY:MM:DD HH:MM:SS".
    if (text.size() != 19) return std::nullopt;
    for (size_t k = 0; k < text.size(); ++k) {
        // '0' stands for any digit at that place; the other values must match exactly.
        const char expected = k == 4 || k == 7 || k == 13 || k == 16 ? ':' : k == 10 ? ' ' : '0';
        if (expected == '0' ? !IsDigit(static_cast<unsigned char>(text[k])) : text[k] != expected) {
            return std::nullopt;
        }
    }
    // Every character was checked above, so stoi sees two or four digits and cannot throw.
    auto number = [&](size_t at, size_t count) { return std::stoi(text.substr(at, count)); };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it is used as an index into kDays.
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    // Second 60 is let through for leap seconds; mktime carries it into the next minute.
    if (day > days || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // whatever the zone's rules say for that day
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return PhotoTime{static_cast<int64_t>(t), 0};
}

std::optional<PhotoTime> PhotoTakenTime(const std::string& path) {
    // The Exif segment sits among the first segments of a JPEG, far inside this much.
    constexpr uint64_t kHeadBytes = 256 * 1024;
    std::string problem;
    if (std::unique_ptr<ReadableFile> file = OpenRegularFile(path, problem)) {
        std::vector<uint8_t> head(static_cast<size_t>(std::min(file->Size(), kHeadBytes)));
        if (file->ReadAt(0, head.data(), head.size())) {
            const ExifReader exif = ExifReader::FromJpeg(head.data(), head.size());
            // A file that cannot be opened or read, or a date that does not parse, falls through
            // to the modification time.
            if (std::optional<PhotoTime> taken = ParseExifDateTime(exif.DateTimeOriginal())) return taken;
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return PhotoTime{static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int32_t>(st.st_mtim.tv_nsec)};
}

void Shuffle(std::vector<std::string>& photos, uint64_t seed) {
    SeedSequence random(seed);
    // Position i - 1 is settled in each round and not touched again. With 4 photos the draws are
    // from 0..3, 0..2 and 0..1; a photo may be swapped with itself. Lists of one or none draw
    // nothing.
    for (size_t i = photos.size(); i > 1; --i) {
        const size_t j = static_cast<size_t>(random.Below(i));
        std::swap(photos[i - 1], photos[j]);
    }
}

}  // namespace slide::cli
