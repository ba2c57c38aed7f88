/*
 * Finds the name to show for a type descriptor. TypeName looks through the registered names first
 * and falls back to a demangled name, which is worked out once per type and then cached under a
 * lock.
 */
#include "data/eDDAType.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace DDA {

namespace {
struct TypeNameNode
{
    const char* name;
    TypeDescriptor type;
};

std::vector<TypeNameNode>& TypeNames()
{
    static std::vector<TypeNameNode> names;
    return names;
}

// Demangled names are kept for the process: callers hold the returned pointer.
const char* Demangled(TypeDescriptor type)
{
    static std::mutex lock;
    static std::unordered_map<const std::type_info*, std::unique_ptr<std::string>> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto found = cache.find(type);
    if (found != cache.end())
        return found->second->c_str();
    int status = 0;
    char* text = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    // When demangling fails, the raw type name is stored instead, so the cache has a usable text
    // for the type either way.
    auto name = std::make_unique<std::string>(status == 0 && text ? text : type->name());
    std::free(text);
    return cache.emplace(type, std::move(name)).first->second->c_str();
}
} // namespace

const char* TypeName(TypeDescriptor type)
{
    if (!type)
        return "unknown";
    // The search runs in registration order, so the first name registered for a type wins over
    // later ones.
    for (const TypeNameNode& node : TypeNames()) {
        if (SameType(node.type, type))
            return node.name;
    }
    return Demangled(type);
}

void RegisterTypeName(const char* name, TypeDescriptor type)
{
    TypeNames().push_back({name, type});
}

void ResetTypeNames()
{
    TypeNames().clear();
}

} // namespace DDA
