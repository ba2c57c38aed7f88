#include "visuals/ePolyView.h"

#include "animation/eBone.h"
#include "io/eIOStream.h"
#include "io/resource/eResourceMakers.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMultiMesh.h"

namespace {
eResource* MakePolyView(const std::string& name, int)
{
    return new ePolyView(name);
}

eResource* MakeBigPolyView(const std::string& name, int)
{
    return new eBigPolyView(name);
}
} // namespace

ePolyView::ePolyView(const std::string& name) : m_resourceName(name)
{
    m_flags = FlagHasBox | FlagCastsShadows | FlagGetsShadows;
}

ePolyView::~ePolyView()
{
    SetMesh(nullptr);
}

eResource* ePolyView::CreateEmpty() const
{
    return new ePolyView(m_resourceName);
}

eResource* ePolyView::CopyFrom(const eResource& source, int flags)
{
    eView::CopyFrom(source, flags);
    const ePolyView& view = static_cast<const ePolyView&>(source);
    m_data = view.m_data;
    ShareMesh(view, flags);
    return this;
}

void ePolyView::Read(IO::eStream& stream)
{
    ReadMesh(stream);
}

void ePolyView::ReadMesh(IO::eStream& stream)
{
    ePolyMesh* mesh = new ePolyMesh(false);
    SetMesh(mesh);
    mesh->ReadChunks(stream, m_resourceName);
}

void ePolyView::SetMesh(eMultiMesh* mesh)
{
    if (m_mesh == mesh)
        return;
    if (m_mesh) {
        if (m_mesh->HasFlag(eMultiMesh::FlagPooled))
            eGroupMesh::PoolMesh(*m_mesh, eGroupMesh::ModeRemove, eGroupMesh::eContext());
        m_mesh->Release();
    }
    m_mesh = mesh;
}

void ePolyView::ShareMesh(const ePolyView& source, int flags)
{
    if (source.m_mesh)
        SetMesh(static_cast<eMultiMesh*>(source.m_mesh->Acquire(flags)));
}

void ePolyView::SyncChangeCounter()
{
    m_cachedChangeCounter = m_owner ? int16_t(m_owner->GetChangeCounter()) : 0;
}

void eBigPolyView::Read(IO::eStream& stream)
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

eResource* eBigPolyView::CreateEmpty() const
{
    return new eBigPolyView(m_resourceName);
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
