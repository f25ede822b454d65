/*
 * Checks that the tests run with HOME set to a marked directory.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
TEST(TestHarness, HomeIsTemporary)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("brelmar-test-"), std::string::npos);
}
