// The map of the recording platform: it returns fake.images step by step.
#include <algorithm>
#include <utility>

#include "fake_platform.h"
#include "orbit/orbit.h"

namespace {
std::pair<double, double> image()
{
    size_t i = static_cast<size_t>(fake.steps);
    return fake.images.empty() ? std::make_pair(0.0, 0.0) : fake.images[std::min(i, fake.images.size() - 1)];
}
} // namespace

double fktX(double, double) { return image().first; }
double fktY(double, double)
{
    double y = image().second;
    ++fake.steps;
    return y;
}
