// The kitty graphics frames: the image sent once and edited in place, its payload in
// chunks the terminal takes, and what a decoder makes of a run of frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <new>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/native/screen.h"
#include "tests/small_screens.h"
#include "tests/support/light.h"

namespace {

std::string unbase64(const std::string &s)
{
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char ch : s) {
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::size_t d = digits.find(ch);
        if (d == std::string::npos)
            break;
        v = v << 6 | unsigned(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The shift binds before the mask, and the mask removes the bits of bytes already
            // emitted, which stay in v.
            out += char(v >> bits & 0xFF);
        }
    }
    return out;
}

// The keys are those of the command's first chunk; the payload is the base64 text of all its
// chunks joined, decoded only in execute().
struct Command {
    std::map<std::string, std::string> keys;
    std::string payload;
};

// The terminal's side: commands joined from their chunks, then applied to the image.
class Terminal {
public:
    // Takes one frame's bytes and stops at the first breach of the protocol, with the reason in
    // `why`; commands before it have already changed the image. The image and the cursor flag last
    // from one call to the next, so frames must be applied in the order they were sent.
    bool apply(const std::string &s, std::string &why)
    {
        for (std::size_t i = 0; i < s.size();) {
            if (s.compare(i, 3, "\x1b[H") == 0) {
                cursor_home_ = true;
                i += 3;
                continue;
            }
            if (s.compare(i, 3, "\x1b_G") != 0)
                return fail(why, "stray bytes at " + std::to_string(i));
            // A ';' beyond the terminator belongs to a later command. A command with no payload
            // part is therefore refused too, even where it is properly terminated.
            std::size_t semi = s.find(';', i), end = s.find("\x1b\\", i);
            if (semi == std::string::npos || end == std::string::npos || semi > end)
                return fail(why, "unterminated command");
            std::string payload = s.substr(semi + 1, end - semi - 1);
            if (payload.size() > 4096)
                return fail(why, "a chunk of " + std::to_string(payload.size()) + " bytes");
            std::map<std::string, std::string> keys;
            std::string list = s.substr(i + 3, semi - i - 3);
            for (std::size_t k = 0; k < list.size();) {
                std::size_t comma = list.find(',', k);
                if (comma == std::string::npos)
                    comma = list.size();
                std::string kv = list.substr(k, comma - k);
                keys[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
                k = comma + 1;
            }
            // operator[] adds an empty entry for a missing key, so a chunk without q fails here as
            // well. Past this check q is surely present, which the count of keys below relies on.
            if (keys["q"] != "2")
                return fail(why, "a chunk that would be answered");
            if (!open_) {
                current_ = {keys, ""};
                open_ = true;
            } else if (keys.size() != 2) {
                // A continuation has room for q and one more key, m.
                return fail(why, "a later chunk with keys of its own");
            }
            current_.payload += payload;
            // Looked up only after the keys were counted: the lookup would itself add a missing m
            // and make a chunk with q alone look complete.
            if (keys["m"] != "1") {
                open_ = false;
                if (!execute(current_, why))
                    return false;
            }
            i = end + 2;
        }
        if (open_)
            return fail(why, "a command left open at the end of the frame");
        return true;
    }

    // Size in device pixels, already scaled; `pixels` holds rows from the top, each pixel as
    // 0xRRGGBB. `commands` counts whole commands, not chunks.
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    int commands = 0;

private:
    bool execute(Command &c, std::string &why)
    {
        ++commands;
        // A missing key counts as 0, so an image without s or v has no pixels.
        auto num = [&](const char *k) { return c.keys.count(k) ? std::stoi(c.keys[k]) : 0; };
        if (c.keys["f"] != "24" || c.keys["o"] != "z" || c.keys["i"] != "1750")
            return fail(why, "not the program's zlib RGB image");
        std::string packed = unbase64(c.payload);
        int sw = num("s"), sv = num("v"), x = num("x"), y = num("y");
        // The buffer has exactly the announced size: longer data makes uncompress fail, shorter
        // data shows in the size it returns.
        std::string data(std::size_t(sw) * sv * 3, '\0');
        uLongf size = uLongf(data.size());
        if (uncompress(reinterpret_cast<Bytef *>(data.data()), &size, reinterpret_cast<const Bytef *>(packed.data()),
                       uLong(packed.size())) != Z_OK ||
            size != data.size())
            return fail(why, "payload isn't s x v pixels");
        if (c.keys["a"] == "T") {
            // The cursor must have been sent home at some time before the image is placed. The
            // flag is never cleared, so only a new Terminal demands it afresh.
            if (!cursor_home_ || c.keys["C"] != "1" || x != 0 || y != 0)
                return fail(why, "image not placed at the top left, cursor kept");
            w = sw;
            h = sv;
            pixels.assign(std::size_t(w) * h, 0xFFFFFFFF);
        } else if (c.keys["a"] != "f" || c.keys["r"] != "1" || x + sw > w || y + sv > h) {
            // The bounds keep the copy below inside `pixels`. Before an image is placed w and h
            // are 0, so an edit with any pixels fails here.
            return fail(why, "not an edit of the image in place");
        }
        for (int r = 0; r < sv; ++r)
            for (int k = 0; k < sw; ++k) {
                const unsigned char *p = reinterpret_cast<const unsigned char *>(&data[(std::size_t(r) * sw + k) * 3]);
                // The rectangle's own row r and column k land at offset (x, y) of the image: in an
                // image 3 wide, an edit at x=2, y=0 writes index 2, and bytes AA 00 00 become
                // 0xAA0000.
                pixels[std::size_t(y + r) * w + x + k] = std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            }
        return true;
    }
    static bool fail(std::string &why, const std::string &what)
    {
        why = what;
        return false;
    }

    bool open_ = false, cursor_home_ = false;
    Command current_;
};

TEST(Kitty, FirstFrameIsTheWholeImageThenEditsInPlace)
{
    Framebuffer fb = blank(3, 2);
    auto e = kitty_encoder(3, 2, 1);
    light(fb, 1, 1, 1);
    std::string first = frame(*e, fb);
    const std::string place = "\x1b[H\x1b_Ga=T,C=1,i=1750,f=24,o=z,q=2,x=0,y=0,s=3,v=2,m=0;";
    EXPECT_EQ(first.substr(0, place.size()), place);
    // Nothing changed since the last frame, so nothing is sent.
    EXPECT_EQ(frame(*e, fb), "");
    light(fb, 2, 0, 4);
    std::string edit = frame(*e, fb);
    const std::string in_place = "\x1b_Ga=f,r=1,i=1750,f=24,o=z,q=2,x=2,y=0,s=1,v=1,m=0;";
    EXPECT_EQ(edit.substr(0, in_place.size()), in_place);
    Terminal t;
    std::string why;
    ASSERT_TRUE(t.apply(first, why)) << why;
    ASSERT_TRUE(t.apply(edit, why)) << why;
    // Pixel (1,1) is index 1 * 3 + 1 = 4 and kept its blue from the first frame; the edit put red
    // at (2,0), index 2.
    EXPECT_EQ(t.pixels, (std::vector<std::uint32_t>{0, 0, 0xAA0000, 0, 0x0000AA, 0}));
    EXPECT_STREQ(e->leave(), "\x1b_Ga=d,d=A,q=2\x1b\\");
}

TEST(Kitty, ALargeImageInChunks)
{
    Framebuffer fb = blank(640, 480);
    std::mt19937 random(3);
    // Sixteen equally likely colours need about 4 bits a pixel: 307200 pixels make some 153600
    // bytes, 204800 in base64, so about 50 chunks of 4096.
    for (auto &p : fb.pixels)
        p = Pixel(random() % 16); // incompressible enough for many chunks
    auto e = kitty_encoder(640, 480, 1);
    Terminal t;
    std::string why;
    ASSERT_TRUE(t.apply(frame(*e, fb), why)) << why;
    // However many chunks it took, they must join into a single command.
    EXPECT_EQ(t.commands, 1);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(t.pixels[std::size_t(y) * 640 + x], classic_palette[fb.at(x, y)]) << x << "," << y;
}

TEST(Kitty, DecodedFramesShowTheScreen)
{
    std::mt19937 random(11);
    for (int scale = 1; scale <= 3; ++scale) {
        const int w = 21, h = 37; // more than two bands of rows
        Framebuffer fb = blank(w, h);
        auto e = kitty_encoder(w, h, scale);
        Terminal t;
        for (int step = 0; step < 30; ++step) {
            // Zero changes are possible too: the frame may then be empty, and the picture must
            // still match.
            int changes = int(random() % 5);
            for (int k = 0; k < changes; ++k)
                light(fb, int(random() % w), int(random() % h), int(random() % 16));
            if (step == 20) { // the terminal lost its picture
                e->forget();
                // The new Terminal has no image and no homed cursor, so an edit alone would fail:
                // after forget() the encoder has to place the whole image again.
                t = Terminal();
            }
            std::string why;
            ASSERT_TRUE(t.apply(frame(*e, fb), why)) << why << " at scale " << scale << ", frame " << step;
            ASSERT_EQ(t.w, w * scale);
            ASSERT_EQ(t.h, h * scale);
            for (int y = 0; y < h * scale; ++y)
                for (int x = 0; x < w * scale; ++x)
                    ASSERT_EQ(t.pixels[std::size_t(y) * t.w + x], classic_palette[fb.at(x / scale, y / scale)])
                        << "device pixel " << x << "," << y << " at scale " << scale << ", frame " << step;
        }
    }
}

// zlib's compressor unable to start, as when memory runs out, while this is set: this
// definition stands in for zlib's for every call in this binary.
bool deflate_init_fails = false;

} // namespace

