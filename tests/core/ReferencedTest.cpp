#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Counted : eReferenced
{
    explicit Counted(int* deaths = nullptr) : deaths(deaths) {}
    ~Counted() override { if (deaths) ++*deaths; }
    int* deaths;
};

struct Holder
{
    Counted member;
};

// Built with a counted temporary as its argument: the temporary is made after
// the allocation and before this object's own constructor.
struct Wrapper : eReferenced
{
    explicit Wrapper(const Counted& argument) : argumentFlags(argument.GetRefFlags()) {}
    uint16_t argumentFlags;
};

// Takes over the new counted objects given as its arguments.
struct Outer : eReferenced
{
    explicit Outer(Counted* inner, Counted* second = nullptr)
        : inner(eRefPtr<Counted>::Adopt(inner)), second(eRefPtr<Counted>::Adopt(second)) {}
    eRefPtr<Counted> inner;
    eRefPtr<Counted> second;
};

Counted* MakeCounted(int* deaths)
{
    return new Counted(deaths);
}

struct Unit : SoftLinkable
{
    int id = 0;
};

} // namespace

TEST(Referenced, HeapMadeDiesWithLastRelease)
{
    int deaths = 0;
    Counted* object = new Counted(&deaths);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(object->GetRefFlags(), eReferenced::FlagHeapMade);
    object->AddRef();
    object->Release();
    EXPECT_EQ(deaths, 0);
    object->Release();
    EXPECT_EQ(deaths, 1);
}

TEST(Referenced, NonHeapObjectsAreNeverDeleted)
{
    int deaths = 0;
    {
        Counted onStack(&deaths);
        Holder* holder = new Holder; // the holder is not counted: its member is not heap-made
        EXPECT_EQ(onStack.GetRefCount(), 0);
        EXPECT_EQ(onStack.GetRefFlags(), 0);
        EXPECT_EQ(holder->member.GetRefFlags(), 0);
        onStack.AddRef();
        onStack.Release();
        holder->member.AddRef();
        holder->member.Release();
        EXPECT_EQ(deaths, 0);
        delete holder;
    }
    EXPECT_EQ(deaths, 1);
    // Placement construction is never heap-made.
    alignas(Counted) unsigned char storage[sizeof(Counted)];
    Counted* placed = new (storage) Counted(&deaths);
    EXPECT_EQ(placed->GetRefFlags(), 0);
    placed->AddRef();
    placed->Release();
    placed->~Counted();
    EXPECT_EQ(deaths, 2);
    // A heap-made object does not mark the next object built on the stack.
    Counted* heap = new Counted;
    Counted after;
    EXPECT_EQ(after.GetRefFlags(), 0);
    heap->Release();
}

TEST(Referenced, TemporaryArgumentDoesNotTakeTheHeapMark)
{
    Wrapper* wrapper = new Wrapper(Counted());
    EXPECT_EQ(wrapper->argumentFlags, 0);
    EXPECT_EQ(wrapper->GetRefCount(), 1);
    EXPECT_EQ(wrapper->GetRefFlags(), eReferenced::FlagHeapMade);
    wrapper->Release(); // the creator's reference: deletes it (no leak under the sanitiser)
}

// A new counted object made while the outer one's arguments are evaluated
// has a block of its own: both are heap-made and both die.
TEST(Referenced, NewObjectArgumentKeepsTheOuterMark)
{
    int deaths = 0;
    Outer* direct = new Outer(new Counted(&deaths));
    Outer* made = new Outer(MakeCounted(&deaths));
    for (Outer* outer : {direct, made}) {
        EXPECT_EQ(outer->GetRefCount(), 1);
        EXPECT_EQ(outer->GetRefFlags(), eReferenced::FlagHeapMade);
        EXPECT_EQ(outer->inner->GetRefCount(), 1);
        EXPECT_EQ(outer->inner->GetRefFlags(), eReferenced::FlagHeapMade);
    }
    Outer* two = new Outer(new Counted(&deaths), MakeCounted(&deaths));
    EXPECT_EQ(two->GetRefFlags(), eReferenced::FlagHeapMade);
    EXPECT_EQ(two->second->GetRefFlags(), eReferenced::FlagHeapMade);
    direct->Release();
    made->Release();
    two->Release();
    EXPECT_EQ(deaths, 4);
}

