#include <gtest/gtest.h>

#include <set>

#include "platform/Random.h"

using engine::Random;

TEST(Random, RangesFollowTheEngineSemantics) {
    Random::seed(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = Random::range(3, 7);
        ASSERT_GE(v, 3);
        ASSERT_LT(v, 7);  // the top is excluded
        seen.insert(v);
        float f = Random::range(-1.5f, 2.5f);
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.5f);
        engine::Vec2 p = Random::insideUnitCircle();
        ASSERT_LE(p.sqrLength(), 1.0f);
    }
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));
    EXPECT_EQ(Random::range(5, 5), 5);  // an empty range gives its start
    EXPECT_EQ(Random::range(0.5f, 0.5f), 0.5f);
}

TEST(Random, ASeedReproducesTheSequence) {
    Random::seed(7);
    std::vector<uint64_t> a;
    for (int i = 0; i < 50; ++i) a.push_back(Random::next());
    Random::seed(7);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Random::next(), a[static_cast<size_t>(i)]);
    Random::seed(8);
    EXPECT_NE(Random::next(), a[0]);
}

TEST(Random, AStreamIsReproducedByTheSeedAndLeavesTheMainSequenceAlone) {
    auto draw = [](Random::Stream& s) {
        std::vector<int> v;
        for (int i = 0; i < 20; ++i) v.push_back(s.range(0, 1000));
        return v;
    };
    Random::seed(7);
    std::vector<uint64_t> plain;
    for (int i = 0; i < 20; ++i) plain.push_back(Random::next());

    // The same seed: the main sequence is the same however much the stream draws.
    Random::seed(7);
    Random::Stream a(1), b(2);
    const std::vector<int> first = draw(a);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Random::next(), plain[static_cast<size_t>(i)]);
        a.next();
    }
    EXPECT_NE(draw(b), first) << "two salts draw alike";

    // Seeding again starts the stream over, whether it is an old one or a new one.
    Random::seed(7);
    EXPECT_EQ(draw(a), first);
    Random::Stream fresh(1);
    EXPECT_EQ(draw(fresh), first);
    Random::seed(8);
    EXPECT_NE(draw(a), first);
    for (int i = 0; i < 200; ++i) {
        const float f = a.range(-1.5f, 2.5f);
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.5f);
    }
    EXPECT_EQ(a.range(5, 5), 5);
}
