#include "client/shell/commands/UnitActionSelectionDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/controls/UnitDestinationDlg.h"

CUnitActionSelectionDlg::CUnitActionSelectionDlg(const QString& title, const CUnitId& unit,
                                                 const std::vector<CUnitId>& candidates, CLeftView& treeView,
                                                 CDialogRunner runner, QWidget* parent)
    : QDialog(parent), m_unit(unit), m_candidates(candidates), m_targets{unit}, m_treeView(treeView),
      m_runner(std::move(runner))
{
    setWindowTitle("Action Unit Selection");
    auto* group = new QGroupBox("Target unit", this);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel(title, group));
    m_setTargets = new QPushButton("Set target unit...", group);
    inner->addWidget(m_setTargets, 0, Qt::AlignLeft);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = box->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_setTargets, &QPushButton::clicked, this, &CUnitActionSelectionDlg::OnSetTargets);
}

void CUnitActionSelectionDlg::OnSetTargets()
{
    CUnitDestinationInput input;
    input.editedUnit = m_unit;
    input.candidates = m_candidates;
    input.targets = m_targets;
    CUnitDestinationDlg dialog(input, m_treeView, this);
    const int answer = m_runner ? m_runner(dialog) : dialog.exec();
    if (answer == QDialog::Accepted) {
        m_targets = dialog.Targets();
    }
}
