#include "units/eOrder.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <strings.h>

namespace {

eOrderRegistration* g_head = nullptr;

} // namespace

eOrderReport::~eOrderReport()
{
    // The order may outlive its supervisor (a record freed while its order
    // runs on another unit): it must not write here afterwards.
    if (order && order->m_sink == this)
        order->m_sink = nullptr;
}

eOrder::~eOrder() noexcept(false)
{
    if (m_sink && m_sink->order == this)
        m_sink->order = nullptr;
}

bool eOrder::IsRegistered() const
{
    return FindRegistration(GetName()) != nullptr;
}

bool eOrder::Query(eOrderQuery& query) const
{
    if (query.kind != eOrderQuery::KindName || !query.value)
        return false;
    return strcasecmp(reinterpret_cast<const char*>(query.value), GetName()) == 0;
}

void eOrder::SetReportSink(eOrderReport* sink)
{
    if (m_sink) {
        m_sink->order = nullptr;
        m_sink->report = Done;
    }
    // A record follows one order: one handed on to the next order (a
    // supervisor's next task) leaves the first order without it, which would
    // write into it after the record was freed, and whose end would say that
    // the next one is gone.
    if (sink && sink->order && sink->order != this && sink->order->m_sink == sink)
        sink->order->m_sink = nullptr;
    m_sink = sink;
    // The back link lets the record detach itself when it goes first.
    if (sink)
        sink->order = this;
}

void eOrder::SetOwner(eOrdered* owner)
{
    m_owner = owner;
    OnOwnerSet();
    if (eOrder* child = OwnedChild())
        child->SetOwner(owner);
}

void eOrder::Describe(std::string& text, int indent) const
{
    const std::string margin(size_t(indent < 0 ? 0 : indent) * 2, ' ');
    text += margin;
    text += '[';
    text += GetName();
    text += "] ";
    std::string details;
    DescribeDetails(details);
    for (char c : details) {
        text += c;
        if (c == '\n')
            text += margin;
    }
}

std::string eOrder::DescribeToString() const
{
    std::string text;
    Describe(text, 0);
    return text;
}

eOrder* eOrder::Clone() const
{
    eOrder* copy = CreateByName(GetName());
    if (!copy)
        Core::RaiseFatalErrorFormat("eOrder", __LINE__, Core::format("Can't make instance of this order %s") % GetName());
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        Save(writer);
        writer.Close();
    }
    stream.Seek(0, 0);
    eSDLReader reader(stream);
    copy->Load(reader);
    return copy;
}

void eOrder::Register(eOrderRegistration& record, const char* name, eOrder* (*create)())
{
    record.name = name;
    record.create = create;
    // A record registered again (a second start-up in one process) keeps its place.
    for (eOrderRegistration* at = g_head; at; at = at->next)
        if (at == &record)
            return;
    record.next = nullptr;
    eOrderRegistration** tail = &g_head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &record;
}

void eOrder::ResetRegistry()
{
    while (g_head) {
        eOrderRegistration* next = g_head->next;
        g_head->next = nullptr;
        g_head = next;
    }
}

const eOrderRegistration* eOrder::FindRegistration(const char* name)
{
    if (!name)
        return nullptr;
    for (const eOrderRegistration* record = g_head; record; record = record->next)
        if (strcasecmp(record->name, name) == 0)
            return record;
    return nullptr;
}

eOrder* eOrder::CreateByName(const char* name)
{
    const eOrderRegistration* record = FindRegistration(name);
    return record ? record->create() : nullptr;
}

const eOrderRegistration* eOrder::RegistryHead()
{
    return g_head;
}
