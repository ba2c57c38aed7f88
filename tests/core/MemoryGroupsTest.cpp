/*
 * Checks the stack of memory groups: 30 levels fit, a pop must name the group on top, and breaking
 * either rule is a fatal error. The stack is static, so the fixture empties it around each test.
 */
#include "core/eProfilerMemory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
class MemoryGroups : public ::testing::Test
{
protected:
    void SetUp() override { Memory::Stack::Reset(); }
    void TearDown() override { Memory::Stack::Reset(); }
};
} // namespace

TEST_F(MemoryGroups, ThirtyNestSoTheThirtyFirstOverflows)
{
    for (int i = 0; i < 30; ++i)
        Memory::Stack::Push(Memory::quant);
    EXPECT_EQ(Memory::Stack::Count(), 30);
    EXPECT_FATAL(Memory::Stack::Push(Memory::quant), "Memory::Stack - overflow");
    EXPECT_EQ(Memory::Stack::Count(), 30);
}

TEST_F(MemoryGroups, UnderflowAndWrongClosingGroup)
{
    EXPECT_FATAL(Memory::Stack::Pop(Memory::core), "Memory::Stack - underflow");
    Memory::Stack::Push(Memory::quant);
    EXPECT_FATAL(Memory::Stack::Pop(Memory::render), "Memory::Stack - wrong closing group (render)");
    // This pop succeeds because the refused one above left quant in place.
    Memory::Stack::Pop(Memory::quant);
    EXPECT_EQ(Memory::Stack::Count(), 0);
}

TEST_F(MemoryGroups, PhasesNestAndUnwind)
{
    Memory::Stack::Push(Memory::global);
    {
        // The scopes close in reverse order of declaration, mainloop before core, so each pop
        // names the group on top.
        Memory::Scope core(Memory::core);
        Memory::Scope loop(Memory::mainloop);
        EXPECT_STREQ(Memory::Stack::Top()->Name(), "mainloop");
        EXPECT_EQ(Memory::Stack::Count(), 3);
    }
    EXPECT_STREQ(Memory::Stack::Top()->Name(), "global");
    Memory::Stack::Pop(Memory::global);
    EXPECT_EQ(Memory::Stack::Top(), nullptr);
}
