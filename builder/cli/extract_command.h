#pragma once
// `slidesmith extract`: writes every stored photo of a built screen saver back out as an
// image file, for a user who lost the originals.

#include <iosfwd>
#include <string>
#include <vector>

namespace slide::cli {

extern const char kExtractUsage[];
extern const char kExtractHint[];  // the one line under a usage error

// Runs `slidesmith extract FILE --out DIR` (ARGS without the word "extract"). Record k is
// written as DIR/photo_<k>.<jpg|png|bmp> (k with three digits or more), in a new file:
// when that name is taken, the first free photo_<k>~1 ... ~999 of the same extension is used
// and named. Damaged records are reported and skipped. 0 when at least one photo was
// written, 1 when the file holds no usable payload, no photo could be written or the folder
// cannot be made, 2 for a usage error.
int RunExtractCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace slide::cli
