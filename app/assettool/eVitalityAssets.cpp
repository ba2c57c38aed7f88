// The soldiers' vitality: 100 health regained at 0.5 a second, and energy
// that the soldier spends running and carrying and regains standing, with
// the movement modes it allows (fast from 45 down to 30, normal from 20
// down to 10, else slow).
#include "eAssetTool.h"

namespace AssetTool {

namespace {

const char kVitality[] = R"(  {Extender "vitality"
    {Health {max 100} {current 100} {inc 0.5}}
    {Energy 100
      {movement_limits {normal 10 20} {fast 30 45}}
      {update
        {stand 4 3 2 1}
        {walk 1 0.5 0 -0.5}
        {slow 0.5 0 -0.5 -1}
        {normal -0.5 -1 -1.5 -2}
        {fast -2 -3 -4 -5}
      }
      {load 20 40 60}
    }
  }
)";

} // namespace

std::string WithVitality(const std::string& definition)
{
    std::string text = definition;
    const std::string shortForm = "  {Extender \"vitality\" {Health 100}}\n";
    const size_t at = text.find(shortForm);
    if (at != std::string::npos)
        return text.replace(at, shortForm.size(), kVitality);
    // No vitality yet: it goes last in the definition's block.
    const size_t end = text.rfind('}');
    return end == std::string::npos ? text : text.insert(end, kVitality);
}

} // namespace AssetTool
