#include "core/eErrors.h"
#include "core/eFormat.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using Core::format;

TEST(Format, PositionalAndPrintf)
{
    EXPECT_EQ((format("Unit %1% of %2%, %1% again") % "A" % 3).str(), "Unit A of 3, A again");
    EXPECT_EQ((format("%d items (%s)") % 5).str(), "5 items (%s)");
    EXPECT_EQ((format("%s (%s)") % "a%d" % "b").str(), "a%d (b)");
}

TEST(Errors, FatalThrowsInTests)
{
    EXPECT_FATAL(RAISE_FATAL(format("Bad %1%") % "thing"), "Bad thing");
}
