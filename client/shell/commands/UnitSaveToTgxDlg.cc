/*
 * Asks for the target units and whether to fetch the configuration file first, and confirms that
 * choice before closing. With the box ticked, accept() only puts the question, and the answer's
 * callback closes the dialog; unticked, it closes at once.
 */
#include "client/shell/commands/UnitSaveToTgxDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "common/qt/Prompter.h"

CUnitSaveToTgxDlg::CUnitSaveToTgxDlg(const CUnitId& unit, const std::vector<CUnitId>& candidates,
                                     CLeftView& treeView, CDialogRunner runner, CPrompter& prompter, QWidget* parent)
    : CUnitTargetDlg("Save configuration file to TGX config script", unit, candidates, treeView, std::move(runner),
                     parent),
      m_prompter(prompter)
{
    m_transfer = new QCheckBox("Transfer configuration file from unit before proceeding", TargetGroup());
    m_transfer->setChecked(true);
    TargetGroupLayout()->addWidget(m_transfer);
    // Must follow the last added control, because it places OK and Cancel at the end of the
    // layout.
    Finish();
}

bool CUnitSaveToTgxDlg::TransferFirst() const
{
    return m_transfer->isChecked();
}

void CUnitSaveToTgxDlg::accept()
{
    if (!TransferFirst()) {
        CUnitTargetDlg::accept();
        return;
    }
    // The question is this dialog's child: answered only while it stands.
    m_prompter.Ask(this,
                   "You have selected to transfer the configuration file before converting it to a TGX config "
                   "script.",
                   "Transfer configuration file from unit before proceeding?", CPrompter::kQuestion,
                   CPrompter::kOkCancel, [this](CPrompter::EAnswer answer) {
                       // The base version is called by name, since this class's accept() would ask
                       // again. Any other answer leaves the dialog open with its choices intact.
                       if (answer == CPrompter::kAnswerOk) CUnitTargetDlg::accept();
                   });
}
