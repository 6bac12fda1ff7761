// The scale of the image screens: the largest that fits the room a terminal gives, and
// never more than the program's own bound, however large the room reported.
#include <gtest/gtest.h>

#include "platform/linux/terminal/image.h"

namespace {

struct Room {
    const char *what;
    int width, height;
    int scale;
};

void PrintTo(const Room &k, std::ostream *os) { *os << k.what; }

class ImageScale : public ::testing::TestWithParam<Room> {};

TEST_P(ImageScale, LargestThatFitsUpToTheBound)
{
    const Room &k = GetParam();
    EXPECT_EQ(image_scale(k.width, k.height), k.scale);
}

const Room rooms[] = {
    {"the_screen_exactly", 640, 480, 1},
    {"a_pixel_short_in_width", 639, 480, 0},
    {"a_pixel_short_in_height", 640, 479, 0},
    {"no_room_below_the_spare_row", 640, -20, 0},
    {"twice_exactly", 1280, 960, 2},
    {"twice_in_width_only", 1280, 959, 1},
    {"twice_in_height_only", 1279, 960, 1},
    {"six_times_exactly", 3840, 2880, 6},
    {"a_pixel_short_of_seven_times", 4479, 3360, 6},
    {"seven_times_where_the_bound_starts", 4480, 3360, 6},
    {"ten_times", 6400, 4800, 6},
    {"65535_pixels_a_side", 65535, 65535, 6},
};

INSTANTIATE_TEST_SUITE_P(Rooms, ImageScale, ::testing::ValuesIn(rooms),
                         [](const auto &info) { return std::string(info.param.what); });

struct SizedRoom {
    const char *what;
    int width, height;
    ImageSize size;
};

void PrintTo(const SizedRoom &k, std::ostream *os) { *os << k.what; }

class ImageSizes : public ::testing::TestWithParam<SizedRoom> {};

// Whole where it fits; reduced to the largest of its shape where it doesn't, down to a
// quarter a side.
TEST_P(ImageSizes, WholeOrTheLargestReductionThatFits)
{
    const SizedRoom &k = GetParam();
    ImageSize s = image_size(k.width, k.height);
    EXPECT_EQ(s.width, k.size.width);
    EXPECT_EQ(s.height, k.size.height);
    EXPECT_EQ(s.scale, k.size.scale);
}

const SizedRoom sized_rooms[] = {
    {"the_screen_exactly", 640, 480, {640, 480, 1}},
    {"twice_in_width_only", 1280, 959, {640, 480, 1}},
    {"65535_pixels_a_side", 65535, 65535, {640, 480, 6}},
    {"xterm_80_by_24_cells_of_6_by_13_less_a_row", 480, 299, {398, 299, 1}},
    {"a_pixel_short_in_width", 639, 480, {639, 479, 1}},
    {"a_pixel_short_in_height", 640, 479, {638, 479, 1}},
    {"narrow_and_tall", 400, 1000, {400, 300, 1}},
    {"a_quarter_exactly", 160, 120, {160, 120, 1}},
    {"a_pixel_short_of_a_quarter", 159, 480, {0, 0, 0}},
    {"no_room_below_the_spare_row", 640, -20, {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Rooms, ImageSizes, ::testing::ValuesIn(sized_rooms),
                         [](const auto &info) { return std::string(info.param.what); });

} // namespace
