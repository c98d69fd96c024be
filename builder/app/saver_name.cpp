/*
 * Decides whether a typed name can serve as a file name and, if not, words the message that says
 * why. Both public functions first turn the name into a list of characters, from the UTF-16 form
 * when there is one and else from the UTF-8 bytes. CheckSaverName then runs its tests in a fixed
 * order and returns at the first that fails, so a name with several faults gets one message. The
 * later tests lean on the earlier ones: the name is known to be non-empty and decoded by the time
 * its last byte and its device name are looked at. Nothing is kept between calls.
 */
#include "builder/app/saver_name.h"

#include <optional>

#include "core/encoder_choice.h"
#include "core/payload_format.h"

namespace slide::builder {

namespace {

// The characters of a name: from UTF-16 when given, else from strict UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF, no cut-off sequence). Nothing when the text
// is not valid.
std::optional<std::u32string> Characters(const std::string& name, const std::u16string& nameUtf16) {
    std::u32string out;
    if (!nameUtf16.empty()) {
        for (size_t i = 0; i < nameUtf16.size(); ++i) {
            const char32_t c = nameUtf16[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < nameUtf16.size() && nameUtf16[i + 1] >= 0xDC00 &&
                nameUtf16[i + 1] <= 0xDFFF) {
                // A surrogate pair gives one character, and the increment skips its second half.
                // D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                out.push_back(0x10000 + ((c - 0xD800) << 10) + (nameUtf16[++i] - 0xDC00));
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                return std::nullopt;  // a lone surrogate
            } else {
                out.push_back(c);
            }
        }
        return out;
    }
    for (size_t i = 0; i < name.size();) {
        const auto b0 = static_cast<unsigned char>(name[i]);
        size_t length = 0;
        char32_t c = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (b0 < 0x80) {
            length = 1;
            c = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
            // With E0 first, a second byte below A0 would give a value under 0x800, which two
            // bytes can hold. With ED first, one above 9F would give D800 or more, the surrogate
            // range.
            if (b0 == 0xE0) low = 0xA0;   // below: overlong
            if (b0 == 0xED) high = 0x9F;  // above: surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
            if (b0 == 0xF0) low = 0x90;   // below: overlong
            if (b0 == 0xF4) high = 0x8F;  // above: past U+10FFFF
        } else {
            return std::nullopt;  // a continuation byte alone, C0, C1 (overlong) or F5..FF
        }
        // This must come before the loop below, which reads up to `length` bytes from `i` without
        // a bounds check of its own.
        if (i + length > name.size()) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(name[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return std::nullopt;
            // Each further byte adds six bits. E2 82 AC starts as 0x02, becomes 0x82 and ends as
            // 0x20AC, the euro sign.
            c = (c << 6) | (b & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

bool IsDirectionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

// The test runs on decoded characters, so 0x80 to 0x9F here means U+0080 to U+009F and not the
// continuation bytes of a UTF-8 sequence.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Windows reserves these names with any extension, whatever their case: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, and COM or LPT followed by one digit, the superscripts 1, 2 and 3 included.
bool IsReservedDeviceName(const std::u32string& name) {
    // Only the part before the first dot counts, and spaces at its end are dropped: "nul .a.b" is
    // compared as "nul". Without a dot, find gives npos and the whole name is taken.
    std::u32string base = name.substr(0, name.find(U'.'));
    while (!base.empty() && base.back() == U' ') base.pop_back();
    std::string lower;
    for (char32_t c : base) {
        if (c >= 0x80) {
            if (lower.size() == 3 && (c == 0xB9 || c == 0xB2 || c == 0xB3)) {
                lower += '1';  // the superscript counts as a digit
                continue;
            }
            return false;
        }
        lower += static_cast<char>(c);
    }
    lower = ToLowerAscii(lower);
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (lower == device) return true;
    }
    // The length must be exactly four, so "com1" is reserved while "com" and "com10" are not. COM0
    // and LPT0 are refused too.
    if (lower.size() == 4 && (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0)) {
        return lower[3] >= '0' && lower[3] <= '9';
    }
    return false;
}

}  // namespace

bool HasBidiControl(const std::string& name, const std::u16string& nameUtf16) {
    const std::optional<std::u32string> characters = Characters(name, nameUtf16);
    // Text that cannot be decoded answers false here; CheckSaverName is what reports it as
    // invalid.
    if (!characters) return false;
    for (char32_t c : *characters) {
        if (IsDirectionControl(c)) return true;
    }
    return false;
}

std::string CheckSaverName(const std::string& name, const std::string& outputFolder,
                           size_t maxPathLength, size_t maxNameBytes,
                           const std::u16string& nameUtf16) {
    const std::string refused = "The name " + Quoted(name) + " cannot be used as a file name: ";
    // Names whose characters would garble the message (or the terminal) are not repeated in it.
    const std::string refusedUnshown = "The name cannot be used as a file name: ";
    // An empty `name` is refused even if `nameUtf16` holds text. The call to name.back() further
    // down relies on this.
    if (name.empty()) return kEnterSaverName;
    const std::optional<std::u32string> characters = Characters(name, nameUtf16);
    if (!characters) {
        return refusedUnshown + "it is not valid text (a byte sequence that is no character, "
                                "such as a lone byte 0xFF, an overlong form or a surrogate).";
    }
    for (char32_t c : *characters) {
        if (IsControl(c)) return refusedUnshown + "it contains a control character.";
        if (IsDirectionControl(c)) {
            return refusedUnshown + "it contains a character that changes the direction of the text "
                                    "(U+202A to U+202E, U+2066 to U+2069, U+200E, U+200F or U+061C), "
                                    "so the file's name would display differently from what it is.";
        }
    }
    // A scan by bytes is enough for UTF-8, where the bytes of a multi-byte character are all 0x80
    // or above and cannot be mistaken for one of these ASCII characters.
    for (unsigned char c : name) {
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
    if (name == "." || name == "..") return refused + "it names a folder.";
    if (name.back() == '.' || name.back() == ' ') {
        return refused + "it ends with a dot or a space.";
    }
    if (IsReservedDeviceName(*characters)) return refused + "it is a reserved device name.";
    if (name.size() >= kSaverNameBytes) {
        return "The name is " + std::to_string(name.size()) + " characters long; at most " +
               std::to_string(kSaverNameBytes - 1) + " fit.";
    }
    // ".scr", ".tmp" and the staging file's ".new" are all four bytes long.
    if (name.size() + 4 > maxNameBytes) {
        // At a limit of 255, a name of 251 bytes passes this test and one of 252 ends here.
        return "The name is too long for a file name: with its extension \".scr\" it takes " +
               std::to_string(name.size() + 4) + " bytes, at most " + std::to_string(maxNameBytes) +
               " are possible.";
    }
    // Nothing is added for a separator, so `outputFolder` is counted as bringing its own at the
    // end. A folder of 20 and a name of 235 give 259, which still fits a limit of 259.
    const size_t resultLength = outputFolder.size() + name.size() + 4;  // ".scr"
    if (resultLength > maxPathLength) {
        return "The name is too long: the screen saver's path would be " +
               std::to_string(resultLength) + " characters long, at most " +
               std::to_string(maxPathLength) + " are possible.";
    }
    return {};
}

}  // namespace slide::builder
