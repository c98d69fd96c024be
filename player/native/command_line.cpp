/*
 * Splits command-line arguments into options, positionals and a help flag, and converts option
 * texts to numbers and sizes. ParseArgs checks only the form of the options and stores values as
 * text; the other functions turn such text into typed values and return nullopt for whatever they
 * do not accept in full.
 */
#include "player/native/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace slide::native {

// Results are added to `parsed` as they are found, so after a failure it still holds what came
// before the error.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionRule>& options,
               ParsedArgs& parsed, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        // An empty argument or a lone "-" counts as positional.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        // Only the first '=' of a "--" argument splits it: "--a=b=c" gives the name "--a" and the
        // value "b=c".
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        const OptionRule* option = nullptr;
        for (const OptionRule& s : options) {
            if (name == s.name) option = &s;
        }
        if (option == nullptr) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (!option->takesValue && hasValue) {
            error = name + " takes no value";
            return false;
        }
        if (option->takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "-5" can be a value here
            // although it would be looked up as an option on its own.
            value = args[++i];
        }
        if (parsed.options.count(name)) {
            error = name + " is given twice";
            return false;
        }
        parsed.options[name] = value;
    }
    return true;
}

std::optional<int32_t> ParseInt32(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<double> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {  // no "inf", "nan" or hexadecimal forms
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end check rejects trailing text such as "1.5e" or "1-2", which passes the character
    // filter; "1e999" fails as out of range.
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<Size> ParseSize(const std::string& text, int32_t maxSide) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    for (const std::string* part : {&w, &h}) {
        // Nine digits are at most 999999999, which fits in int32_t. The digit check also refuses
        // signs, spaces and a second 'x', as in "10x20x30".
        if (part->empty() || part->size() > 9) return std::nullopt;
        for (char c : *part) {
            if (c < '0' || c > '9') return std::nullopt;
        }
    }
    const auto width = ParseInt32(w), height = ParseInt32(h);
    if (!width || !height || *width < 1 || *height < 1 || *width > maxSide || *height > maxSide) {
        return std::nullopt;
    }
    return Size{*width, *height};
}

}  // namespace slide::native
