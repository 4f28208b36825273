/*
 * Draws come from a 64-bit Mersenne Twister that Reseed() restarts from the clock's ticks.
 */
#pragma once

#include "quiz/RandomSource.h"

#include <cstdint>
#include <random>

namespace znatokus {

class ClockRandomSource final : public RandomSource
{
public:
    void Reseed() override;
    double Draw() override;

private:
    std::mt19937_64 m_engine;
};

} // namespace znatokus
