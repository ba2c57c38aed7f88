/*
 * Checks the registry of console variables: the order of its list, look-up by name and type, the
 * reset to defaults, and registration by a function's static local. The fixture rebuilds the list
 * from four global variables before a test, then resets the values and empties the list, since the
 * globals outlive the test.
 */
#include "core/eConsoleVar.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using Core::eConsoleVar;

namespace {
Core::eConsoleVarInt r_wireframe("r_wireframe", 0, "draw wireframes");
Core::eConsoleVarFloat r_fogAmount("r_fogAmount", 0.5f);
Core::eConsoleVarBool dbg_flag("dbg_flag", true);
Core::eConsoleVarString s_text("s_text", "abc");

// Stays set for the whole process: the constructor of the static local runs once, so after
// UnregisterAll nothing puts that variable back in the list.
bool g_staticLocalMade = false;
int* StaticLocalValue()
{
    static Core::eConsoleVarInt local("r_staticLocal", 7, "", eConsoleVar::Now);
    g_staticLocalMade = true;
    return &local.value;
}

struct ConsoleVars : ::testing::Test
{
    void SetUp() override
    {
        eConsoleVar::UnregisterAll();
        r_wireframe.Register();
        r_fogAmount.Register();
        dbg_flag.Register();
        s_text.Register();
    }
    void TearDown() override
    {
        // Comes first, while the variables are still registered, because tests write to them
        // through Find.
        eConsoleVar::ResetValues();
        eConsoleVar::UnregisterAll();
    }
};
} // namespace

TEST_F(ConsoleVars, ListKeepsRegistrationOrder)
{
    ASSERT_EQ(eConsoleVar::Head(), &r_wireframe);
    EXPECT_EQ(r_wireframe.Next(), &r_fogAmount);
    EXPECT_EQ(r_fogAmount.Next(), &dbg_flag);
    EXPECT_EQ(s_text.Next(), nullptr);
    r_wireframe.Register(); // twice changes nothing
    EXPECT_EQ(s_text.Next(), nullptr);
}

TEST_F(ConsoleVars, FindIgnoresCaseAndWritesThrough)
{
    int* value = eConsoleVar::Find<int>("R_WireFrame");
    // Find returns the address of the variable's own value, not of a copy.
    ASSERT_EQ(value, &r_wireframe.value);
    *value = 3;
    EXPECT_EQ(r_wireframe.value, 3);
    EXPECT_FLOAT_EQ(*eConsoleVar::Find<float>("r_fogamount"), 0.5f);
    eConsoleVar::ResetValues();
    EXPECT_EQ(r_wireframe.value, 0);
}

TEST_F(ConsoleVars, FindErrorsAreFatal)
{
    EXPECT_FATAL(eConsoleVar::Find<float>("r_wireframe"),
                 "set access \"r_wireframe\" failed: requested type float, set type int");
    EXPECT_FATAL(eConsoleVar::Find<int>("r_missing"), "set access \"r_missing\" failed: unknown");
}

TEST_F(ConsoleVars, StaticLocalRegistersOnFirstRun)
{
    if (g_staticLocalMade)
        GTEST_SKIP() << "the static local was made by an earlier repetition";
    EXPECT_EQ(eConsoleVar::FindAny("r_staticLocal"), nullptr);
    EXPECT_EQ(*StaticLocalValue(), 7);
    EXPECT_NE(eConsoleVar::FindAny("r_staticLocal"), nullptr);
}
