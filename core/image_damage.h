#pragma once
// Photos that end before their picture does. A JPEG whose scan runs to the end of the file
// without its end-of-image marker, a PNG whose chunks stop before the closing IEND and a BMP
// shorter than its pixel rows decode only in part: the decoders fill the rest with grey or
// black, or give up half way. Both builders look at the file itself, so they leave out the
// same photos for the same reason.

#include <cstddef>
#include <cstdint>
#include <string>

namespace slide {

// How every reason for a damaged photo begins; the build lists it as the photo's reason.
inline constexpr char kDamagedPrefix[] = "it is damaged: ";
// "it is damaged: " and what is wrong.
std::string DamagedReason(const std::string& what);
// Whether a decoder's reason says the photo is damaged (begins with kDamagedPrefix).
bool IsDamagedReason(const std::string& reason);

// "it is damaged: the data ends early" when the JPEG, PNG or BMP in `bytes` ends before its
// picture does; empty when it is whole or is none of these (the decoders tell then).
std::string FindImageDamage(const uint8_t* bytes, size_t count);

}  // namespace slide
