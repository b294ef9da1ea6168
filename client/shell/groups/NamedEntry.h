#pragma once

#include <string>

#include "client/shell/groups/GroupDialogs.h"

// The entry a property dialog opens on: none (index -1) for a new one.
template <class Item>
struct CNamedPropInput {
    bool isNew = true;
    Item item;
    int index = -1;
};

// The entry at `index` of `collection` (a CNamedCollection); a new one for
// an index below 0.
template <class Collection>
CNamedPropInput<typename Collection::Item> EntryInput(Collection& collection, int index)
{
    CNamedPropInput<typename Collection::Item> input;
    if (index >= 0) {
        input.isNew = false;
        input.index = index;
        collection.GetAt(static_cast<unsigned>(index), input.item);
    }
    return input;
}

// Where a property dialog's entry of `collection` (a CNamedCollection)
// came from, and where OK sends the working copy. A new entry has no
// starting name.
template <class Collection>
class CNamedEntry {
public:
    using Item = typename Collection::Item;

    CNamedEntry(Collection& collection, const CNamedPropInput<Item>& input)
        : m_collection(collection), m_isNew(input.isNew || input.index < 0),
          m_startName(m_isNew ? std::string() : input.item.GetName()), m_index(m_isNew ? -1 : input.index)
    {
    }

    bool IsNew() const { return m_isNew; }
    // The working copy to start from: the entry, or an empty one when new.
    Item Start(const CNamedPropInput<Item>& input) const { return m_isNew ? Item() : input.item; }

    // OK: `working` takes `name` and is sent as SaveNamed says; `noun`
    // ("filter") names it in the refusals.
    void Save(Item& working, const std::string& name, const std::string& noun, CPrompter& prompter,
              fwwait::CWorkOwner& work, CCorbaExceptionSafeDialog& editor) const
    {
        working.SetName(name);
        Collection* collection = &m_collection;
        const Item item = working;
        const unsigned index = static_cast<unsigned>(m_index);
        CNamedSave save;
        save.noun = noun;
        save.isNew = m_isNew;
        save.startName = m_startName;
        save.newName = name;
        save.add = [collection, item](std::string& error) { return collection->Add(item, error); };
        save.rename = [collection, index, name](std::string& error) { return collection->Rename(index, name, error); };
        save.set = [collection, index, item](std::string& error) { return collection->Set(index, item, error); };
        SaveNamed(save, prompter, work, editor);
    }

private:
    Collection& m_collection;
    const bool m_isNew;
    const std::string m_startName;
    const int m_index;
};
