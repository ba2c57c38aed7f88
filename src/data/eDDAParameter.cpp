/*
 * Reads and writes one server property through a typed cache, using the Pack and Unpack overloads
 * that fit the parameter's type. Set leaves the cached value alone and only marks it stale; the
 * next Get fetches what the server holds.
 */
#include "data/eDDAParameter.h"

#include "core/eErrors.h"
#include "data/eDDACheck.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDAServer.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"

namespace DDA {

namespace {
[[noreturn]] void NotFound(const char* file, int line, const eServer& server, const ePropertyPath& path)
{
    Core::RaiseFatalError(file, line, FormatNotFound("Property", server, path.ToText().c_str()).c_str());
}
} // namespace

template <class T> const T& eParameter<T>::Get()
{
    if (!m_stale)
        return m_value;
    // Cleared before the fetch, so a Get of the same parameter nested inside it would return the
    // old value instead of recursing.
    m_stale = false;
    eValue value;
    if (!GetProperty(m_server, m_path, value, TypeOf<T>()))
        NotFound(__FILE__, __LINE__, m_server, m_path);
    Unpack(m_value, value);
    return m_value;
}

template <class T> void eParameter<T>::Set(const T& v)
{
    eValue value;
    Pack(v, value);
    if (!SetProperty(m_server, m_path, value, TypeOf<T>()))
        NotFound(__FILE__, __LINE__, m_server, m_path);
    m_stale = true;
}

// The member bodies are visible only here, so another type needs a line both here and among the
// header's extern declarations.
template class eParameter<bool>;
template class eParameter<int>;
template class eParameter<float>;
template class eParameter<std::string>;
template class eParameter<std::vector<std::string>>;
template class eParameter<eTag>;

} // namespace DDA
