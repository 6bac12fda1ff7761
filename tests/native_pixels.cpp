/*
 * Works out an orbit's images with the native map first, then replays them through orbit() on the
 * fake platform and reads the picture back from the putpixel entries in its log. A call overwrites
 * the map's parameters in native, and one that draws also replaces the global fake; neither is put
 * back. The palette search stands apart and shares none of this state.
 */
#include "tests/native_pixels.h"

#include <cstdio>
#include <sstream>

#include "native.h"
#include "orbit/orbit.h"
#include "platform/classic_screen.h"
#include "tests/fake_platform.h"

std::vector<std::uint8_t> native_pixels(const OrbitInput &o, bool escaping, long steps)
{
    native::a = o.a, native::b = o.b, native::c = o.c, native::d = o.d, native::e = o.e, native::f = o.f;
    FakePlatform run;
    run.maxx = native_width - 1;
    run.maxy = native_height - 1;
    // Brent's cycle detection: the saved point comes back once the orbit is periodic.
    double x = o.xs, y = o.ys, saved_x = x, saved_y = y;
    // The saved point moves on after steps 1, 3, 7 and so on, the gap doubling, so it ends up on
    // the cycle with a gap long enough to see it return. A period of 3 from the start is found at
    // step 6, when the point of step 3 comes back.
    long power = 1, length = 0;
    bool repeats = false, escapes = false;
    const size_t limit = steps > 0 ? size_t(steps) : 4000000;
    while (!repeats && run.images.size() < limit) {
        escapes = (long double)x * x + (long double)y * y > 1000000.0L;
        if (escapes)
            break;
        double xn = native::fktX(x, y), yn = native::fktY(x, y);
        run.images.emplace_back(xn, yn);
        x = xn;
        y = yn;
        repeats = steps == 0 && x == saved_x && y == saved_y;
        if (++length == power) {
            saved_x = x;
            saved_y = y;
            power *= 2;
            length = 0;
        }
    }
    if (escapes ? !escaping : !repeats && steps == 0)
        return {};
    // An escaping orbit ends by itself, a step after its last image: no key before that.
    run.step_limit = long(run.images.size()) + (escapes ? 1 : 0);
    fake = std::move(run);
    orbit(o.xs, o.ys, o.xmin, o.xmax, o.ymin, o.ymax, 1);

    std::vector<std::uint8_t> px(std::size_t(native_width) * native_height, 0);
    for (const std::string &entry : fake.log) {
        std::istringstream in(entry);
        std::string what;
        int l = 0, m = 0, color = 0;
        // Entries of other calls fail the extraction or the name test.
        if (in >> what >> l >> m >> color && what == "putpixel")
            px[std::size_t(m) * native_width + std::size_t(l)] = std::uint8_t(color);
    }
    return px;
}

int nearest_palette_color(std::uint32_t rgb)
{
    int best = 0;
    long best_d = -1;
    for (int c = 0; c < 16; ++c) {
        long d = 0;
        for (int shift : {16, 8, 0}) {
            long v = long(rgb >> shift & 0xFF) - long(classic_palette[c] >> shift & 0xFF);
            d += v * v;
        }
        // Strictly less, so the lower colour number wins a tie.
        if (best_d < 0 || d < best_d) {
            best = c;
            best_d = d;
        }
    }
    return best;
}

