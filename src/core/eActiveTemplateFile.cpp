#include "core/eActiveTemplate.h"

// Scripts are read through the repository; until it exists no file is found.
namespace ActiveTemplate {
bool ExecuteFile(const std::string&)
{
    return false;
}
} // namespace ActiveTemplate
