// The slideplayer commands' value parsing: sizes, whole numbers and decimal numbers, each
// at the edges of what is accepted.

#include "player/native/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace slide::native {
namespace {

// The limit is inclusive and holds for each side: with 100, "100x50" passes and "101x50" does not.
// Leading zeros count as digits, so 000000010 (nine) gives 10 while 0000000010 (ten) is refused
// despite its small value. Nine digits reach at most 999999999, which still fits an int32_t.
TEST(CommandLine, SizesHaveBothSidesFromOneToTheLargest) {
    struct Case {
        const char* text;
        int32_t maxSide;
        bool valid;
        int32_t width, height;
    } cases[] = {
        {"1920x1080", 32768, true, 1920, 1080},
        {"640X480", 32768, true, 640, 480},
        {"1x1", 32768, true, 1, 1},
        {"32768x2", 32768, true, 32768, 2},
        {"2x32768", 32768, true, 2, 32768},
        {"32769x2", 32768, false, 0, 0},
        {"2x32769", 32768, false, 0, 0},
        {"100x50", 100, true, 100, 50},
        {"101x50", 100, false, 0, 0},
        {"0x10", 32768, false, 0, 0},
        {"10x0", 32768, false, 0, 0},
        {"-5x10", 32768, false, 0, 0},
        {"10x+5", 32768, false, 0, 0},
        {"10x", 32768, false, 0, 0},
        {"x10", 32768, false, 0, 0},
        {"1920", 32768, false, 0, 0},
        {"10x10x10", 32768, false, 0, 0},
        {"0000000010x10", 32768, false, 0, 0},  // more than nine digits
        {"000000010x10", 32768, true, 10, 10},
    };
    for (const Case& c : cases) {
        const std::optional<Size> size = ParseSize(c.text, c.maxSide);
        // Stops at the first mismatch, so size is known to hold a value when it is dereferenced
        // below.
        ASSERT_EQ(size.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(size->width, c.width) << c.text;
            EXPECT_EQ(size->height, c.height) << c.text;
        }
    }
}

TEST(CommandLine, NumbersAreFiniteDecimalsAndWholeNumbersFitThirtyTwoBits) {
    const std::pair<const char*, std::optional<double>> numbers[] = {
        {"2.5", 2.5}, {"-0.25", -0.25}, {"+3", 3.0}, {"1e3", 1000.0}, {"4E-1", 0.4}, {".5", 0.5},
        {"", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt}, {"nan", std::nullopt},
        {"infinity", std::nullopt}, {"0x10", std::nullopt}, {"0x1p3", std::nullopt},
        {"1e999", std::nullopt}, {"2.5s", std::nullopt}, {" 2", std::nullopt}, {"1,5", std::nullopt},
    };
    // Compares optionals: nullopt equals only nullopt, and numbers must match exactly, so "4E-1"
    // has to give the same double as the literal 0.4.
    for (const auto& [text, value] : numbers) EXPECT_EQ(ParseNumber(text), value) << '"' << text << '"';

    // The limits are tried together with the values one beyond them, 2147483648 and -2147483649.
    // The twenty-digit number would not fit 64 bits either, so a wider intermediate type alone
    // cannot catch it.
    const std::pair<const char*, std::optional<int32_t>> whole[] = {
        {"0", 0}, {"-7", -7}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"12a", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, value] : whole) EXPECT_EQ(ParseInt32(text), value) << '"' << text << '"';
}

}  // namespace
}  // namespace slide::native
