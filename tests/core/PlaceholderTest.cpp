/*
 * Proves that code from Core links, by calling one function.
 */
#include <gtest/gtest.h>
namespace Core { int Placeholder(); }
TEST(Placeholder, Links) { EXPECT_EQ(Core::Placeholder(), 1); }
