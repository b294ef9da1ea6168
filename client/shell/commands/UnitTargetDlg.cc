/*
 * Builds the shared frame of the target-unit dialogs and lets the operator replace the list of
 * targets. The button starts a background read of the candidates' records, whose completion opens
 * the chooser, and the chooser's result updates the targets and then calls the TargetsChosen()
 * hook. A subclass adds its controls after this constructor and then calls Finish().
 */
#include "client/shell/commands/UnitTargetDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/controls/UnitDestinationDlg.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/async/BackgroundCall.h"
#include "client/shell/fleetview/LeftView.h"

CUnitTargetDlg::CUnitTargetDlg(const QString& title, const CUnitId& unit, const std::vector<CUnitId>& candidates,
                               CLeftView& treeView, CDialogRunner runner, QWidget* parent)
    : QDialog(parent), m_unit(unit), m_candidates(candidates), m_targets{unit}, m_treeView(treeView),
      m_runner(std::move(runner))
{
    setWindowTitle("Action Unit Selection");
    m_group = new QGroupBox("Target unit", this);
    m_groupLayout = new QVBoxLayout(m_group);
    m_groupLayout->addWidget(new QLabel(title, m_group));
    m_setTargets = new QPushButton("Set target unit...", m_group);
    m_groupLayout->addWidget(m_setTargets, 0, Qt::AlignLeft);
    m_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = m_box->button(QDialogButtonBox::Ok);
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_group);
    // The slot is virtual, so OK reaches a subclass's accept() although the base function is named
    // here.
    connect(m_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_setTargets, &QPushButton::clicked, this, &CUnitTargetDlg::OnSetTargets);
}

void CUnitTargetDlg::Finish()
{
    // The button box is created early but joins the layout only now, which keeps it below whatever
    // groups a subclass added.
    m_layout->addWidget(m_box);
}

void CUnitTargetDlg::OnSetTargets()
{
    // The list shows each candidate's record, which may have to come from
    // the server.
    CFleetwardenClientDoc* doc = &m_treeView.GetDocument();
    // The worker gets its own copy of the list and so never touches the dialog's members from
    // another thread.
    const std::vector<CUnitId> candidates = m_candidates;
    fwwait::Read(
        m_treeView.Work(), fwwait::SWait{this, this, "Reading the units the operation can go to\u2026", {}},
        [doc, candidates] {
            for (const CUnitId& candidate : candidates) {
                // The result is not used: the call is made so that the records are at hand when
                // the chooser lists them.
                doc->GetUnitCollection().GetUnitInfo(candidate.m_unitNumber, false, false);
            }
            return true;
        },
        [this](bool) { ChooseTargets(); });
}

void CUnitTargetDlg::ChooseTargets()
{
    CUnitDestinationInput input;
    input.editedUnit = m_unit;
    input.candidates = m_candidates;
    // The current choice is passed in, so reopening the chooser starts from the last accepted
    // targets.
    input.targets = m_targets;
    // A child of this dialog: its answer never outlives it.
    auto* dialog = new CUnitDestinationDlg(input, m_treeView, this);
    fwdialog::Run(m_runner, dialog, [this, dialog](int result) {
        // Cancel keeps the earlier list: with targets A and B, choosing C and pressing OK gives
        // just C, while Cancel leaves A and B.
        if (result == QDialog::Accepted) {
            m_targets = dialog->Targets();
        }
        TargetsChosen();
    });
}
