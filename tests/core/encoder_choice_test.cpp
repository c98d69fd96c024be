#include <gtest/gtest.h>

#include "core/encoder_choice.h"

namespace slide::builder {
namespace {

// The standard encoder set of the Windows imaging library, in its order.
std::vector<EncoderInfo> StandardSet() {
    std::vector<EncoderInfo> list = {
        {{}, "image/bmp", "*.BMP;*.DIB;*.RLE"},
        {{}, "image/jpeg", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
        {{}, "image/gif", "*.GIF"},
        {{}, "image/tiff", "*.TIF;*.TIFF"},
        {{}, "image/png", "*.PNG"},
    };
    for (size_t i = 0; i < list.size(); ++i) list[i].classId[0] = static_cast<uint8_t>(0xA0 + i);
    return list;
}

TEST(EncoderPattern, IsTheLowerCasedTextFromTheLastDotOrTheWholeArgument) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(c:\temp\holiday.JPG)", "*.jpg"},
        {R"(C:\Temp\a.b\scan.Png)", "*.png"},
        {"image/jpeg", "image/jpeg"},
        {"IMAGE/PNG", "image/png"},
        {R"(C:\Users\a.b\Temp\photo)", R"(*.b\temp\photo)"},
        {"trailing.", "*."},
    };
    for (const auto& [argument, pattern] : cases) EXPECT_EQ(EncoderPattern(argument), pattern) << argument;
}

struct ChoiceCase {
    const char* argument;
    bool found;
    const char* mimeType;
    EncoderParameter parameter;
};

TEST(ChooseEncoder, FirstEncoderWhoseTypeOrExtensionListMatchesWins) {
    const ChoiceCase cases[] = {
        {R"(c:\temp\Holiday.JPG)", true, "image/jpeg", EncoderParameter::Quality},
        {"/tmp/photo.jpeg", true, "image/jpeg", EncoderParameter::Quality},
        {"x.jpe", true, "image/jpeg", EncoderParameter::Quality},
        {"x.JFIF", true, "image/jpeg", EncoderParameter::Quality},
        {R"(C:\Temp\scan.png)", true, "image/png", EncoderParameter::None},
        {"photo.bmp", true, "image/bmp", EncoderParameter::None},
        {"photo.dib", true, "image/bmp", EncoderParameter::None},
        {"photo.gif", true, "image/gif", EncoderParameter::None},
        {"photo.tif", true, "image/tiff", EncoderParameter::Compression},
        {"photo.TIFF", true, "image/tiff", EncoderParameter::Compression},
        {"image/jpeg", true, "image/jpeg", EncoderParameter::Quality},
        {"image/tiff", true, "image/tiff", EncoderParameter::Compression},
        // Substring matches: "*.jp" lies in the JPEG list, "*.t" first in the TIFF list.
        {"photo.jp", true, "image/jpeg", EncoderParameter::Quality},
        {"photo.t", true, "image/tiff", EncoderParameter::Compression},
        {"photo.webp", false, "", EncoderParameter::None},
        {R"(C:\Users\a.b\Temp\photo)", false, "", EncoderParameter::None},
        {"image/webp", false, "", EncoderParameter::None},
    };
    const auto encoders = StandardSet();
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const EncoderChoice choice = ChooseEncoder(c.argument, encoders);
        EXPECT_EQ(choice.found, c.found);
        EXPECT_EQ(choice.mimeType, c.mimeType);
        EXPECT_EQ(choice.Parameter(), c.parameter);
        EXPECT_EQ(choice.quality, 90);
        EXPECT_EQ(choice.compression, 2);
        if (c.found) {
            EXPECT_EQ(choice.encoderId, encoders[choice.index].classId);
        }
    }
}

TEST(ChooseEncoder, TakesTheFirstOfSeveralMatchesAndLowerCasesItsType) {
    std::vector<EncoderInfo> encoders = {
        {{}, "Image/X-Other", "*.XYZ;*.JPG"},
        {{}, "image/jpeg", "*.JPG"},
    };
    encoders[0].classId[0] = 1;
    encoders[1].classId[0] = 2;
    EncoderChoice choice = ChooseEncoder("a.jpg", encoders);
    ASSERT_TRUE(choice.found);
    EXPECT_EQ(choice.index, 0u);
    EXPECT_EQ(choice.encoderId[0], 1);
    EXPECT_EQ(choice.mimeType, "image/x-other");
    EXPECT_EQ(choice.Parameter(), EncoderParameter::None);
    choice.SetQuality(70);
    EXPECT_EQ(choice.quality, 70);

    EXPECT_FALSE(ChooseEncoder("a.jpg", {}).found);
}

}  // namespace
}  // namespace slide::builder
