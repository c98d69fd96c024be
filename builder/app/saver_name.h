#pragma once
// The rules for a screen saver's name: it becomes <name>.scr (and <name>.tmp and <name>.new
// beside it) in the output folder, on Windows and on Linux alike.

#include <cstddef>
#include <string>

namespace slide::builder {

inline constexpr char kEnterSaverName[] = "Please enter screen saver's name.";
inline constexpr size_t kMaxPathChars = 259;  // a Windows path without its zero byte
inline constexpr size_t kMaxNameBytes = 255;  // one name in a folder (NAME_MAX on Linux)

// `text` in double quotes, as messages show names and paths.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Empty when `name` can be used as <name>.scr (and <name>.tmp beside it) inside
// `outputFolder`; otherwise why not. The name's characters are read from `nameUtf16` when it
// is given, else from `name` as UTF-8 (which must then be valid UTF-8).
std::string CheckSaverName(const std::string& name, const std::string& outputFolder,
                           size_t maxPathLength, size_t maxNameBytes = kMaxNameBytes,
                           const std::u16string& nameUtf16 = {});

// Whether `name` holds a character that reorders how the text around it is displayed
// (U+202A to U+202E, U+2066 to U+2069) or an invisible direction mark (U+200E, U+200F,
// U+061C), as UTF-8 bytes or, when given, as UTF-16.
bool HasBidiControl(const std::string& name, const std::u16string& nameUtf16 = {});

}  // namespace slide::builder
