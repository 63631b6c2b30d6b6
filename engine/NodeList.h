// The tessellation list of one curve span: an ordered, doubly linked list of
// curve points held in one fixed block, so a span costs no allocation.
#pragma once

#include "engine/SplineWindow.h"

struct tagFPOINT_NODE : tagFPOINT3 {
    float t;   // curve parameter within the span
};

class CNodeList {
public:
    static constexpr int kCapacity = 180;
    typedef int POSITION;   // index of a node; kNone for none
    static constexpr POSITION kNone = -1;

    POSITION AddHead(const tagFPOINT_NODE& node);
    POSITION AddTail(const tagFPOINT_NODE& node);
    POSITION InsertAfter(POSITION pos, const tagFPOINT_NODE& node);
    int GetCount() const { return m_nCount; }
    const tagFPOINT_NODE& GetAt(POSITION pos) const { return m_nodes[pos].link.value; }
    POSITION GetHeadPosition() const { return m_head; }
    POSITION GetNext(POSITION pos) const { return m_nodes[pos].link.next; }
    void RemoveAll() { m_nCount = 0; m_head = m_tail = kNone; }

private:
    struct Link {
        tagFPOINT_NODE value;
        POSITION prev;
        POSITION next;
    };
    // A node is written when it is allocated and read only after: the block
    // is left as it is when a list is made (one is made for every span, and
    // most spans use a handful of nodes).
    union Slot {
        Slot() {}
        Link link;
    };
    POSITION Allocate(const tagFPOINT_NODE& node);

    Slot m_nodes[kCapacity];
    int m_nCount = 0;
    POSITION m_head = kNone;
    POSITION m_tail = kNone;
};
