#include "render/eBitmapManager.h"

namespace BitmapManager {

namespace {
QualityLevelSource g_source = nullptr;
} // namespace

int GetQualityLevel(const std::string& name)
{
    return g_source ? g_source(name) : 0;
}

void SetQualityLevelSource(QualityLevelSource source)
{
    g_source = source;
}

} // namespace BitmapManager
