// Frozen copy of the ink engine as it was before its speed work (commit ff6fb4c),
// in namespace inkref: the engine must keep drawing exactly what this draws
// (tests/engine/OptimisedMatchesReferenceTest.cpp). Do not edit.
#include "bench/reference/NodeList.h"

namespace inkref {

CNodeList::POSITION CNodeList::Allocate(const tagFPOINT_NODE& node)
{
    if (m_nCount >= kCapacity)
        return kNone;
    const POSITION pos = m_nCount++;
    m_nodes[pos] = Link{node, kNone, kNone};
    return pos;
}

CNodeList::POSITION CNodeList::AddHead(const tagFPOINT_NODE& node)
{
    const POSITION pos = Allocate(node);
    if (pos == kNone)
        return kNone;
    m_nodes[pos].next = m_head;
    if (m_head != kNone)
        m_nodes[m_head].prev = pos;
    else
        m_tail = pos;
    m_head = pos;
    return pos;
}

CNodeList::POSITION CNodeList::AddTail(const tagFPOINT_NODE& node)
{
    if (m_tail == kNone)
        return AddHead(node);
    return InsertAfter(m_tail, node);
}

CNodeList::POSITION CNodeList::InsertAfter(POSITION after, const tagFPOINT_NODE& node)
{
    const POSITION pos = Allocate(node);
    if (pos == kNone)
        return kNone;
    const POSITION next = m_nodes[after].next;
    m_nodes[pos].prev = after;
    m_nodes[pos].next = next;
    m_nodes[after].next = pos;
    if (next != kNone)
        m_nodes[next].prev = pos;
    else
        m_tail = pos;
    return pos;
}

} // namespace inkref
