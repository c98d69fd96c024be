// The order of the photos: natural name order, by the time each was taken, and a shuffle that
// is the same for the same seed everywhere and favours no order.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <random>

#include "builder/cli/photo_order.h"
#include "tests/builder/build_test_util.h"
#include "tests/core/exif_fixtures.h"

namespace slide::cli {
namespace {

using namespace slide::builder::testing_util;

// The time zone for the length of a test.
class ZoneFor {
public:
    explicit ZoneFor(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneFor() {
        if (old_.empty()) {
            unsetenv("TZ");
        } else {
            setenv("TZ", old_.c_str(), 1);
        }
        tzset();
    }

private:
    std::string old_;
};

TEST(NaturalOrder, SortsNamesAsPeopleCount) {
    // Each name comes before the next.
    const std::vector<std::string> expected = {
        "1.jpg",    "2.jpg",    "10.jpg",  "A.jpg", "a.jpg",   "B.jpg",   "file 2.jpg", "file10.jpg",
        "img",      "img1",     "img2",    "img02", "img002",  "IMG3",    "img3a",      "img3b",
        "img10",    "img10.5",  "img10.10", "img99999999999999999998", "img99999999999999999999",
        "img100000000000000000000", "photo",  "photo 1",  "zz",   "\xc3\xa9t\xc3\xa9",
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        for (size_t j = 0; j < expected.size(); ++j) {
            EXPECT_EQ(NaturalLess(expected[i], expected[j]), i < j) << expected[i] << " / " << expected[j];
        }
    }
    std::vector<std::string> shuffled = expected;
    std::mt19937 rng(3);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::sort(shuffled.begin(), shuffled.end(), NaturalLess);
    EXPECT_EQ(shuffled, expected);
}

TEST(NaturalOrder, ByNameSortsOnTheFileNameThenThePath) {
    std::vector<std::string> photos = {"b/img10.jpg", "a/img2.jpg", "c/img2.jpg", "img1.jpg", "z/y/IMG2.jpg"};
    SortByName(photos);
    EXPECT_EQ(photos, (std::vector<std::string>{"img1.jpg", "z/y/IMG2.jpg", "a/img2.jpg", "c/img2.jpg", "b/img10.jpg"}));
}

TEST(PhotoTimes, SortsEarliestFirstKeepingTiesAndPuttingUnknownTimesLast) {
    const std::map<std::string, std::optional<PhotoTime>> times = {
        {"late", PhotoTime{2000, 0}},  {"early", PhotoTime{1000, 5}}, {"tie1", PhotoTime{1500, 0}},
        {"unknown", std::nullopt},     {"tie2", PhotoTime{1500, 0}},  {"earliest", PhotoTime{1000, 4}},
        {"negative", PhotoTime{-5, 0}}, {"unknown2", std::nullopt},
    };
    std::vector<std::string> photos = {"unknown", "late", "tie2", "early", "tie1", "unknown2", "earliest", "negative"};
    SortByTime(photos, [&](const std::string& path) { return times.at(path); });
    EXPECT_EQ(photos, (std::vector<std::string>{"negative", "earliest", "early", "tie2", "tie1", "late", "unknown",
                                                "unknown2"}));
}

TEST(PhotoTimes, ReadsExifDateTimesAsLocalTime) {
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {"2024:05:17 14:03:59", 1715954639},
        {"1970:01:01 00:00:00", 0},
        {"2024:02:29 23:59:59", 1709251199},  // a leap day
        {"2000:02:29 12:00:00", 951825600},   // a leap day of a year divisible by 400
        {"1999:12:31 23:59:60", 946684800},   // a leap second runs into the next day
        {"2023:02:29 00:00:00", std::nullopt},
        {"1900:02:29 00:00:00", std::nullopt},
        {"2024:04:31 10:00:00", std::nullopt},
        {"2024:13:01 10:00:00", std::nullopt},
        {"2024:00:10 10:00:00", std::nullopt},
        {"2024:05:00 10:00:00", std::nullopt},
        {"2024:05:17 24:00:00", std::nullopt},
        {"2024:05:17 23:60:00", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        {"    :  :     :  :  ", std::nullopt},
        {"2024-05-17 14:03:59", std::nullopt},
        {"2024:05:17T14:03:59", std::nullopt},
        {"2024:05:17 14:03:59 ", std::nullopt},
        {"2024:05:17 14:03:5", std::nullopt},
        {"+024:05:17 14:03:59", std::nullopt},
        {"", std::nullopt},
    };
    {
        ZoneFor utc("UTC");
        for (const auto& [text, seconds] : cases) {
            SCOPED_TRACE(text);
            const std::optional<PhotoTime> t = ParseExifDateTime(text);
            ASSERT_EQ(t.has_value(), seconds.has_value());
            if (t) EXPECT_EQ(t->seconds, *seconds);
        }
    }
    // The camera's clock: the same text is a later moment two hours west.
    ZoneFor west("UTC+2");
    EXPECT_EQ(ParseExifDateTime("2024:05:17 14:03:59")->seconds, 1715954639 + 7200);
}

// Photos with known Exif dates (some in the big-endian byte order) and modification times that
// say otherwise: the Exif date decides; without one, or with one that is not a date, the
// modification time does.
TEST(PhotoTimes, TakesTheExifDateOverTheModificationTime) {
    using namespace slide::exif_fixtures;
    ZoneFor utc("UTC");
    TempFolder root;
    const Bytes jpeg = ReadBytes(WritePhoto((root.Path() / "plain.jpg").string(), 16, 12, 2));
    struct Photo {
        std::string name;
        std::string date;  // empty: no Exif block
        bool bigEndian;
        int64_t modified;
        int64_t expected;
    };
    const Photo photos[] = {
        {"summer.jpg", "2021:07:04 12:00:00", false, 1000, 1625400000},
        {"winter.jpg", "2020:12:24 18:30:15", true, 2000, 1608834615},
        {"nodate.jpg", "", false, 1610000000, 1610000000},
        {"blank.jpg", "    :  :     :  :  ", false, 1620000000, 1620000000},
        {"spring.jpeg", "2021:03:20 09:37:00", false, 1, 1616233020},
    };
    std::vector<std::string> paths;
    for (const Photo& p : photos) {
        SCOPED_TRACE(p.name);
        const std::string path = (root.Path() / p.name).string();
        ExifFields fields;
        fields.bigEndian = p.bigEndian;
        fields.orientation = 1;
        fields.date = p.date;
        WriteBytes(path, p.date.empty() ? jpeg : WithSegment(jpeg, App1(ExifBlock(fields))));
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(p.modified), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const std::optional<PhotoTime> t = PhotoTakenTime(path);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->seconds, p.expected);
        paths.push_back(path);
    }
    SortByTime(paths, PhotoTakenTime);
    const auto at = [&](const char* name) { return (root.Path() / name).string(); };
    EXPECT_EQ(paths, (std::vector<std::string>{at("winter.jpg"), at("nodate.jpg"), at("spring.jpeg"), at("blank.jpg"),
                                               at("summer.jpg")}));
}

TEST(PhotoTimes, FallsBackToTheModificationTime) {
    TempFolder root;
    const std::string photo = WritePhoto((root.Path() / "plain.png").string(), 8, 8, 1);
    const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    const std::optional<PhotoTime> t = PhotoTakenTime(photo);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->seconds, 1600000000);
    EXPECT_EQ(t->nanoseconds, 123456789);
    EXPECT_FALSE(PhotoTakenTime((root.Path() / "missing.jpg").string()));
}

std::vector<std::string> Numbered(size_t count) {
    std::vector<std::string> photos;
    for (size_t i = 0; i < count; ++i) photos.push_back("p" + std::to_string(i));
    return photos;
}

TEST(ShuffledPhotos, TheSameSeedGivesTheSameOrderEverywhere) {
    std::vector<std::string> a = Numbered(10), b = Numbered(10), c = Numbered(10);
    Shuffle(a, 7);
    Shuffle(b, 7);
    Shuffle(c, 8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // The order a seed gives is part of what --seed promises: it never changes. Worked out
    // apart from this code, with SplitMix64 (whose first output for seed 0 is
    // 0xE220A8397B1DCDAF) and Fisher-Yates from the last place down.
    EXPECT_EQ(a, (std::vector<std::string>{"p8", "p1", "p5", "p9", "p0", "p4", "p3", "p2", "p6", "p7"}));
    std::vector<std::string> sorted = a;
    std::sort(sorted.begin(), sorted.end(), NaturalLess);
    EXPECT_EQ(sorted, Numbered(10));  // nothing lost, nothing doubled
    std::vector<std::string> none, one = {"only"};
    Shuffle(none, 1);
    Shuffle(one, 1);
    EXPECT_EQ(one, std::vector<std::string>{"only"});
}

TEST(ShuffledPhotos, EveryOrderIsAsLikelyAsAnother) {
    // Four photos, 24 orders; 48000 seeds give each about 2000 times. A biased shuffle (each
    // place swapped with any place, or a draw reduced by a plain modulo of a small range)
    // lands far outside 10%.
    std::map<std::vector<std::string>, int> seen;
    constexpr int kSeeds = 48000;
    for (uint64_t seed = 0; seed < kSeeds; ++seed) {
        std::vector<std::string> photos = Numbered(4);
        Shuffle(photos, seed);
        ++seen[photos];
    }
    EXPECT_EQ(seen.size(), 24u);
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, kSeeds / 24, kSeeds / 24 / 10) << order[0] << order[1];
}

}  // namespace
}  // namespace slide::cli
