#include "builder/app/saver_name.h"

#include "core/encoder_choice.h"
#include "core/payload_format.h"

namespace slide::builder {

namespace {

bool IsReservedDeviceName(const std::string& name) {
    // Windows reserves these names with any extension, whatever their case.
    std::string base = ToLowerAscii(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0)) {
        return base[3] >= '1' && base[3] <= '9';
    }
    return false;
}

}  // namespace

bool HasBidiControl(const std::string& name, const std::u16string& nameUtf16) {
    auto isBidi = [](uint32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); };
    if (!nameUtf16.empty()) {
        for (char16_t c : nameUtf16) {
            if (isBidi(c)) return true;
        }
        return false;
    }
    // UTF-8: U+202A..U+202E are E2 80 AA..AE, U+2066..U+2069 are E2 81 A6..A9.
    for (size_t i = 0; i + 2 < name.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(name[i]);
        const auto b1 = static_cast<unsigned char>(name[i + 1]);
        const auto b2 = static_cast<unsigned char>(name[i + 2]);
        if (b0 != 0xE2) continue;
        if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) return true;
    }
    return false;
}

std::string CheckSaverName(const std::string& name, const std::string& outputFolder,
                           size_t maxPathLength, size_t maxNameBytes,
                           const std::u16string& nameUtf16) {
    const std::string refused = "The name " + Quoted(name) + " cannot be used as a file name: ";
    if (name.empty()) return kEnterSaverName;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return refused + "it contains a control character.";
        switch (c) {
            case '\\':
            case '/':
                return refused + "it contains a path separator.";
            case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return refused + "it contains the character '" + std::string(1, static_cast<char>(c)) + "'.";
            default:
                break;
        }
    }
    if (HasBidiControl(name, nameUtf16)) {
        // Not quoted: the character would turn the message around as it turns the name.
        return "The name cannot be used as a file name: it contains a character that changes the "
               "direction of the text (U+202A to U+202E or U+2066 to U+2069), so the file's name "
               "would display differently from what it is.";
    }
    if (name == "." || name == "..") return refused + "it names a folder.";
    if (name.back() == '.' || name.back() == ' ') {
        return refused + "it ends with a dot or a space.";
    }
    if (IsReservedDeviceName(name)) return refused + "it is a reserved device name.";
    if (name.size() >= kSaverNameBytes) {
        return "The name is " + std::to_string(name.size()) + " characters long; at most " +
               std::to_string(kSaverNameBytes - 1) + " fit.";
    }
    // ".scr", ".tmp" and the staging file's ".new" are all four bytes long.
    if (name.size() + 4 > maxNameBytes) {
        return "The name is too long for a file name: with its extension \".scr\" it takes " +
               std::to_string(name.size() + 4) + " bytes, at most " + std::to_string(maxNameBytes) +
               " are possible.";
    }
    const size_t resultLength = outputFolder.size() + name.size() + 4;  // ".scr"
    if (resultLength > maxPathLength) {
        return "The name is too long: the screen saver's path would be " +
               std::to_string(resultLength) + " characters long, at most " +
               std::to_string(maxPathLength) + " are possible.";
    }
    return {};
}

}  // namespace slide::builder
