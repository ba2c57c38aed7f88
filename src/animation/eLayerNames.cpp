/*
 * Keeps the layer names and ids in one constant table, which LayerNames hands out whole and
 * GetLayerId scans from the top.
 */
#include "animation/eLayerNames.h"

#include "data/eSDLText.h"

namespace {

constexpr eLayerName kLayers[] = {
    {"background", 0},      {"entity_opaque", 1}, {"entity_opaque_biased", 2}, {"ground", 3},
    {"entity_alphatest", 4}, {"groundstatic", 5},  {"grounddynamic", 6},        {"grounddecal", 7},
    {"groundshadow", 8},    {"silhouette", 9},    {"waterscissor", 10},        {"water", 11},
    {"alpha", 12},          {"alphasort", 13},    {"alphazwrite", 14},         {"highlight", 15},
    {"halo", 16},           {"fogofwar", 17},     {"debug", 18},               {"info", 19},
    {"dialog", 20},         {"shadowcaster", -2}, {"shadowreceiver", -3},      {"zpass", -4},
    {"occlusion_test", -5}, {"water_reflection", -6},
};

} // namespace

std::span<const eLayerName> LayerNames()
{
    return kLayers;
}

int GetLayerId(const char* name)
{
    for (const eLayerName& layer : kLayers)
        if (SDL::EqualsNoCase(layer.name, name))
            return layer.id;
    // No entry has the id -1, so it can mean "not found". Test for -1 itself, not for a negative
    // id: "zpass" gives -4.
    return -1;
}