// zlib's deflateInit macro calls this function, so the name and C linkage must match for the
// definition to take its place. Decompression doesn't pass through here, so Terminal can still
// unpack.
extern "C" int deflateInit_(z_streamp z, int level, const char *version, int size)
{
    if (deflate_init_fails)
        return Z_MEM_ERROR;
    using DeflateInit = int (*)(z_streamp, int, const char *, int);
    // RTLD_NEXT finds the next definition after this binary's own, which needs zlib as a shared
    // library; a plain call by name would recurse.
    static const auto zlibs = reinterpret_cast<DeflateInit>(dlsym(RTLD_NEXT, "deflateInit_"));
    return zlibs(z, level, version, size);
}

namespace {

// A compressor that cannot start is memory run out, as a frame's buffers would be: no
// command goes out without its pixels.
TEST(Kitty, CompressorThatCannotStartIsOutOfMemory)
{
    Framebuffer fb = blank(640, 480);
    auto e = kitty_encoder(640, 480, 1);
    std::string out;
    deflate_init_fails = true;
    EXPECT_THROW(e->frame(fb, out), std::bad_alloc);
    // Cleared before anything else is checked, since the flag is global and would break every
    // later compression in the process.
    deflate_init_fails = false;
    EXPECT_EQ(out.find("\x1b_G"), std::string::npos) << "a command without its pixels";
    out.clear();
    // The same encoder must place the whole image now: the failed frame may not count as shown.
    e->frame(fb, out);
    EXPECT_NE(out.find("\x1b_Ga=T"), std::string::npos) << "no image once the compressor starts again";
}

#ifndef POPULATIONSDYNAMIK_SANITIZE
// The address sanitizer reserves terabytes of address space: release build only.

// The address space this process has mapped, in bytes.
long mapped_bytes()
{
    // The first field of statm is the total mapped size in pages; 0 is returned where it can't be
    // read.
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// The whole screen at the largest scale, in pixels that compress badly (3.8 MB to send):
// the frame needs at most 16 MB more than the process has mapped, not the 33 MB of its
// pixels uncompressed and as much again for their compressed copy.
TEST(Kitty, LargeScaleFrameInLittleMemory)
{
    // Uncompressed, the image takes 640 * 480 * 3 = 921600 bytes times the scale squared, which is
    // about 33 MB at scale 6.
    const int scale = image_scale(65535, 65535);
    Framebuffer fb = blank(640, 480);
    std::mt19937 random(5);
    for (auto &p : fb.pixels)
        p = Pixel(random() % 16);
    auto e = kitty_encoder(640, 480, scale);
    std::string out;
    // The limit is set in the child process of the death test, so the other tests keep their
    // memory. Framebuffer and encoder exist before the limit is measured, which leaves the 16 MB
    // to the frame itself. The child exits with 0 only if the output names the full scaled width.
    EXPECT_EXIT(
        {
            rlimit as{};
            as.rlim_cur = as.rlim_max = rlim_t(mapped_bytes() + (16L << 20));
            setrlimit(RLIMIT_AS, &as);
            e->frame(fb, out);
            std::exit(out.find(",s=" + std::to_string(640 * scale) + ",") != std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
