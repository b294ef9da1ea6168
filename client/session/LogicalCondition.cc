/*
 * Holds an operator over an ordered list of child conditions it owns, and walks the tree below to
 * evaluate, describe, copy and free it. Evaluate and GetDescription step into valid logical
 * children themselves and leave other children to their own virtual methods. A node answers
 * properly only once SetOperator, FromIdlNode or CopyFrom has made it valid. The Idl methods carry
 * a single node, without its children.
 */
#include "client/session/Filter.h"

#include <iterator>
#include <utility>

// Any value is taken and makes the node valid; only FromIdlNode checks that it is kAnd or kOr.
void CLogicalCondition::SetOperator(long op)
{
    m_operator = op;
    m_valid = true;
}

bool CLogicalCondition::AddChild(CFilterCondition* child)
{
    if (child == nullptr) {
        return false;
    }
    // The node owns the child from here on and deletes it, so the same pointer must not be added
    // twice or deleted by the caller.
    m_children.emplace_back(child);
    return true;
}

bool CLogicalCondition::RemoveChild(CFilterCondition* child)
{
    for (auto it = m_children.begin(); child != nullptr && it != m_children.end(); ++it) {
        if (it->get() == child) {
            // Destroys the child, so the caller's pointer is dead after a true result. Only direct
            // children are searched.
            m_children.erase(it);
            return true;
        }
    }
    return false;
}

bool CLogicalCondition::ReplaceChild(CFilterCondition* old, CFilterCondition* replacement)
{
    if (old == nullptr || replacement == nullptr) {
        return false;
    }
    for (auto& child : m_children) {
        if (child.get() == old) {
            // Lets go of the old child without destroying it, unlike RemoveChild: it belongs to
            // the caller again, who may hang it beneath the replacement. When false is returned,
            // the replacement stays the caller's too.
            child.release();
            child.reset(replacement);
            return true;
        }
    }
    return false;
}

std::string CLogicalCondition::GetOperatorText(long op)
{
    return op == kAnd ? "AND" : op == kOr ? "OR" : "n/a";
}

// A tree of any depth is let go, copied, evaluated and described with an
// explicit stack, never one call per level, so that no filter read from a
// server can exhaust the stack.

CLogicalCondition::~CLogicalCondition()
{
    std::vector<std::unique_ptr<CFilterCondition>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<CFilterCondition> node = std::move(pending.back());
        pending.pop_back();
        if (node->GetKind() == kLogical) {
            auto& children = static_cast<CLogicalCondition&>(*node).m_children;
            std::move(children.begin(), children.end(), std::back_inserter(pending));
            // The moved-from pointers are null. Left in place, they would be taken up by the
            // node's own destructor, which would then call GetKind on null.
            children.clear();
        }
    }
}

void CLogicalCondition::CopyFrom(const CFilterCondition& source)
{
    // The cast is unchecked, so the source must itself be a logical condition.
    std::vector<std::pair<CLogicalCondition*, const CLogicalCondition*>> pending{
        {this, &static_cast<const CLogicalCondition&>(source)}};
    while (!pending.empty()) {
        const auto [to, from] = pending.back();
        pending.pop_back();
        to->m_operator = from->m_operator;
        to->m_valid = from->m_valid;
        to->m_children.clear();
        for (const auto& child : from->m_children) {
            std::unique_ptr<CFilterCondition> copy = Create(child->GetKind());
            if (!copy) {
                continue;
            }
            if (child->GetKind() == kLogical) {
                // The raw pointer stays good after `copy` is moved into the list below, since
                // moving a unique_ptr does not move the object it owns.
                pending.emplace_back(static_cast<CLogicalCondition*>(copy.get()),
                                     static_cast<const CLogicalCondition*>(child.get()));
            } else {
                copy->CopyFrom(*child);
            }
            to->m_children.push_back(std::move(copy));
        }
    }
}

