#include "ai/paths/eCoverCache.h"

namespace Cover {

eCache& eCache::Get()
{
    static eCache cache;
    return cache;
}

void eCache::Collect(std::vector<eSector>& out, const eBoundingArea&, const eBoundingCircle2&, bool)
{
    // No cells yet: nothing is cached, nothing to rebuild.
    out.clear();
}

} // namespace Cover
