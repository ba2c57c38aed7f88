// Calling a reflected object's function by path from an order or the entity
// API, where the function must exist: a call no declaration serves stops the
// program naming the function and the class. The values are matched to the
// declared arguments by position.
#pragma once

#include <vector>

namespace DDA {

class eServer;
class eValue;

void Call(eServer& server, const char* path, const std::vector<eValue>* values);

} // namespace DDA
