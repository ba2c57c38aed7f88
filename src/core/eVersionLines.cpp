/*
 * Builds the closing version text of fatal reports afresh from the version record.
 */
#include "core/eVersionLines.h"

#include "core/eVersion.h"

namespace Core {

std::string VersionLines()
{
    return std::string(GetProductName()) + " - v" + GetVersionText() + " - " + GetEdition() + "\n" +
           GetBuildText() + "\n";
}

} // namespace Core
