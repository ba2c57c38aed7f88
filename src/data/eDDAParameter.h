// Cached parameters: one property of a server, reached by path, read and
// written like a variable. The value is read again only after a write (the
// server may adjust what it takes), so repeated reads cost one get. A path
// that no declaration serves stops the program on the first read or on any
// write. The server must outlive the parameter. Main thread only.
#pragma once

#include "core/eTag.h"
#include "data/eDDAPropertyPath.h"

#include <concepts>
#include <string>
#include <vector>

namespace DDA {

class eServer;

template <class T> class eParameter
{
public:
    eParameter(eServer& server, const char* path) : m_server(server), m_path(path) {}
    eParameter(const eParameter&) = delete;
    eParameter& operator=(const eParameter&) = delete;

    const T& Get();
    void Set(const T& value);

    // Written in terms of T: clang checks the bodies of constrained members
    // in the explicit instantiations too.
    T GetBool() requires std::same_as<T, bool> { return Get(); }
    T GetInt() requires std::same_as<T, int> { return Get(); }
    T GetFloat() requires std::same_as<T, float> { return Get(); }
    T GetString() requires std::same_as<T, std::string> { return Get(); }
    void SetBool(const T& value) requires std::same_as<T, bool> { Set(value); }

    const ePropertyPath& Path() const { return m_path; }
    bool IsStale() const { return m_stale; }

private:
    eServer& m_server;
    ePropertyPath m_path;
    bool m_stale = true;
    T m_value{};
};

extern template class eParameter<bool>;
extern template class eParameter<int>;
extern template class eParameter<float>;
extern template class eParameter<std::string>;
extern template class eParameter<std::vector<std::string>>;
extern template class eParameter<eTag>;

} // namespace DDA
