/*
 * Computes rectangles, notice texts, file paths and thumbnail sizes from plain numbers and
 * strings; nothing here calls the window or keeps changing state. The texts share helpers:
 * StripNotice joins PhotoCount and ShowLengthText, while BuiltNotice and LeftOutMessage reduce
 * paths to file names through SplitPath. Several functions clamp numbers outside their range or
 * return an empty result, so callers get no error code.
 */
#include "builder/app/builder_window_rules.h"

#include <algorithm>

#include "builder/app/photo_entry.h"

namespace slide::builder {

namespace layout {

LayoutRect CaptionButtonRect(CaptionButton button, int32_t clientRight) {
    // Close has value 0 and each further button moves 20 pixels left. With clientRight 559, Close
    // spans 527 to 547 and Maximise 507 to 527; they touch without overlapping because right is
    // exclusive.
    const int32_t shift = 20 * static_cast<int32_t>(button);
    return {clientRight - 32 - shift, 6, clientRight - 12 - shift, 22};
}

namespace {

// value x numerator / denominator rounded to the nearest whole number, halves away from zero
// (non-negative values).
int32_t ScaleRounded(int32_t value, int32_t numerator, int32_t denominator) {
    // Adding half the denominator before the truncating division does the rounding: 115 x 6 / 4 is
    // (690 + 2) / 4 = 173.
    return (value * numerator + denominator / 2) / denominator;
}

}  // namespace

LayoutRect TemplatePixels(const DialogUnitRect& units) {
    // The far edges are rounded from x + width and y + height, not from a rounded width. For x 153
    // and width 81 the edges are 230 and 351; rounding the width by itself would put the right
    // edge at 352.
    return {ScaleRounded(units.x, kTemplateBaseUnitX, 4), ScaleRounded(units.y, kTemplateBaseUnitY, 8),
            ScaleRounded(units.x + units.width, kTemplateBaseUnitX, 4),
            ScaleRounded(units.y + units.height, kTemplateBaseUnitY, 8)};
}

}  // namespace layout

int32_t PlaySecondsFromSliderPosition(int32_t position) {
    // The division drops the remainder before the clamp, so 59 gives 5 seconds.
    return std::clamp(position / 10, kMinPlaySeconds, kMaxPlaySeconds);
}

std::string PlayTimeLabel(int32_t seconds) { return "Photo Play Time " + std::to_string(seconds) + "s"; }

namespace {

std::string PhotoCount(size_t n) { return std::to_string(n) + (n == 1 ? " photo" : " photos"); }

std::string FileName(const std::string& path) {
    const PathParts parts = SplitPath(path);
    return parts.name + parts.extension;
}

}  // namespace

std::string ShowLengthText(int64_t seconds) {
    // A negative length is shown as "0 s".
    seconds = std::max<int64_t>(seconds, 0);
    const int64_t hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
    std::string text;
    if (hours > 0) text = std::to_string(hours) + " h ";
    // Minutes appear even when 0 once there are hours, so 3605 gives "1 h 0 min 5 s" and not "1 h
    // 5 s".
    if (hours > 0 || minutes > 0) text += std::to_string(minutes) + " min ";
    return text + std::to_string(rest) + " s";
}

std::string StripNotice(size_t photos, int32_t playSeconds) {
    if (photos == 0) return kNoticeText;
    // One factor is widened first, so the product is formed in 64 bits.
    return PhotoCount(photos) + ", " + ShowLengthText(static_cast<int64_t>(photos) * playSeconds);
}

std::string BuiltNotice(const std::string& resultPath, int32_t photos, int32_t playSeconds) {
    // A negative count becomes 0 before the cast; converted directly to size_t it would print as a
    // huge number.
    return "Built " + FileName(resultPath) + ": " + PhotoCount(static_cast<size_t>(std::max(photos, 0))) + ", " +
           std::to_string(playSeconds) + " s each";
}

std::string LeftOutMessage(const std::vector<LeftOutPhoto>& photos, bool notImported) {
    if (photos.empty()) return {};
    std::string text = PhotoCount(photos.size()) +
                       (notImported ? " could not be imported: " : photos.size() == 1 ? " was left out: " : " were left out: ");
    for (size_t i = 0; i < photos.size() && i < kLeftOutNamed; ++i) {
        if (i > 0) text += ", ";
        text += FileName(photos[i].path) + " (" + photos[i].reason + ")";
    }
    // With 12 photos, 10 are named and the text ends in "and 2 more".
    if (photos.size() > kLeftOutNamed) text += " and " + std::to_string(photos.size() - kLeftOutNamed) + " more";
    return text;
}

size_t WindowWorkerCount(unsigned cores) { return std::clamp<size_t>(cores, 1, kMaxWindowWorkers); }

LayoutRect ProgressFillRect(int32_t progress) {
    const LayoutRect& bar = layout::kProgressBar;
    // Multiplying before dividing keeps the fraction: progress 33 gives 502 * 33 / 100 = 165
    // pixels, whereas 33 / 100 alone would be 0.
    const int32_t filled = bar.Width() * std::clamp(progress, 0, 100) / 100;
    return {bar.left, bar.top, bar.left + filled, bar.bottom};
}

// Looks up each output position in turn, so {'b', 'a'} with {2, 1} gives "ab". As the lengths are
// equal, a repeated or out-of-range entry leaves some position missing and the result is empty,
// never partial.
std::string Descramble(const std::vector<char>& scrambled, const std::vector<uint32_t>& positions) {
    if (scrambled.size() != positions.size()) return {};
    std::string out;
    out.reserve(scrambled.size());
    for (uint32_t p = 1; p <= positions.size(); ++p) {
        const auto at = std::find(positions.begin(), positions.end(), p);
        if (at == positions.end()) return {};
        out += scrambled[static_cast<size_t>(at - positions.begin())];
    }
    return out;
}

std::string BuildLinkAddress() {
    // The address is not kept as plain text in the program: character j of this array is
    // character kPositions[j] of the address.
    static const std::vector<char> kScrambled = {':', 'o', 's', '.', '/', 'e', 's', '/', '/', 'm', 'l',
                                                 'c', 'e', 'h', 'x', 'm', 'p', 't', 't', 'p', 's', 'a'};
    static const std::vector<uint32_t> kPositions = {6, 18, 21, 16, 8, 15, 22, 20, 7,  19, 14,
                                                     17, 9, 1,  10, 12, 4, 3,  2,  13, 5,  11};
    return Descramble(kScrambled, kPositions);
}

namespace {

bool IsFullPath(const std::string& name) {
    // Only the second character is tested for a drive, so "C:a.jpg" also counts as full.
    return (name.size() >= 2 && name[1] == ':') || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

}  // namespace

// Splits the buffer at its zeros, then joins folder and names. The items "C:\pics", "a.jpg" and
// "b.jpg" give "C:\pics\a.jpg" and "C:\pics\b.jpg". An empty item ends the list.
std::vector<std::string> ParseFileDialogSelection(const char* buffer, size_t capacity) {
    std::vector<std::string> items;
    size_t i = 0;
    // The capacity test must stay first, because i can lie past the end here after an item that
    // filled the buffer.
    while (i < capacity && buffer[i] != '\0') {
        const size_t start = i;
        while (i < capacity && buffer[i] != '\0') ++i;
        items.emplace_back(buffer + start, i - start);
        ++i;  // the zero after the item
    }
    if (items.size() <= 1) return items;  // one file: its full path

    std::string folder = items.front();
    // back() needs a non-empty string, which holds since the loop starts an item only at a nonzero
    // character. A drive root such as "C:\" already has its separator.
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    std::vector<std::string> paths;
    paths.reserve(items.size() - 1);
    for (size_t k = 1; k < items.size(); ++k) {
        paths.push_back(IsFullPath(items[k]) ? items[k] : folder + items[k]);
    }
    return paths;
}

ThumbnailExtent StoredThumbnailSize(uint32_t width, uint32_t height) {
    const uint32_t sw = kThumbnailSlotWidth;
    const uint32_t sh = kThumbnailSlotHeight;
    // Must precede the divisions by width and height below.
    if (width == 0 || height == 0) return {};
    if (width <= sw && height <= sh) return {width, height};
    // Wider than the slot's shape: full slot width; otherwise full slot height. 64-bit
    // products, since photo sizes come from files.
    if (static_cast<double>(width) / height > static_cast<double>(sw) / sh) {
        // 4000 x 3000 has ratio 1.33 against the slot's 1.125, so it becomes 90 x 67. The minimum
        // of 1 keeps a very flat photo visible: 10000 x 10 would otherwise get height 0.
        return {sw, std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t(height) * sw / width))};
    }
    // 3000 x 4000 becomes 60 x 80.
    return {std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t(width) * sh / height)), sh};
}

}  // namespace slide::builder
