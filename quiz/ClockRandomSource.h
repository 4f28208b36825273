/*
 * A 64-bit Mersenne Twister, seeded from the clock by reseed, giving draws in [0, 1).
 */
#pragma once

#include "quiz/RandomSource.h"

#include <cstdint>
#include <random>

namespace znatokus {

class ClockRandomSource final : public RandomSource
{
public:
    void reseed() override;
    double draw() override;

private:
    std::mt19937_64 m_engine;
};

} // namespace znatokus
