#pragma once
// Turns the PHOTO arguments of `slidesmith build` into the list of photo files to build from:
// a file is taken as given, a folder stands for the photos in it.

#include <string>
#include <vector>

namespace slide::cli {

struct CollectedPhotos {
    std::vector<std::string> photos;    // in the order they are taken
    std::vector<std::string> problems;  // one line each, always said: what was asked for and not found
    std::vector<std::string> notes;     // one line each, said unless the build is quiet
};

// Each argument in turn:
// - a folder (or a symbolic link to one) gives the JPEG, PNG and BMP files in it, known by
//   their first bytes whatever their names end with, in natural name order (img2 before
//   img10); names that begin with a dot are left out, files and folders alike. With
//   `recursive` the sub-folders are walked too, each in its place in that order; a folder
//   reached again through a symbolic link (a loop, or a second way into the same folder) is
//   walked only once. A folder that gives no photo is a problem.
// - anything else is taken as it is, in its place: the build reports a file it cannot use.
//   A name that does not exist and holds a wildcard (* ? [) is a pattern the shell left as it
//   was because nothing matched it: "no file matches PATTERN".
// Photo paths longer than `maxPathLength` bytes are left out with a problem.
CollectedPhotos CollectPhotos(const std::vector<std::string>& arguments, bool recursive, size_t maxPathLength);

}  // namespace slide::cli
