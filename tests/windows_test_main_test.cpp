// The Windows build's tests' main passes the status of its cases on: the Windows stage
// runs this with WINDOWS_TEST_MAIN_FAIL set and expects the run to fail.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(WindowsTestMain, FailsWhenAsked)
{
    EXPECT_EQ(std::getenv("WINDOWS_TEST_MAIN_FAIL"), nullptr);
}
