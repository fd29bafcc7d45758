// Every fuzz target over its seeds and over seeded random inputs (seeds cut, grown, flipped and
// plain noise), so the ordinary build keeps what the fuzzing runs found working.
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <random>

namespace telvex_fuzz {

std::vector<Target>& targets() {
    static std::vector<Target> all;
    return all;
}

int failed(const char* what) {
    ADD_FAILURE() << "property failed: " << what;
    return 1;
}

namespace {

constexpr int kRandomInputs = 2000;

std::vector<std::uint8_t> mutated(const Seeds& seeds, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255), what(0, 4);
    std::vector<std::uint8_t> in;
    if (!seeds.empty()) {
        const std::string& s = seeds[rng() % seeds.size()];
        in.assign(s.begin(), s.end());
    }
    switch (what(rng)) {
    case 0: // noise
        in.resize(rng() % 300);
        for (auto& b : in)
            b = static_cast<std::uint8_t>(byte(rng));
        break;
    case 1: // cut
        in.resize(in.empty() ? 0 : rng() % in.size());
        break;
    case 2: // bytes changed
        for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n && !in.empty(); ++i)
            in[rng() % in.size()] = static_cast<std::uint8_t>(byte(rng));
        break;
    case 3: // bytes inserted
        for (int i = 0, n = 1 + static_cast<int>(rng() % 16); i < n; ++i)
            in.insert(in.begin() + static_cast<std::ptrdiff_t>(in.empty() ? 0 : rng() % in.size()),
                      static_cast<std::uint8_t>(byte(rng)));
        break;
    default: // the seed doubled
        in.insert(in.end(), in.begin(), in.end());
    }
    return in;
}

} // namespace

TEST(FuzzReplay, EveryTargetOverItsSeedsAndRandomInputs) {
    ASSERT_FALSE(targets().empty());
    for (const Target& t : targets()) {
        const Seeds seeds = t.seeds();
        for (const std::string& s : seeds) {
            // An exact-size copy, so a read past the input is one past the allocation.
            std::vector<std::uint8_t> in(s.begin(), s.end());
            EXPECT_EQ(t.run(in.data(), in.size()), 0) << t.name;
        }
        std::mt19937 rng(20240611u);
        for (int i = 0; i < kRandomInputs; ++i) {
            std::vector<std::uint8_t> in = mutated(seeds, rng);
            EXPECT_EQ(t.run(in.data(), in.size()), 0) << t.name;
        }
    }
}

} // namespace telvex_fuzz
