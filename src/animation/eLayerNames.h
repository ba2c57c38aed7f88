// The render layers' names and ids: the one table that views (their "Layer"
// keyword) and the renderer (its layer factories and r_layer) name layers by.
// Ids 0 to 20, then -2 to -6; -1 is no layer. Names compare without regard
// to case. Constant data; any thread.
#pragma once

#include <span>

struct eLayerName
{
    const char* name;
    int id;
};

// In the renderer's table order.
std::span<const eLayerName> LayerNames();

// The id of a render layer name, ignoring case; -1 for an unknown name.
int GetLayerId(const char* name);
