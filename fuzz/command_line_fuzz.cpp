// libFuzzer target: any bytes as the values and words of a command line, through the parsers
// of the slidesmith and slideplayer options. Whatever a parser accepts must be in its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/cli/build_command.h"
#include "builder/cli/photo_order.h"
#include "core/effect_names.h"
#include "player/native/command_line.h"
#include "player/native/host_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto n = slide::native::ParseNumber(text); n && !std::isfinite(*n)) __builtin_trap();
    slide::native::ParseInt32(text);
    slide::native::ParseWindowId(text);
    slide::cli::ParseExifDateTime(text);
    for (const int32_t maxSide : {1, 16384}) {
        if (const auto s = slide::native::ParseSize(text, maxSide)) {
            if (s->width < 1 || s->height < 1 || s->width > maxSide || s->height > maxSide) __builtin_trap();
        }
    }
    std::vector<int32_t> effects;
    std::string error;
    if (slide::cli::ParseEffectList(text, effects, error)) {
        if (effects.empty()) __builtin_trap();
        for (int32_t e : effects) {
            if (e < slide::kFirstEffect || e > slide::kLastEffect) __builtin_trap();
        }
    } else if (error.empty()) {
        __builtin_trap();
    }

    // The same bytes as a whole command line, its words separated by zero bytes.
    std::vector<std::string> words(1);
    for (char c : text) {
        if (c == '\0') {
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    const std::vector<slide::native::OptionRule> rules = {
        {"--size", true}, {"--out", true}, {"--seconds", true}, {"--verbose", false}, {"--fps", true}};
    slide::native::ParsedArgs parsed;
    if (!slide::native::ParseArgs(words, rules, parsed, error) && error.empty()) __builtin_trap();
    return 0;
}
