/*
 * A list dialog for named server items, with the kind-specific parts (wording, names, editor, copy
 * and remove) supplied through m_kind. Entries carry their index in the manager's list, and that
 * index is what edit, copy and delete pass on. Edits happen in a nested editor, while copies and
 * deletions go through Send to a worker; the list is refilled afterwards in each case. m_result
 * follows the caller's active item by name, so the caller can learn that it was renamed or
 * changed.
 */
#include "client/shell/groups/ManagementDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "client/shell/groups/CopyDlg.h"
#include "common/qt/Prompter.h"

CManagementDlg::CManagementDlg(CManagementKind kind, const CManagementInput& input, CPrompter& prompter,
                               fwwait::CWorkOwner& work, CGroupsDialogRunner runner, QWidget* parent)
    : CCorbaExceptionSafeDialog(parent), m_kind(std::move(kind)), m_prompter(prompter), m_work(work),
      m_runner(std::move(runner))
{
    // Reads m_kind, as the parameter `kind` has been moved from by now.
    setWindowTitle(ToQString(m_kind.plural + " Management"));
    m_result.activeName = input.activeName;
    auto* layout = new QGridLayout(this);
    m_list = new QListWidget(this);
    m_list->setSortingEnabled(true);
    m_edit = new QPushButton("Edit...", this);
    m_new = new QPushButton("New...", this);
    m_copy = new QPushButton("Copy...", this);
    m_delete = new QPushButton("Delete...", this);
    auto* close = new QPushButton("Close", this);
    // Enter therefore closes the dialog unless another button has the focus.
    close->setDefault(true);
    layout->addWidget(new QLabel(ToQString(m_kind.plural), this), 0, 0);
    layout->addWidget(m_list, 1, 0, 6, 1);
    layout->addWidget(m_edit, 1, 1);
    layout->addWidget(m_new, 2, 1);
    layout->addWidget(m_copy, 3, 1);
    layout->addWidget(m_delete, 4, 1);
    layout->setRowStretch(5, 1);
    layout->addWidget(close, 6, 1);
    connect(m_new, &QPushButton::clicked, this, &CManagementDlg::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CManagementDlg::OnEdit);
    connect(m_copy, &QPushButton::clicked, this, &CManagementDlg::OnCopy);
    connect(m_delete, &QPushButton::clicked, this, &CManagementDlg::OnDelete);
    connect(close, &QPushButton::clicked, this, &CManagementDlg::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CManagementDlg::UpdateButtons);
    resize(420, 300);
    Fill();
}

CManagementDlg::~CManagementDlg() = default;

// Stores each name's index as item data, since sorting separates it from the row: names "West",
// "East" show East on row 0 with index 1. The indexes hold only until the manager's list changes,
// so each change must be followed by a refill.
void CManagementDlg::Fill()
{
    m_list->clear();
    const std::vector<std::string> names = Names();
    for (size_t i = 0; i < names.size(); ++i) {
        AddListEntry(*m_list, names[i], static_cast<long>(i));
    }
    // The refill dropped the selection, so the buttons that need one are switched off again.
    UpdateButtons();
}

void CManagementDlg::UpdateButtons()
{
    const bool selected = SelectedIndex() >= 0;
    m_edit->setEnabled(selected);
    m_copy->setEnabled(selected);
    m_delete->setEnabled(selected);
}

// Gives the index in the manager's list, not the row; -1 when nothing is selected.
int CManagementDlg::SelectedIndex() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : static_cast<int>(ItemId(selected.front()));
}

// Matches the full text and its case: "fleet" does not find "Fleet". When nothing matches, the
// current selection stays as it was.
bool CManagementDlg::SelectName(const std::string& name)
{
    const QList<QListWidgetItem*> found = m_list->findItems(ToQString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found.isEmpty()) return false;
    m_list->setCurrentItem(found.front());
    return true;
}

void CManagementDlg::RunEditor(int index, fwdialog::Done done)
{
    OpenNested(m_runner, *this, m_kind.editor(index, *this), std::move(done));
}