TEST(Referenced, OverflowAtTheLimit)
{
    Counted object;
    for (int i = 0; i < 65534; ++i)
        object.AddRef();
    EXPECT_EQ(object.GetRefCount(), 65534);
    EXPECT_FATAL(object.AddRef(), "Reference count overflow");
}

// A caught overflow refuses the reference and leaves the count where it was:
// a count moved past the limit would wrap to zero at the next reference and
// free an object still held 65534 times.
TEST(Referenced, ACaughtOverflowLeavesTheCountAsItWas)
{
    int deaths = 0;
    Counted* object = new Counted(&deaths);
    for (int i = 1; i < 65534; ++i)
        object->AddRef();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FATAL(object->AddRef(), "Reference count overflow");
        EXPECT_EQ(object->GetRefCount(), 65534);
    }
    object->Release();
    EXPECT_EQ(deaths, 0);
    for (int i = 1; i < 65533; ++i)
        object->Release();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(deaths, 0);
    object->Release();
    EXPECT_EQ(deaths, 1);
}

// A release of a count already at zero is refused, not wrapped to the limit.
TEST(Referenced, AReleaseAtZeroIsAFatalErrorAndLeavesTheCount)
{
    Counted object;
    object.AddRef();
    object.Release();
    EXPECT_FATAL(object.Release(), "Reference count underflow");
    EXPECT_EQ(object.GetRefCount(), 0);
    object.AddRef();
    EXPECT_EQ(object.GetRefCount(), 1);
    object.Release();
}

TEST(Referenced, RefPtrAssignment)
{
    int deaths = 0;
    Counted* a = new Counted(&deaths);
    {
        eRefPtr<Counted> p = eRefPtr<Counted>::Adopt(a);
        EXPECT_EQ(a->GetRefCount(), 1);
        p = a; // own pointer: no change
        EXPECT_EQ(a->GetRefCount(), 1);
        eRefPtr<Counted> q = p;
        EXPECT_EQ(a->GetRefCount(), 2);
        Counted* b = new Counted(&deaths);
        q = b;
        b->Release(); // q now holds b's only reference
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(b->GetRefCount(), 1);
        Counted* slot = nullptr;
        eRefPtr<Counted>::Assign(slot, a);
        EXPECT_EQ(a->GetRefCount(), 2);
        eRefPtr<Counted>::Assign(slot, nullptr);
        EXPECT_EQ(a->GetRefCount(), 1);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(Referenced, RefPtrTakesTheNewObjectBeforeReleasingTheOld)
{
    // The old object holds the only reference to the new one: releasing it
    // first would free the object about to be stored.
    struct Node : eReferenced
    {
        eRefPtr<Node> next;
    };
    Node* first = new Node;
    Node* second = new Node;
    first->next = eRefPtr<Node>::Adopt(second);
    eRefPtr<Node> p = eRefPtr<Node>::Adopt(first);
    p = second;
    ASSERT_EQ(p.Get(), second);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST(SoftLink, ReadsNullAfterTargetDies)
{
    Unit* unit = new Unit;
    SoftLink<Unit> a(unit), b;
    b = unit;
    SoftLink<Unit> c(a);
    EXPECT_EQ(a.Get(), unit);
    EXPECT_EQ(c.Get(), unit);
    delete unit;
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    EXPECT_EQ(c.Get(), nullptr);
}

TEST(SoftLink, ReassignedLinkLeavesTheOldList)
{
    Unit* first = new Unit;
    Unit second;
    SoftLink<Unit> a(first), b(first), c(first);
    b = &second; // middle of first's list
    c = &second; // head of first's list
    c = &second; // same target: stays where it is
    delete first;
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), &second);
    EXPECT_EQ(c.Get(), &second);
    {
        SoftLink<Unit> temporary(&second); // destroyed before the target
    }
    SoftLink<Unit> d;
    d = b;
    EXPECT_EQ(d.Get(), &second);
    b = nullptr;
    EXPECT_EQ(b.Get(), nullptr);
}
