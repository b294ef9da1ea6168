#pragma once

#include <memory>
#include <string>

#include "client/session/FiltersManager.h"
#include "client/shell/groups/NamedEntry.h"

class CFleetwardenClientDoc;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The filter to edit: none (index -1) for a new one.
using CFilterPropInput = CNamedPropInput<CFilter>;

// "Filter Properties": the name and the condition tree, AND/OR nodes over
// leaves that compare a unit's group with a value.
class CFilterPropDlg : public CCorbaExceptionSafeDialog {
    Q_OBJECT
public:
    CFilterPropDlg(CFleetwardenClientDoc& doc, const CFilterPropInput& input, CPrompter& prompter,
                   fwwait::CWorkOwner& work, QWidget* parent = nullptr);
    ~CFilterPropDlg() override;

    // The working copy: after OK, what the server took.
    const CFilter& Filter() const { return m_filter; }

    QLineEdit* NameEdit() const { return m_name; }
    QTreeWidget* Tree() const { return m_tree; }
    QComboBox* GroupList() const { return m_group; }
    QComboBox* OperatorList() const { return m_operator; }
    QComboBox* InstanceList() const { return m_instance; }
    QLineEdit* ValueEdit() const { return m_value; }
    QPlainTextEdit* TextRepresentation() const { return m_text; }
    QPushButton* NewAndButton() const { return m_newAnd; }
    QPushButton* NewOrButton() const { return m_newOr; }
    QPushButton* ToggleButton() const { return m_toggle; }
    QPushButton* RemoveButton() const { return m_remove; }
    // The owner of its background work (its save).
    fwwait::CWorkOwner& Work() const { return m_work; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* ModifyButton() const { return m_modify; }

    void OnNewLogical(long op);
    void OnToggle();
    void OnAdd();
    void OnModify();
    void OnRemove();
    // The condition of `item` and those under it, once the operator said yes.
    void RemoveCondition(QTreeWidgetItem* item);

public slots:
    void accept() override;

private:
    void OnGroupChanged();
    void OnSelectionChanged();
    void Rebuild(const CFilterCondition* select);
    void Insert(QTreeWidgetItem* parent, CFilterCondition* node, const CFilterCondition* select);
    void UpdateControls();
    void ShowAddOrModify();
    void ClearGroupControls();
    std::unique_ptr<CFilterCondition> BuildLeaf();
    CFilterCondition* Caret() const;
    CLogicalCondition* CaretLogical() const;
    CLogicalCondition* ParentOf(QTreeWidgetItem* item) const;
    bool CheckConditions();
    // The condition an item of the tree stands for.
    static CFilterCondition* NodeOf(const QTreeWidgetItem* item);

    CFleetwardenClientDoc& m_doc;
    CPrompter& m_prompter;
    fwwait::CWorkOwner& m_work;
    const CNamedEntry<CFiltersManager> m_entry;
    CFilter m_filter;
    QLineEdit* m_name = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_newAnd = nullptr;
    QPushButton* m_newOr = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_remove = nullptr;
    QComboBox* m_group = nullptr;
    QComboBox* m_operator = nullptr;
    QComboBox* m_instance = nullptr;
    QLineEdit* m_value = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_modify = nullptr;
    QPlainTextEdit* m_text = nullptr;
};
