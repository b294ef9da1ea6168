/*
 * Hands a named collection's loads, edits and error reports to its document unchanged; no lock is
 * taken here, so that stays the template's task.
 */
#include "client/session/NamedCollection.h"

#include "client/session/CollectionDocument.h"

bool CNamedCollectionBase::LoadThrough(const std::function<void(Module)>& load)
{
    return GetDocument()->LoadThroughUnitCollection(load);
}

bool CNamedCollectionBase::Call(const std::function<void(Module)>& call, std::string& error)
{
    return GetDocument()->CallUnitCollection(call, error);
}

void CNamedCollectionBase::ReportError(const std::string& text)
{
    GetDocument()->ReportError(text);
}
