/*
 * Checks the per-thread debug stack, the storage that gives each thread its own instance, and a
 * resource that can be reached only under its lock. Frames are plain text or the address of a
 * reader. Dump lists them from bottom to top, while GetFilePath joins the reader frames into one
 * path and a line. The fixture clears the calling thread's stack before and after a test, because
 * the stack outlives it.
 */
#include "core/eDebugStack.h"
#include "core/eThreadStorage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Core;

namespace {
// Stands in for the structured text lexer.
class FakeReader : public eDebugStackFile
{
public:
    FakeReader(std::string name, int line) : m_name(std::move(name)), m_line(line) {}
    std::string GetDebugName() const override { return m_name; }
    int GetDebugLine() const override { return m_line; }
    std::string GetDebugContextText() const override { return "ctx:" + m_name; }

private:
    std::string m_name;
    int m_line;
};

class DebugStackTest : public ::testing::Test
{
protected:
    void SetUp() override { eDebugStack::Get()->Clear(); }
    void TearDown() override { eDebugStack::Get()->Clear(); }
};
} // namespace

TEST_F(DebugStackTest, DumpIndentsFromTheBottom)
{
    eDebugStack* stack = eDebugStack::Get();
    EXPECT_EQ(stack->Dump(), "");
    stack->Push("a");
    // The temporary string is gone when Dump runs, so the stack has to hold its own copy of the
    // text.
    stack->PushText(std::string("b"));
    stack->Push("c");
    // The number of marks is the distance from the top, so the newest frame has one mark and the
    // oldest has the most.
    EXPECT_EQ(stack->Dump(), ">>> a\n>> b\n> c\n");
    stack->Pop();
    stack->Pop();
    stack->Pop();
    stack->Pop(); // empty: nothing happens
    EXPECT_EQ(stack->Depth(), 0u);
}

TEST_F(DebugStackTest, FileFramesNameTheFileAndAddTheTopmostContext)
{
    FakeReader outer("/set/a.set", 10), inner("b.set", 3);
    eDebugStack* stack = eDebugStack::Get();
    stack->PushFile(&outer);
    stack->Push("load");
    stack->PushFile(&inner);
    // Only the inner reader's context is added, after an empty line.
    EXPECT_EQ(stack->Dump(), ">>> file \"/set/a.set\"\n>> load\n> file \"b.set\"\n\nctx:b.set\n");
    EXPECT_EQ(stack->GetFilePath(), "/set/a.set/b.set, 3");
}

TEST_F(DebugStackTest, FilePathRules)
{
    struct Case
    {
        std::vector<FakeReader> readers;
        std::string want;
    } cases[] = {
        {{}, ""},
        {{FakeReader("/set/talk.set", 12)}, "/set/talk.set, 12"},
        // An absolute inner path replaces the outer one.
        {{FakeReader("/a/x.set", 1), FakeReader("/b/y.set", 4)}, "/b/y.set, 4"},
        // A nameless inner stream adds nothing to the path but gives its line.
        {{FakeReader("/a/x.set", 1), FakeReader("", 9)}, "/a/x.set, 9"},
        {{FakeReader("", 9)}, ""},
    };
    for (Case& c : cases) {
        eDebugStack* stack = eDebugStack::Get();
        stack->Clear();
        // Frames are given addresses, so the loop takes references to readers that are still alive
        // at the Clear below.
        for (const FakeReader& reader : c.readers)
            stack->PushFile(&reader);
        EXPECT_EQ(stack->GetFilePath(), c.want);
        stack->Clear();
    }
}

TEST_F(DebugStackTest, DumpIntoIsBounded)
{
    eDebugStack* stack = eDebugStack::Get();
    stack->Push("alpha");
    stack->Push("beta");
    char text[12];
    // The first line takes 9 characters and the next mark 2 more, which fills the 12 bytes
    // together with the terminator. The returned 11 leaves the terminator out.
    const size_t length = stack->DumpInto(text, 0, sizeof text);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(std::string(text), ">> alpha\n> ");
}

TEST(ThreadStorage, OneInstancePerThreadAllListed)
{
    eThreadStorage<int> storage;
    int* mine = storage.Get();
    EXPECT_EQ(storage.Get(), mine);
    // Sized before the threads start, so each thread writes its own element and needs no lock.
    std::vector<int*> others(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { others[i] = storage.Get(); });
    for (std::thread& t : threads)
        t.join();
    std::set<int*> distinct(others.begin(), others.end());
    distinct.insert(mine);
    EXPECT_EQ(distinct.size(), 4u);
    // The instances of the three finished threads are still counted.
    EXPECT_EQ(storage.CountInstances(), 4u);
}

TEST(ThreadStorage, FindNeverCreates)
{
    eThreadStorage<int> storage;
    std::thread([&] {
        // The crash report's look-up on a thread that never used the storage.
        EXPECT_EQ(storage.Find(), nullptr);
        EXPECT_EQ(eDebugStack::Find(), nullptr);
        int* made = storage.Get();
        EXPECT_EQ(storage.Find(), made);
        // Made first: the two sides of a comparison have no set order.
        const eDebugStack* stack = eDebugStack::Get();
        EXPECT_EQ(eDebugStack::Find(), stack);
    }).join();
    // The one instance was made by the finished thread's Get. Find added none, and this thread
    // never asked for one.
    EXPECT_EQ(storage.CountInstances(), 1u);
}

TEST(ThreadStorage, DebugStacksDifferPerThread)
{
    eDebugStack* mine = eDebugStack::Get();
    eDebugStack* other = nullptr;
    std::thread([&] { other = eDebugStack::Get(); }).join();
    EXPECT_NE(mine, other);
}

TEST(CriticalResource, AccessOnlyWhileLocked)
{
    eCriticalResource<std::string> text;
    EXPECT_EQ(text.Access(), nullptr);
    text.Lock();
    text.Lock(); // recursive for the owning thread
    *text.Access() = "x";
    text.Unlock();
    text.Unlock();
    // Locked twice, so access ends only with the second Unlock.
    EXPECT_EQ(text.Access(), nullptr);
}
