#include "quiz/ClockRandomSource.h"

#include <chrono>

namespace znatokus {

void ClockRandomSource::reseed()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{static_cast<std::uint64_t>(ticks), static_cast<std::uint64_t>(ticks) >> 32};
    m_engine.seed(seed);
}

double ClockRandomSource::draw()
{
    // The top 53 bits scaled by 2^-53: exact in a double and at most 1 - 2^-53.
    // std::generate_canonical may round up to 1.0 on some library versions.
    return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
}

} // namespace znatokus