bool CLogicalCondition::Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const
{
    if (!m_valid) {
        return false;
    }
    struct Frame {
        const CLogicalCondition* node;
        size_t next;
        bool result;  // the last child's, true before the first
    };
    std::vector<Frame> stack{{this, 0, true}};
    for (;;) {
        Frame& top = stack.back();
        const long op = top.node->m_operator;
        // Without the test on `next`, the initial true would decide an OR before any child was
        // asked. For an OR whose children give false, true, false, the second decides and the
        // third is never asked. A node without children gives true.
        const bool decided = top.next > 0 && ((op == kAnd && !top.result) || (op == kOr && top.result));
        if (decided || top.next == top.node->m_children.size()) {
            const bool result = top.result;
            stack.pop_back();
            if (stack.empty()) {
                return result;
            }
            stack.back().result = result;
            continue;
        }
        const CFilterCondition& child = *top.node->m_children[top.next++];
        // An invalid logical child takes the other branch, where its Evaluate returns false at
        // once, so this adds no recursion.
        if (child.GetKind() == kLogical && child.IsValid()) {
            // May move the vector's storage, so `top` must not be used after this; the loop
            // fetches it anew.
            stack.push_back({static_cast<const CLogicalCondition*>(&child), 0, true});
        } else {
            top.result = child.Evaluate(unit, groups);
        }
    }
}

bool CLogicalCondition::FromIdlNode(const VxCore::FilterConditionNode& node)
{
    if (node.eKind != VxCore::FilterLogical || (node.lOperator != kAnd && node.lOperator != kOr)) {
        return false;
    }
    SetOperator(node.lOperator);
    return true;
}

bool CLogicalCondition::ToIdlNode(VxCore::FilterConditionNode& node, long depth) const
{
    if (!m_valid) {
        return false;
    }
    node.eKind = VxCore::FilterLogical;
    node.lDepth = depth;
    node.lOperator = m_operator;
    node.lGroupId = 0;
    // Group and value mean nothing for a logical node, but the union needs a legal state to be
    // sent, which _default() gives it.
    node.uValue._default();
    return true;
}

// Start with null, then pass the child last returned. Null comes back after the last child, and
// also when `after` is not a direct child.
const CFilterCondition* CLogicalCondition::GetNextChild(const CFilterCondition* after) const
{
    if (after == nullptr) {
        return m_children.empty() ? nullptr : m_children.front().get();
    }
    for (size_t i = 0; i + 1 < m_children.size(); ++i) {
        if (m_children[i].get() == after) {
            return m_children[i + 1].get();
        }
    }
    return nullptr;
}

std::string CLogicalCondition::GetDescription(IGroupNames* groupInfo) const
{
    if (groupInfo == nullptr || !m_valid) {
        return "n/a";
    }
    struct Frame {
        const CLogicalCondition* node;
        size_t next;
        std::string text;
        std::string previous;  // the last child's text

        explicit Frame(const CLogicalCondition* n) : node(n), next(0), text(n->m_children.size() >= 2 ? "(" : "") {}
        void Append(const std::string& child)
        {
            // `next` already counts the child being appended, so the first gets no operator. For A
            // and B under kAnd the text grows from "(A" to "(A AND B", and the closing bracket
            // follows once no child is left.
            if (next > 1 && !previous.empty() && !child.empty()) {
                text += " " + GetOperatorText(node->m_operator) + " ";
            }
            text += child;
            previous = child;
        }
    };
    std::vector<Frame> stack;
    stack.emplace_back(this);
    for (;;) {
        Frame& top = stack.back();
        if (top.next == top.node->m_children.size()) {
            // Taken out before pop_back destroys the frame; the parent then receives it like any
            // other child's text.
            std::string done = std::move(top.text);
            if (top.node->m_children.size() >= 2) {
                done += ")";
            }
            stack.pop_back();
            if (stack.empty()) {
                return done;
            }
            stack.back().Append(done);
            continue;
        }
        const CFilterCondition& child = *top.node->m_children[top.next++];
        if (child.GetKind() == kLogical && child.IsValid()) {
            stack.emplace_back(static_cast<const CLogicalCondition*>(&child));
        } else {
            top.Append(child.GetDescription(groupInfo));
        }
    }
}
