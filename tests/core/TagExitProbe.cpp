// Run by the tag tests under the address sanitiser: a function-local list of
// tags is made before the first tag, so it is destroyed at exit after
// anything built on first use. Its tags must still find the name table.
#include "core/eTag.h"

#include <cstdint>
#include <vector>

namespace {

struct Holder
{
    eTag tag;
    ~Holder()
    {
        // Read the entry here, in instrumented code, whatever the library does.
        const volatile int32_t count = tag.GetEntry()->second;
        (void)count;
    }
};

std::vector<Holder>& LateList()
{
    static std::vector<Holder> list;
    return list;
}

} // namespace

int main()
{
    LateList().reserve(1);
    LateList().push_back(Holder{eTag("probe")});
    return LateList().size() == 1 ? 0 : 3;
}
