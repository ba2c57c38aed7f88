#include "visuals/ePolyView.h"

#include "io/eIOStream.h"
#include "io/eResourceMakers.h"

namespace {
eResource* MakePolyView(const std::string&, int)
{
    return new ePolyView();
}

eResource* MakeBigPolyView(const std::string& name, int)
{
    return new eBigPolyView(name);
}
} // namespace

ePolyView::ePolyView()
{
    m_flags = FlagHasBox | FlagCastsShadows | FlagGetsShadows;
}

eResource* ePolyView::CreateEmpty() const
{
    return new ePolyView();
}

eResource* ePolyView::CopyFrom(const eResource& source, int flags)
{
    eView::CopyFrom(source, flags);
    m_data = static_cast<const ePolyView&>(source).m_data;
    return this;
}

eResource* eBigPolyView::CreateEmpty() const
{
    return new eBigPolyView(m_resourceName);
}

void ePolyView::Read(IO::eStream& stream)
{
    m_data.clear();
    while (const uint64_t left = stream.Remaining()) {
        const size_t at = m_data.size();
        m_data.resize(at + size_t(left));
        stream.Read(m_data.data() + at, size_t(left));
        if (stream.HasError())
            break;
    }
}

namespace Visuals {

void RegisterPolyViewResources()
{
    IO::SetResourceMaker(IO::eResourceObject::PolyView, &MakePolyView);
    IO::SetResourceMaker(IO::eResourceObject::BigPolyView, &MakeBigPolyView);
}

void ReleasePolyViewResources()
{
    IO::SetResourceMaker(IO::eResourceObject::PolyView, nullptr);
    IO::SetResourceMaker(IO::eResourceObject::BigPolyView, nullptr);
}

} // namespace Visuals
