/*
 * Looks a command id up in the targets' handler maps, in router order; the first target that has
 * it runs it or says whether it is enabled.
 */
#include "shell/Commands.h"

bool CCmdTarget::OnCmdMsg(UINT id)
{
    const auto found = m_handlers.find(id);
    if (found == m_handlers.end())
        return false;
    found->second();
    return true;
}

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler)
{
    // Mapping an id again replaces its earlier handler.
    m_handlers[id] = std::move(handler);
}

bool CCommandRouter::Execute(UINT id) const
{
    for (CCmdTarget* target : m_targets) {
        if (target && target->OnCmdMsg(id))
            return true;
    }
    return false;
}

bool CCommandRouter::IsEnabled(UINT id) const
{
    for (const CCmdTarget* target : m_targets) {
        if (target && target->HandlesCommand(id))
            return target->IsCommandEnabled(id);
    }
    return false;
}
