/*
 * Models a named filter as a tree of conditions tested against a unit's groups: logical nodes own
 * child conditions, and leaves ask about one group each. CFilter owns the root, so destroying or
 * replacing it ends the whole tree, and the node pointers its getters give out are borrowed. Trees
 * travel as a flat list of IDL nodes in which order and depth tell parent from child. Group values
 * and names come from interfaces passed in with each call.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "VxCore.h"
#include "client/session/GroupCollection.h"
#include "client/session/GroupInfoCollection.h"

// A node of a filter tree. In memory kind 0 is logical, 1 a built-in
// (static) group leaf, 2 a virtual group leaf; on the wire 1 and 2 swap.
class CFilterCondition {
public:
    enum { kLogical = 0, kStaticGroup = 1, kVirtualGroup = 2 };

    explicit CFilterCondition(long kind) : m_kind(kind) {}
    CFilterCondition(const CFilterCondition&) = delete;
    CFilterCondition& operator=(const CFilterCondition&) = delete;
    virtual ~CFilterCondition() = default;

    virtual void CopyFrom(const CFilterCondition& source) = 0;
    virtual bool Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const = 0;
    virtual bool FromIdlNode(const VxCore::FilterConditionNode& node) = 0;
    virtual bool ToIdlNode(VxCore::FilterConditionNode& node, long depth) const = 0;
    virtual const CFilterCondition* GetNextChild(const CFilterCondition* after) const;
    virtual std::string GetDescription(IGroupNames* groupInfo) const = 0;

    bool IsValid() const { return m_valid; }
    long GetKind() const { return m_kind; }
    long GetOperator() const { return m_operator; }

    // A new, unfilled node of the class a kind names; null for other kinds.
    static std::unique_ptr<CFilterCondition> Create(long kind);

protected:
    bool m_valid = false;
    // -1 is neither operator of a leaf (0 and 1), so an unset one matches nothing.
    long m_operator = -1;

private:
    // Fixed by the constructor and relied on for static_casts, so it must name the node's real
    // class.
    const long m_kind;
};

// Inner node of the tree: owns its children, in the order in which flattening writes them.
class CLogicalCondition : public CFilterCondition {
public:
    enum { kAnd = 0, kOr = 1 };

    CLogicalCondition() : CFilterCondition(kLogical) {}
    ~CLogicalCondition() override;

    void SetOperator(long op);
    bool AddChild(CFilterCondition* child);
    bool RemoveChild(CFilterCondition* child);
    // Puts `replacement` in `old`'s place; the caller owns `old` afterwards.
    bool ReplaceChild(CFilterCondition* old, CFilterCondition* replacement);
    size_t GetChildCount() const { return m_children.size(); }
    CFilterCondition* GetChild(size_t i) const { return m_children[i].get(); }
    static std::string GetOperatorText(long op);

    void CopyFrom(const CFilterCondition& source) override;
    bool Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const override;
    bool FromIdlNode(const VxCore::FilterConditionNode& node) override;
    bool ToIdlNode(VxCore::FilterConditionNode& node, long depth) const override;
    const CFilterCondition* GetNextChild(const CFilterCondition* after) const override;
    std::string GetDescription(IGroupNames* groupInfo) const override;

private:
    std::vector<std::unique_ptr<CFilterCondition>> m_children;
};

// A leaf on a built-in group: Is holds when the unit's value matches the pattern, Is Not when it
// does not.
class CStaticGroupCondition : public CFilterCondition {
public:
    enum { kIs = 0, kIsNot = 1 };

    CStaticGroupCondition() : CFilterCondition(kStaticGroup) {}

    void Set(long op, long groupId, const std::string& pattern);
    long GetGroupId() const { return m_groupId; }
    const std::string& GetPattern() const { return m_pattern; }
    static std::string GetOperatorText(long op);

    void CopyFrom(const CFilterCondition& source) override;
    bool Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const override;
    bool FromIdlNode(const VxCore::FilterConditionNode& node) override;
    bool ToIdlNode(VxCore::FilterConditionNode& node, long depth) const override;
    std::string GetDescription(IGroupNames* groupInfo) const override;

private:
    long m_groupId = 0;
    std::string m_pattern;
};

// A leaf on a virtual group: compares the id of the unit's instance in that group with the stored
// one. Names are looked up only for the description.
class CVirtualGroupCondition : public CFilterCondition {
public:
    enum { kIs = 0, kIsNot = 1 };

    CVirtualGroupCondition() : CFilterCondition(kVirtualGroup) {}

    void Set(long op, long groupId, long instanceId);
    long GetGroupId() const { return m_groupId; }
    long GetInstanceId() const { return m_instanceId; }
    // Both leaves number Is and Is Not alike (0 and 1), so the text is shared; the two enums have
    // to change together.
    static std::string GetOperatorText(long op) { return CStaticGroupCondition::GetOperatorText(op); }

    void CopyFrom(const CFilterCondition& source) override;
    bool Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const override;
    bool FromIdlNode(const VxCore::FilterConditionNode& node) override;
    bool ToIdlNode(VxCore::FilterConditionNode& node, long depth) const override;
    std::string GetDescription(IGroupNames* groupInfo) const override;

private:
    long m_groupId = 0;
    long m_instanceId = -1;
};

// Pre-order flattening and rebuilding of a tree.
void FlattenFilterCondition(VxCore::SeqFilterCondition& nodes, const CFilterCondition* node, long depth);
// Starts at nodes[index] and leaves `index` on the last element used, so a caller reads on from
// index + 1. Null when `index` is past the end or the first element's kind is unknown.
std::unique_ptr<CFilterCondition> BuildFilterCondition(const VxCore::SeqFilterCondition& nodes, CORBA::ULong& index);

// A named filter owning its tree; copies are deep.
class CFilter {
public:
    CFilter() = default;
    CFilter(const CFilter& other);
    CFilter& operator=(const CFilter& other);
    virtual ~CFilter() = default;

    bool SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    bool IsValid() const { return m_valid; }
    // Takes ownership and destroys the previous tree; null is refused and the old tree kept.
    bool SetRootCondition(CFilterCondition* root);
    void DeleteRootCondition() { m_root.reset(); }
    // Borrowed: gone once the root is replaced or deleted, or the filter is assigned to or read
    // again with FromIdl.
    CFilterCondition* GetRootCondition() const { return m_root.get(); }

    bool Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const;
    // The virtual groups its conditions ask about, each once.
    std::vector<long> GetVirtualGroupIds() const;
    // Appends to `nodes` without clearing it, and adds nothing when there is no valid root.
    void ToIdl(VxCore::SeqFilterCondition& nodes) const;
    // False for a list the client cannot use; `refused` (when given) then
    // says why when the list passes the bounds the server keeps.
    bool FromIdl(const VxCore::SeqFilterCondition& nodes, std::string* refused = nullptr);
    std::string GetDescription(IGroupNames* groupInfo) const;

private:
    // Set once SetName accepts a name, with or without a tree; cleared when a copy cannot take
    // over the source's tree.
    bool m_valid = false;
    std::string m_name;
    std::unique_ptr<CFilterCondition> m_root;
};
