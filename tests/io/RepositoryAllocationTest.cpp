// Allocations that fail while the repository files a key. The allocator of
// this test program can be told to fail the n-th allocation from now on its
// thread; every other allocation goes to malloc as usual.
#include "io/eRepository.h"
#include "io/eStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {
thread_local long t_allocationsBeforeFailure = -1;
} // namespace

void* operator new(size_t size)
{
    if (t_allocationsBeforeFailure >= 0 && t_allocationsBeforeFailure-- == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace R = IO::Repository;

// Whichever allocation of a filing fails (the index growing at its 49th and
// 97th keys, the map's node), the new key is afterwards found exactly while
// the map holds it, and filing it again keeps the storage filed.
TEST(RepositoryAllocation, AFailedFilingLeavesTheMapAndTheLookupsAgreeing)
{
    for (int before : {0, 47, 48, 95, 96}) {
        for (long failing = 0; failing < 4; ++failing) {
            R::Reset();
            for (int i = 0; i < before; ++i)
                R::Register(new IO::eStorage(), "resource/k" + std::to_string(i));
            const std::string key = "resource/new";
            t_allocationsBeforeFailure = failing;
            try {
                R::Register(new IO::eStorage(), key);
            } catch (const std::bad_alloc&) {
            }
            t_allocationsBeforeFailure = -1;
            const bool mapped = R::GetNameMap().count(key) == 1;
            EXPECT_EQ(R::Exists("/new"), mapped) << before << " keys, allocation " << failing << " failing";
            EXPECT_EQ(R::Count(), size_t(before) + (mapped ? 1 : 0));
            IO::eStorage* again = new IO::eStorage();
            R::Register(again, key);
            EXPECT_EQ(R::FindStorage("/new"), again) << before << " keys, allocation " << failing << " failing";
            EXPECT_EQ(R::Count(), size_t(before) + 1);
        }
    }
    R::Reset();
}
