// The filter editor's OK: the conditions checked against the groups the
// server has, then the filter sent on a worker.
#include "client/shell/groups/FilterPropDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "client/session/FleetwardenClientDoc.h"
#include "common/qt/Prompter.h"

// A filter without conditions, or one naming a virtual group or instance the
// server no longer has, is refused before it is sent.
bool CFilterPropDlg::CheckConditions()
{
    CFilterCondition* root = m_filter.GetRootCondition();
    if (!root) {
        m_prompter.MessageBox(this, "Please add at least one condition to the filter.", "Invalid filter",
                              CPrompter::kError, CPrompter::kOk);
        return false;
    }
    CGroupInfoCollection& info = m_doc.GetGroupInfoCollection();
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        CFilterCondition* node = NodeOf(*it);
        if (!node || node->GetKind() != CFilterCondition::kVirtualGroup) continue;
        auto* leaf = static_cast<CVirtualGroupCondition*>(node);
        if (info.IsVirtualGroup(leaf->GetGroupId()) &&
            info.IsInstanceOfGroup(leaf->GetInstanceId(), leaf->GetGroupId())) {
            continue;
        }
        // The cache no longer names it; the group list still does.
        const int entry = m_group->findData(qlonglong(leaf->GetGroupId()));
        const QString group = entry >= 0 ? m_group->itemText(entry) : QString::number(leaf->GetGroupId());
        m_prompter.MessageBox(this,
                              QString("A condition on group '%1' uses a group or an instance that no longer exists "
                                      "on the server.\nPlease remove or modify it.")
                                  .arg(group),
                              "Invalid filter", CPrompter::kError, CPrompter::kOk);
        return false;
    }
    return true;
}

void CFilterPropDlg::accept()
{
    const std::string name = m_name->text().toStdString();
    if (!CheckName(name, m_prompter, this)) return;
    // A condition prepared but not yet added is not lost.
    if (m_add->isEnabled()) {
        OnAdd();
    } else if (m_modify->isEnabled()) {
        OnModify();
    }
    if (!CheckConditions()) return;
    m_entry.Save(m_filter, name, "filter", m_prompter, m_work, *this);
}
