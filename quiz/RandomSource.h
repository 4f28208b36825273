#pragma once

namespace znatokus {

class RandomSource
{
public:
    virtual ~RandomSource() = default;

    virtual void reseed() = 0;
    // Uniform in [0, 1): never 1.
    virtual double draw() = 0;
};

} // namespace znatokus
