/*
 * Checks how an output path or a MIME type is turned into the choice of an image encoder. The
 * argument is first reduced to a lower-case pattern, which is then looked up in a list of encoders
 * by type and by extension list. The tests pass in hand-built lists, so the expected positions and
 * ids do not depend on the encoders installed on the machine. The resulting choice carries the
 * encoder's id, place and type along with the quality and compression settings.
 */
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
    // The first id byte encodes the place in the list, 0xA0 for BMP up to 0xA4 for PNG, so a
    // copied id shows which entry it came from.
    for (size_t i = 0; i < list.size(); ++i) list[i].classId[0] = static_cast<uint8_t>(0xA0 + i);
    return list;
}

// The last dot counts even when it lies in a directory name: the path through a.b without an
// extension yields "*.b\temp\photo". Without a dot, as in a MIME type, no "*" is put in front.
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
    int index;  // the encoder's place in the standard set, -1 for none
    const char* mimeType;
    EncoderParameter parameter;
};

TEST(ChooseEncoder, FirstEncoderWhoseTypeOrExtensionListMatchesWins) {
    const ChoiceCase cases[] = {
        {R"(c:\temp\Holiday.JPG)", true, 1, "image/jpeg", EncoderParameter::Quality},
        {"/tmp/photo.jpeg", true, 1, "image/jpeg", EncoderParameter::Quality},
        {"x.jpe", true, 1, "image/jpeg", EncoderParameter::Quality},
        {"x.JFIF", true, 1, "image/jpeg", EncoderParameter::Quality},
        {R"(C:\Temp\scan.png)", true, 4, "image/png", EncoderParameter::None},
        {"photo.bmp", true, 0, "image/bmp", EncoderParameter::None},
        {"photo.dib", true, 0, "image/bmp", EncoderParameter::None},
        {"photo.gif", true, 2, "image/gif", EncoderParameter::None},
        {"photo.tif", true, 3, "image/tiff", EncoderParameter::Compression},
        {"photo.TIFF", true, 3, "image/tiff", EncoderParameter::Compression},
        {"image/jpeg", true, 1, "image/jpeg", EncoderParameter::Quality},
        {"image/tiff", true, 3, "image/tiff", EncoderParameter::Compression},
        // Substring matches: "*.jp" lies in the JPEG list, "*.t" first in the TIFF list.
        {"photo.jp", true, 1, "image/jpeg", EncoderParameter::Quality},
        {"photo.t", true, 3, "image/tiff", EncoderParameter::Compression},
        {"photo.webp", false, -1, "", EncoderParameter::None},
        {R"(C:\Users\a.b\Temp\photo)", false, -1, "", EncoderParameter::None},
        {"image/webp", false, -1, "", EncoderParameter::None},
    };
    const auto encoders = StandardSet();
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const EncoderChoice choice = ChooseEncoder(c.argument, encoders);
        EXPECT_EQ(choice.found, c.found);
        EXPECT_EQ(choice.mimeType, c.mimeType);
        EXPECT_EQ(choice.Parameter(), c.parameter);
        // Both values hold for every row, found or not, and whatever Parameter() returns.
        EXPECT_EQ(choice.quality, 90);
        EXPECT_EQ(choice.compression, 2);
        // Stays all zero for a row without a match, so a failed lookup must leave the id zeroed.
        ClassId id{};
        if (c.found) {
            // Compared only on a match, as the -1 of the other rows would turn into a huge size_t.
            EXPECT_EQ(choice.index, size_t(c.index));
            id[0] = static_cast<uint8_t>(0xA0 + c.index);
        }
        EXPECT_EQ(choice.encoderId, id);
    }
}

TEST(ChooseEncoder, TakesTheFirstOfSeveralMatchesAndLowerCasesItsType) {
    std::vector<EncoderInfo> encoders = {
        {{}, "Image/X-Other", "*.XYZ;*.JPG"},
        {{}, "image/jpeg", "*.JPG"},
    };
    // Distinct ids tell the two entries apart, since both list *.JPG.
    encoders[0].classId[0] = 1;
    encoders[1].classId[0] = 2;
    EncoderChoice choice = ChooseEncoder("a.jpg", encoders);
    ASSERT_TRUE(choice.found);
    EXPECT_EQ(choice.index, 0u);
    EXPECT_EQ(choice.encoderId[0], 1);
    EXPECT_EQ(choice.mimeType, "image/x-other");
    // The parameter follows the chosen encoder's type, not the .jpg in the argument.
    EXPECT_EQ(choice.Parameter(), EncoderParameter::None);
    choice.SetQuality(70);
    EXPECT_EQ(choice.quality, 70);

    // An empty encoder list gives no match.
    EXPECT_FALSE(ChooseEncoder("a.jpg", {}).found);
}

}  // namespace
}  // namespace slide::builder
