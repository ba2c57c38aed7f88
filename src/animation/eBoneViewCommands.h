// The bone-name filter of the bone debug view and its console command.
//
// "v_bonesNames" with an int empties the filter and, when the value is not
// 0, stores the single entry "*"; with one or more quoted texts it replaces
// the filter by them; without arguments it logs the filter on channel 1.
// The line must end after the arguments. Main thread.
#pragma once

#include <string>
#include <vector>

namespace Bone {

const std::vector<std::string>& BoneNameFilter();
void ResetBoneNameFilter();
void RegisterBoneViewCommands();

} // namespace Bone
