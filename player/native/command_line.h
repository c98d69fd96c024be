#pragma once
// Parsing the options of the slideplayer commands: `--name VALUE`, `--name=VALUE` and flags.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace slide::native {

struct OptionRule {
    const char* name;  // with the leading dashes
    bool takesValue;
};

struct ParsedArgs {
    std::map<std::string, std::string> options;  // flags map to ""
    std::vector<std::string> positional;
    bool help = false;  // --help or -h was given
};

// Splits `args` by `options`. Returns false with a one-line `error` for an unknown option, a
// missing value, an option given twice or a value given to a flag.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& options,
               ParsedArgs& parsed, std::string& error);

std::optional<int32_t> ParseInt32(const std::string& text);
std::optional<double> ParseNumber(const std::string& text);  // finite decimal numbers only

struct Size {
    int32_t width = 0;
    int32_t height = 0;
};
// "WxH" (or "WXH") with both sides from 1 to maxSide.
std::optional<Size> ParseSize(const std::string& text, int32_t maxSide);

}  // namespace slide::native
