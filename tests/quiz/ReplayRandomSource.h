#pragma once

#include "quiz/RandomSource.h"

#include <QtGlobal>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace znatokus::test {

// Replays given draws, then goes on with a seeded generator; each reseed starts the same draws
// again, as a clock that always reads the same time would.
class ReplayRandomSource final : public RandomSource
{
public:
    explicit ReplayRandomSource(std::vector<double> draws = {}, unsigned long long seed = 1)
        : m_draws(std::move(draws))
        , m_seed(seed)
        , m_engine(seed)
    {
    }

    void reseed() override
    {
        ++reseeds;
        m_next = 0;
        drawn = 0;
        m_engine.seed(m_seed);
        calls += 'R';
        if (log)
            log->push_back("Reseed");
    }
    double draw() override
    {
        // A shuffle averages 29 draws; one that never ends is a fault to report, not to wait for.
        if (++drawn > MaxDraws)
            qFatal("%d draws and the quiz still asks for more: a loop that never ends", MaxDraws);
        if (calls.size() < 64)
            calls += 'D';
        if (m_next < m_draws.size())
            return m_draws[m_next++];
        return static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
    }

    bool replayedAll() const { return m_next == m_draws.size(); }

    static constexpr int MaxDraws = 100000;

    int reseeds = 0;
    int drawn = 0; // since the last reseed
    std::string calls; // 'R' for each reseed, 'D' for each draw, in the order they came (the first 64)
    std::vector<std::string> *log = nullptr; // where Reseed shows among the surface's operations

private:
    std::vector<double> m_draws;
    std::size_t m_next = 0;
    unsigned long long m_seed;
    std::mt19937_64 m_engine;
};

// The draw that makes the shuffle's candidate the given kind.
inline double drawForKind(int kind) { return (kind - 1) / 10.0 + 0.05; }
// The draw that makes LayoutDraw the given value.
inline double drawForLayout(int layoutDraw) { return (layoutDraw - 50 + 0.5) / 150.0; }

// Draws that shuffle the questions into the given order (no rejections), then one layout draw.
inline std::vector<double> drawsFor(const std::array<int, 10> &order, int layoutDraw = 50)
{
    std::vector<double> draws;
    for (int kind : order)
        draws.push_back(drawForKind(kind));
    draws.push_back(drawForLayout(layoutDraw));
    return draws;
}

// Kind p at position p.
inline constexpr std::array<int, 10> InKindOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

} // namespace znatokus::test
