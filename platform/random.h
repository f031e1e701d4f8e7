#pragma once

#include <cstdint>
#include <random>

namespace bw {

// A uniform generator of reals in [0, 1), seeded from the clock where it is used.
class Random {
public:
    virtual ~Random() = default;
    virtual void seed(std::uint32_t value) = 0;
    virtual double next() = 0;
};

class StdRandom final : public Random {
public:
    void seed(std::uint32_t value) override { engine_.seed(value); }
    double next() override { return dist_(engine_); }

private:
    std::mt19937 engine_{1};
    std::uniform_real_distribution<double> dist_{0.0, 1.0};
};

} // namespace bw
