/*
 * Maintains a sorted, circular list of extent endpoints and turns each crossing of a begin and an
 * end into a pair change in the collision table. InsertNodes and RemoveNodes change only the list;
 * Move is what adds and removes pairs. It judges the other axis by the copies held in the nodes,
 * so SetOtherExtent must have brought those up to date first. Compact replaces scattered nodes
 * with one array, after which nodes from the array and single heap nodes can share the list.
 */
#include "geometry/spatial/eProjectionAxis.h"

#include "core/eErrors.h"
#include "geometry/spatial/eAreaCache.h"
#include "geometry/spatial/eCollisionTable.h"

eProjectionAxis::eProjectionAxis()
{
    // An empty list is the sentinel linked to itself, so linking and unlinking need no null tests.
    m_head.prev = &m_head;
    m_head.next = &m_head;
}

eProjectionAxis::~eProjectionAxis() { Clear(); }

void eProjectionAxis::Init(int axis, eCollisionTable* table, eAreaCache* cache)
{
    m_axis = axis;
    m_table = table;
    m_cache = cache;
}

void eProjectionAxis::Unlink(eEndpointNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

void eProjectionAxis::LinkBefore(eEndpointNode* node, eEndpointNode* position)
{
    node->prev = position->prev;
    node->next = position;
    position->prev->next = node;
    position->prev = node;
}

void eProjectionAxis::Relink(eEndpointNode* node, eEndpointNode* position)
{
    Unlink(node);
    LinkBefore(node, position);
    ++m_relinks;
}

void eProjectionAxis::Release(eEndpointNode* node)
{
    // Nodes inside the block are freed together with it; deleting one singly would be invalid.
    if (!InBlock(node))
        delete node;
}

// On entry the record's node pointers name the positions to insert before, null meaning the end of
// the list; on return they name the new nodes. If both name the same position, begin is linked
// first and so stands in front of end.
void eProjectionAxis::InsertNodes(int32_t id, eProjection& record)
{
    eEndpointNode* begin = new eEndpointNode{record.begin, uint32_t(id) | eEndpointNode::kBeginBit};
    eEndpointNode* end = new eEndpointNode{record.end, uint32_t(id)};
    LinkBefore(begin, record.beginNode ? record.beginNode : &m_head);
    LinkBefore(end, record.endNode ? record.endNode : &m_head);
    m_count += 2;
    m_single += 2;
    record.beginNode = begin;
    record.endNode = end;
}

void eProjectionAxis::RemoveNodes(int32_t, eProjection& record)
{
    for (eEndpointNode** slot : {&record.beginNode, &record.endNode}) {
        eEndpointNode* node = *slot;
        if (node && node != &m_head) {
            Unlink(node);
            Release(node);
            --m_count;
        }
        *slot = nullptr;
    }
}

// Both nodes are written through unchecked, so InsertNodes must have run for this record.
void eProjectionAxis::SetOtherExtent(eProjection& record, const eProjection& other)
{
    for (eEndpointNode* node : {record.beginNode, record.endNode}) {
        node->otherBegin = other.begin;
        node->otherEnd = other.end;
    }
}

void eProjectionAxis::Move(int32_t id, eProjection& record, const eAxisExtent& extent)
{
    const float b0 = record.begin, e0 = record.end;
    const float b1 = extent.begin, e1 = extent.end;
    // This area's own extent on the other axis; it stays fixed during the walk.
    const eProjection& mine = m_cache->Get(id)->m_projection[1 - m_axis];
    // Touching counts: with begins kept in front of equal ends (below), the
    // values then say the same as the list order on that axis.
    auto otherAxisOverlap = [&](const eEndpointNode* q) { return q->otherBegin <= mine.end && mine.begin <= q->otherEnd; };
    eEndpointNode* beginNode = record.beginNode;
    eEndpointNode* endNode = record.endNode;
    // Growing steps run before shrinking ones, so that the area's own endpoints never block each
    // other. Going from [0, 2] to [5, 7], the end first walks to 7 and then the begin to 5; the
    // other way round, the begin would stop at its own end at 2. An area at [3, 4] is passed
    // completely: its pair is added by the first walk and removed by the second, with no
    // notification because the new word lacks kNow.
    const bool beginDown = b0 > b1, endUp = e0 < e1, beginUp = b0 < b1, endDown = e0 > e1;

    // An endpoint never walks over the other endpoint of its own area.
    auto other = [&](const eEndpointNode* n) { return n != &m_head && n->GetId() != id; };

    if (beginDown) {
        beginNode->value = b1;
        eEndpointNode* stop = beginNode->prev;
        // Ends equal to b1 are passed too, so a begin lowered from 5 to 3 goes in front of another
        // area's end at 3 and the touching pair is added. Passing another begin changes no
        // overlap.
        while (other(stop) && (stop->value > b1 || (stop->value == b1 && !stop->IsBegin()))) {
            if (!stop->IsBegin()) {
                if (otherAxisOverlap(stop))
                    m_table->Add(eCollisionTable::PairWord(id, stop->GetId()));
            }
            stop = stop->prev;
        }
        if (stop->next != beginNode)
            Relink(beginNode, stop->next);
    }
    if (endUp) {
        endNode->value = e1;
        eEndpointNode* stop = endNode->next;
        // The mirror case: begins equal to e1 are passed, which keeps them in front of this end.
        while (other(stop) && (stop->value < e1 || (stop->value == e1 && stop->IsBegin()))) {
            if (stop->IsBegin()) {
                if (otherAxisOverlap(stop))
                    m_table->Add(eCollisionTable::PairWord(id, stop->GetId()));
            }
            stop = stop->next;
        }
        if (stop->prev != endNode)
            Relink(endNode, stop);
    }
    if (beginUp) {
        beginNode->value = b1;
        eEndpointNode* stop = beginNode->next;
        // The comparison is strict, so a begin raised to exactly 3 stays in front of an end at 3
        // and the touching pair survives.
        while (other(stop) && stop->value < b1) {
            if (!stop->IsBegin()) {
                if (otherAxisOverlap(stop))
                    m_table->Remove(eCollisionTable::PairWord(id, stop->GetId()));
            }
            stop = stop->next;
        }
        if (stop->prev != beginNode)
            Relink(beginNode, stop);
    }
    if (endDown) {
        endNode->value = e1;
        eEndpointNode* stop = endNode->prev;
        while (other(stop) && stop->value > e1) {
            if (stop->IsBegin()) {
                if (otherAxisOverlap(stop))
                    m_table->Remove(eCollisionTable::PairWord(id, stop->GetId()));
            }
            stop = stop->prev;
        }
        if (stop->next != endNode)
            Relink(endNode, stop->next);
    }
    // SetOtherExtent for the other axis reads these values, so it has to follow this call.
    record.begin = b1;
    record.end = e1;
}

void eProjectionAxis::Clear()
{
    eEndpointNode* node = m_head.next;
    while (node != &m_head) {
        eEndpointNode* next = node->next;
        // Block nodes are left alone here, and the block is dropped only after the walk, because
        // their next links are still needed.
        Release(node);
        node = next;
    }
    m_head.prev = &m_head;
    m_head.next = &m_head;
    m_count = 0;
    m_block.reset();
    m_blockSize = 0;
    m_relinks = 0;
    m_single = 0;
}

// Copies every node in list order, including its other-axis extent. Pointers to the old nodes held
// anywhere but in the records are invalid afterwards.
void eProjectionAxis::Compact()
{
    std::unique_ptr<eEndpointNode[]> block(new eEndpointNode[size_t(m_count > 0 ? m_count : 1)]);
    eEndpointNode* previous = &m_head;
    int n = 0;
    for (eEndpointNode* node = m_head.next; node != &m_head;) {
        eEndpointNode* next = node->next;
        eEndpointNode& copy = block[size_t(n++)];
        copy = *node;
        copy.prev = previous;
        // The copied next link still names an old node until the following round, or the closing
        // step after the loop, overwrites it.
        previous->next = &copy;
        eProjection& record = m_cache->Get(copy.GetId())->m_projection[m_axis];
        (copy.IsBegin() ? record.beginNode : record.endNode) = &copy;
        Release(node);
        previous = &copy;
        node = next;
    }
    previous->next = &m_head;
    m_head.prev = previous;
    // Frees the previous block, which had to outlive the loop since old nodes in it were still
    // being read.
    m_block = std::move(block);
    m_blockSize = n;
    m_relinks = 0;
    m_single = 0;
}

void eProjectionAxis::Check() const
{
    const eEndpointNode* previous = nullptr;
    for (const eEndpointNode* node = m_head.next; node != &m_head; node = node->next) {
        // Equal neighbours pass; the order of begins and ends among them is not tested here.
        if (previous && node->value < previous->value)
            Core::RaiseFatalError("eProjectionAxis", __LINE__, "wrong projection ordering");
        previous = node;
        const int32_t id = node->GetId();
        if (!m_cache->IsValid(id))
            Core::RaiseFatalError("eProjectionAxis", __LINE__, "area defined in axis, but not allocated");
        const eProjection& record = m_cache->Get(id)->m_projection[m_axis];
        const eProjection& other = m_cache->Get(id)->m_projection[1 - m_axis];
        // Exact float comparison is right because these are copies, not recomputed values.
        if (node->otherBegin != other.begin || node->otherEnd != other.end)
            Core::RaiseFatalError("eProjectionAxis", __LINE__, "projection.other wrong");
        if (node->IsBegin()) {
            if (node->value != record.begin)
                Core::RaiseFatalError("eProjectionAxis", __LINE__, "projection.begin wrong");
            if (record.beginNode != node)
                Core::RaiseFatalError("eProjectionAxis", __LINE__, "projection.begin iterator wrong");
        } else {
            if (node->value != record.end)
                Core::RaiseFatalError("eProjectionAxis", __LINE__, "projection.end wrong");
            if (record.endNode != node)
                Core::RaiseFatalError("eProjectionAxis", __LINE__, "projection.end iterator wrong");
        }
    }
}