void CManagementDlg::OnNew()
{
    // Refills whatever the answer was. A new item leaves m_result alone, as it cannot be the
    // active one yet.
    RunGuarded(*this, [this] { RunEditor(-1, [this](int) { Fill(); }); });
}

// Remembers the name before the editor opens and compares it with the one at the same index
// afterwards. If active 'A' became 'B' but saving its conditions failed and the editor was
// cancelled, `after` is 'B', so the result is marked changed and now names 'B'. An accepted edit
// counts even with the name unchanged, since the contents may differ.
void CManagementDlg::OnEdit()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    RunGuarded(*this, [this, index] {
        const std::string before = Names().at(index);
        RunEditor(index, [this, index, before](int answer) {
            // A rename may have landed even when saving the rest failed.
            const std::vector<std::string> names = Names();
            // The list may have become shorter than the index; the old name is kept then.
            const std::string after = static_cast<size_t>(index) < names.size() ? names[index] : before;
            Fill();
            if (before == m_result.activeName && (answer == QDialog::Accepted || after != before)) {
                m_result.changed = true;
                m_result.activeName = after;
            }
        });
    });
}

void CManagementDlg::Send(const std::string& doing, const std::string& failed, CServerChange change,
                          std::function<void()> then)
{
    SendFromDialog(
        m_work, *this, ToQString(doing + "\u2026"),
        [change = std::move(change), failed] {
            // Runs on the worker, so it uses only its own captures and no dialog members. The
            // server's reason goes on a second line below `failed`.
            std::string error;
            return change(error) ? std::string() : failed + "\n" + error;
        },
        [this, then = std::move(then)](const std::string& refusal) {
            if (!refusal.empty()) ShowRefusal(m_prompter, this, refusal);
            // Refills after a refusal as well, so the entries and their indexes match the manager
            // again.
            Fill();
            if (then) then();
        });
}

void CManagementDlg::OnCopy()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    RunGuarded(*this, [this, index] {
        const std::string name = Names().at(index);
        auto* copy = new CCopyDlg("Copy " + m_kind.title + " '" + name + "'",
                                  "Please enter new " + m_kind.noun + " name", name, m_prompter, this);
        // The new name is read from the copy dialog inside its answer, while that dialog still
        // exists; anything but Accepted sends nothing. No follow-up is passed, because copying
        // leaves the active item as it is.
        OpenNested(m_runner, *this, copy, [this, index, name, copy](int result) {
            if (result != QDialog::Accepted) return;
            Send("Copying " + m_kind.noun + " '" + name + "'", "Couldn't create new " + m_kind.noun + ".",
                 m_kind.copy(index, copy->GetNewName()), nullptr);
        });
    });
}

void CManagementDlg::OnDelete()
{
    const int index = SelectedIndex();
    if (index < 0) return;
    RunGuarded(*this, [this, index] {
        // The name is taken before the question, so the prompt, the notice and any refusal speak
        // of the same item.
        const std::string name = Names().at(index);
        // The question is this dialog's child: answered only while it stands.
        m_prompter.Ask(this, ToQString("Are you sure you wish to delete " + m_kind.noun + " '" + name + "'?"),
                       ToQString("Confirm " + m_kind.noun + " deletion"), CPrompter::kQuestion, CPrompter::kYesNo,
                       [this, index, name](CPrompter::EAnswer answer) {
                           if (answer != CPrompter::kAnswerYes) return;
                           // The outer guard covers only the call to Ask. The answer needs its
                           // own, so that a lost session while preparing the removal still ends
                           // the dialog.
                           RunGuarded(*this, [this, index, name] {
                               Send("Deleting " + m_kind.noun + " '" + name + "'",
                                    "Couldn't delete " + m_kind.noun + " '" + name + "'.", m_kind.remove(index),
                                    [this, name] {
                                        if (name == m_result.activeName) m_result.changed = true;
                                    });
                           });
                       });
    });
}
