/*
 * Slots are handed out in order from a fixed block and linked by index, so a position stays good
 * until the whole list is emptied. Insertions allocate before they touch a link: a full block
 * returns kNone and leaves the order as it was.
 */
#include "engine/NodeList.h"

CNodeList::POSITION CNodeList::Allocate(const tagFPOINT_NODE& node)
{
    if (m_nCount >= kCapacity)
        return kNone;
    const POSITION pos = m_nCount++;
    m_nodes[pos].link = Link{node, kNone, kNone};
    return pos;
}

CNodeList::POSITION CNodeList::AddHead(const tagFPOINT_NODE& node)
{
    const POSITION pos = Allocate(node);
    if (pos == kNone)
        return kNone;
    m_nodes[pos].link.next = m_head;
    if (m_head != kNone)
        m_nodes[m_head].link.prev = pos;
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
    // after must name a node already in the list, since it indexes the block directly.
    const POSITION next = m_nodes[after].link.next;
    m_nodes[pos].link.prev = after;
    m_nodes[pos].link.next = next;
    m_nodes[after].link.next = pos;
    if (next != kNone)
        m_nodes[next].link.prev = pos;
    else
        m_tail = pos;
    return pos;
}
