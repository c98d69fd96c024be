// Steps rendered in bands of rows, on one thread or over a step pool, give exactly the bytes of
// the whole-frame step for every effect: on odd sizes (rows of width x 3 bytes not a multiple of
// 4, heights that do not divide by the thread count, a frame of one row), at both ends of the
// transition and at the progress values where the benchmark finds the slowest steps. A band
// writes nothing outside its rows. The random dissolve gives the same pixels and leaves the
// generator in the same state.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <random>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "player/engine/player_random.h"
#include "player/engine/step_pool.h"

namespace slide::test {
namespace {

struct Size {
    int32_t w, h;
};

// Odd row lengths (3 x w not a multiple of 4), heights that 2, 3 and 8 do not divide, one row,
// one column, and a frame large enough for every band of an 8-thread pool to hold many rows.
const Size kSizes[] = {{37, 23}, {101, 7}, {50, 1}, {1, 13}, {13, 1}, {3, 5}, {161, 91}};
// Both ends, just inside them, the middle, and the benchmark's worst-step progress values.
const double kProgress[] = {0.0, 0.02, 0.05, 0.25, 0.5, 0.69697, 0.8, 0.85, 0.95, 0.98, 1.0};
const int kThreads[] = {2, 3, 8};

Frame WholeStep(const TransitionEffect& fx, const Frame& oldF, const Frame& newF, uint32_t seed,
                uint32_t* stateAfter) {
    SharedRandom().Seed(seed);
    Frame out(oldF.size(), 0);
    fx.RenderStep(oldF.data(), newF.data(), out.data());
    *stateAfter = SharedRandom().State();
    return out;
}

std::string Describe(int32_t number, Size s, double p) {
    return "effect " + std::to_string(number) + " at " + std::to_string(s.w) + " x " +
           std::to_string(s.h) + ", p = " + std::to_string(p);
}

TEST(ParallelSteps, PoolGivesTheBytesOfTheWholeStepForEveryEffect) {
    std::vector<std::unique_ptr<StepPool>> pools;
    for (int n : kThreads) pools.push_back(std::make_unique<StepPool>(n));
    for (const Size s : kSizes) {
        const Frame oldF = RandomFrame(s.w, s.h, 11);
        const Frame newF = RandomFrame(s.w, s.h, 12);
        for (int32_t number = 0; number <= 38; ++number) {
            for (double p : kProgress) {
                const TransitionEffect fx = MakeStep(number, s.w, s.h, p * 1.5);
                uint32_t expectedState = 0;
                const Frame expected = WholeStep(fx, oldF, newF, 7, &expectedState);
                for (const auto& pool : pools) {
                    SharedRandom().Seed(7);
                    Frame out(oldF.size(), 0);
                    pool->RenderStep(fx, oldF.data(), newF.data(), out.data());
                    ASSERT_TRUE(SameFrame(expected, out, s.w))
                        << Describe(number, s, p) << ", " << pool->ThreadCount() << " threads";
                    ASSERT_EQ(expectedState, SharedRandom().State()) << Describe(number, s, p);
                }
            }
        }
    }
}

// Any cut into bands, rendered one band after the other, gives the whole step; and each band
// leaves every byte outside its rows as it was.
TEST(ParallelSteps, EveryBandWritesExactlyItsOwnRows) {
    std::mt19937 rng(19);
    for (const Size s : kSizes) {
        const Frame oldF = RandomFrame(s.w, s.h, 21);
        const Frame newF = RandomFrame(s.w, s.h, 22);
        const size_t rowBytes = static_cast<size_t>(s.w) * 3;
        for (int32_t number = 1; number <= 37; ++number) {
            for (double p : kProgress) {
                const TransitionEffect fx = MakeStep(number, s.w, s.h, p * 1.5);
                uint32_t state = 0;
                const Frame expected = WholeStep(fx, oldF, newF, 3, &state);
                SharedRandom().Seed(3);
                Frame out(oldF.size(), 0);
                int32_t row = 0;
                while (row < s.h) {
                    const int32_t end =
                        std::min(s.h, row + std::uniform_int_distribution<int32_t>(1, 9)(rng));
                    // Render the band into a frame of sentinels first: nothing outside changes.
                    Frame marked(oldF.size(), 0xA5);
                    fx.RenderRows(oldF.data(), newF.data(), marked.data(), row, end);
                    for (size_t i = 0; i < marked.size(); ++i) {
                        const int32_t y = static_cast<int32_t>(i / rowBytes);
                        if (y >= row && y < end) continue;
                        ASSERT_EQ(0xA5, marked[i]) << Describe(number, s, p) << ": band [" << row
                                                   << ", " << end << ") wrote row " << y;
                    }
                    fx.RenderRows(oldF.data(), newF.data(), out.data(), row, end);
                    row = end;
                }
                // The bands only read the generator: its state is still the seed.
                ASSERT_EQ(3u, SharedRandom().State()) << Describe(number, s, p);
                fx.FinishStep();
                ASSERT_TRUE(SameFrame(expected, out, s.w)) << Describe(number, s, p);
                ASSERT_EQ(state, SharedRandom().State()) << Describe(number, s, p);
            }
        }
    }
}

// The random dissolve with several seeds past its midpoint (where draws decide pixels), on a
// pool of each size, a few steps in a row: each step continues from the state the previous
// left, as the single-threaded steps do.
TEST(ParallelSteps, RandomDissolveDrawsAsOneThreadDoes) {
    constexpr int32_t w = 97, h = 61;
    const Frame oldF = RandomFrame(w, h, 31);
    const Frame newF = RandomFrame(w, h, 32);
    for (int n : kThreads) {
        StepPool pool(n);
        for (uint32_t seed : {1u, 12345u, 0xDEADBEEFu, 0u}) {
            uint32_t single = seed, pooled = seed;
            for (double p : {0.3, 0.6, 0.75, 0.9, 1.0}) {
                const TransitionEffect fx = MakeStep(19, w, h, p * 1.5);
                uint32_t after = 0;
                const Frame expected = WholeStep(fx, oldF, newF, single, &after);
                single = after;
                SharedRandom().Seed(pooled);
                Frame out(oldF.size(), 0);
                pool.RenderStep(fx, oldF.data(), newF.data(), out.data());
                pooled = SharedRandom().State();
                ASSERT_TRUE(SameFrame(expected, out, w)) << "seed " << seed << ", p = " << p;
                ASSERT_EQ(single, pooled) << "seed " << seed << ", p = " << p;
            }
        }
    }
}

TEST(ParallelSteps, ThreadCountIsTheCoresAtMostEight) {
    const int n = StepPool::DefaultThreadCount();
    const unsigned cores = std::thread::hardware_concurrency();
    EXPECT_EQ(cores <= 1 ? 1 : static_cast<int>(std::min(cores, 8u)), n);
    EXPECT_EQ(1, StepPool(1).ThreadCount());
    EXPECT_EQ(1, StepPool(0).ThreadCount());
    EXPECT_EQ(8, StepPool(20).ThreadCount());
    // Bands cover the rows once, in order, their sizes differing by at most one.
    for (int32_t rows : {1, 7, 23, 1080}) {
        for (int32_t bands : {1, 2, 3, 8, 32}) {
            if (bands > rows) continue;
            EXPECT_EQ(0, StepPool::BandStart(rows, bands, 0));
            EXPECT_EQ(rows, StepPool::BandStart(rows, bands, bands));
            for (int32_t i = 0; i < bands; ++i) {
                const int32_t size = StepPool::BandStart(rows, bands, i + 1) - StepPool::BandStart(rows, bands, i);
                EXPECT_TRUE(size == rows / bands || size == rows / bands + 1) << rows << " / " << bands;
            }
        }
    }
}

#ifdef _WIN32
// A process kept to some of the machine's processors (its affinity) runs one thread for each of
// those, not for each processor the machine has.
TEST(ParallelSteps, OnWindowsTheProcessorsTheProcessMayUseAreTheCores) {
    HANDLE self = GetCurrentProcess();
    DWORD_PTR allowed = 0, machine = 0;
    ASSERT_TRUE(GetProcessAffinityMask(self, &allowed, &machine));
    const DWORD_PTR first = allowed & (~allowed + 1);
    const DWORD_PTR rest = allowed & ~first;
    const DWORD_PTR firstTwo = first | (rest & (~rest + 1));
    // Every mask is set before anything is checked, so the process gets its own back.
    const bool setOne = SetProcessAffinityMask(self, first);
    const int onOne = StepPool::DefaultThreadCount();
    const bool setTwo = SetProcessAffinityMask(self, firstTwo);
    const int onTwo = StepPool::DefaultThreadCount();
    ASSERT_TRUE(SetProcessAffinityMask(self, allowed));
    ASSERT_TRUE(setOne && setTwo);
    EXPECT_EQ(1, onOne);
    if (rest != 0) {
        EXPECT_EQ(2, onTwo);
    }
}
#endif

TEST(ParallelSteps, BandsHoldWholeUnitsOfRows) {
    // Every band but the last ends at a multiple of the unit; the bands cover the rows once,
    // in order, their unit counts differing by at most one.
    struct Case {
        int32_t rows, unit, threads, bands;
    };
    const Case cases[] = {{2160, 540, 8, 4},  {2160, 54, 8, 40}, {2160, 1, 8, 64}, {1080, 27, 8, 40},
                          {1080, 270, 2, 4},  {1081, 270, 8, 5}, {768, 192, 3, 4}, {7, 3, 8, 3},
                          {7, 7, 8, 1},       {7, 1, 8, 7}};
    for (const Case& c : cases) {
        const int32_t bands = StepPool::BandCount(c.rows, c.unit, c.threads);
        EXPECT_EQ(c.bands, bands) << c.rows << " rows in units of " << c.unit;
        EXPECT_EQ(0, StepPool::BandStart(c.rows, bands, 0, c.unit));
        EXPECT_EQ(c.rows, StepPool::BandStart(c.rows, bands, bands, c.unit));
        const int32_t units = (c.rows + c.unit - 1) / c.unit;
        for (int32_t i = 0; i < bands; ++i) {
            const int32_t start = StepPool::BandStart(c.rows, bands, i, c.unit);
            const int32_t end = StepPool::BandStart(c.rows, bands, i + 1, c.unit);
            EXPECT_EQ(0, start % c.unit) << c.rows << " rows, band " << i;
            EXPECT_TRUE(end % c.unit == 0 || end == c.rows) << c.rows << " rows, band " << i;
            const int32_t count = (end - start + c.unit - 1) / c.unit;
            EXPECT_TRUE(count == units / bands || count == units / bands + 1) << c.rows << " rows, band " << i;
        }
    }
}

TEST(ParallelSteps, MosaicBandsAreItsBlockRows) {
    // 1024 x 768: blocks of 19 at both ends, 192 at the midpoint and 191 just after it; at 4K
    // the midpoint's blocks are 540 rows. Every other effect works row by row.
    struct Case {
        int32_t w, h;
        double p;
        int32_t rows;
    };
    const Case cases[] = {{1024, 768, 0.0, 19},    {1024, 768, 0.5, 192},  {1024, 768, 0.502, 191},
                          {1024, 768, 1.0, 19},    {1024, 768, 0.25, 96},  {3840, 2160, 0.5, 540},
                          {3840, 2160, 0.02, 54},  {30, 20, 0.5, 5},       {30, 20, 0.0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.rows, MakeStep(10, c.w, c.h, c.p * 1.5).BandRows()) << c.w << " x " << c.h << ", p = " << c.p;
    }
    for (int32_t number = 0; number <= 38; ++number) {
        if (number == 10) continue;
        EXPECT_EQ(1, MakeStep(number, 1024, 768, 0.75).BandRows()) << "effect " << number;
    }
}

}  // namespace
}  // namespace slide::test
