#pragma once

#include <string>

#include "client/session/Hierarchies.h"
#include "client/shell/groups/NamedEntry.h"

class CFleetwardenClientDoc;
class QLineEdit;
class QListWidget;
class QPushButton;

// The hierarchy to edit: none (index -1) for a new one.
using CHierarchyPropInput = CNamedPropInput<CHierarchy>;

// "Hierarchy Properties": the name and the ordered levels, moved between
// the available groups and the selected ones.
class CHierarchyPropDlg : public CCorbaExceptionSafeDialog {
    Q_OBJECT
public:
    CHierarchyPropDlg(CFleetwardenClientDoc& doc, const CHierarchyPropInput& input, CPrompter& prompter,
                      fwwait::CWorkOwner& work, QWidget* parent = nullptr);

    // The working copy: after OK, what the server took.
    const CHierarchy& Hierarchy() const { return m_hierarchy; }
    QLineEdit* NameEdit() const { return m_name; }
    QListWidget* AvailableList() const { return m_available; }
    QListWidget* SelectedList() const { return m_selected; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* UpButton() const { return m_up; }
    QPushButton* DownButton() const { return m_down; }

    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();

public slots:
    void accept() override;

private:
    void FillAvailable(long select);
    void FillSelected(long select);
    void AddEntry(QListWidget& list, long id);

    CFleetwardenClientDoc& m_doc;
    CPrompter& m_prompter;
    fwwait::CWorkOwner& m_work;
    const CNamedEntry<CHierarchiesManager> m_entry;
    CHierarchy m_hierarchy;
    QLineEdit* m_name = nullptr;
    QListWidget* m_available = nullptr;
    QListWidget* m_selected = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};
