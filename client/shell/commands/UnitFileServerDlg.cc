/*
 * Builds the parameter group of a target-unit dialog and moves a file server's address, port and
 * path between its widgets and a CFileServerFields. A subclass fills the group through SetFields
 * and takes the values back through ReadFields, which refuses a bad port. The apply box governs
 * the rest: UpdateParameterControls greys the other controls with it, and SaveRunning counts only
 * while it is checked.
 */
#include "client/shell/commands/UnitFileServerDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/qt/Prompter.h"

CUnitFileServerDlg::CUnitFileServerDlg(const QString& title, const CUnitId& unit,
                                       const std::vector<CUnitId>& candidates, CLeftView& treeView,
                                       CDialogRunner runner, CPrompter& prompter, bool saveRunningOffered,
                                       bool moreTargetsAllowed, const QString& note, QWidget* parent)
    : CUnitTargetDlg(title, unit, candidates, treeView, std::move(runner), parent), m_prompter(prompter),
      m_saveRunningOffered(saveRunningOffered)
{
    TargetButton()->setEnabled(moreTargetsAllowed);
    auto* parameters = new QGroupBox("Parameters", this);
    auto* grid = new QGridLayout(parameters);
    m_apply = new QCheckBox("Apply those values before proceeding", parameters);
    grid->addWidget(m_apply, 0, 0, 1, 2);
    m_address = new QLineEdit(parameters);
    m_port = new QLineEdit(parameters);
    m_path = new QLineEdit(parameters);
    m_addressLabel = new QLabel("Server address", parameters);
    m_portLabel = new QLabel("Server port", parameters);
    m_pathLabel = new QLabel("File name and path", parameters);
    grid->addWidget(m_addressLabel, 1, 0);
    grid->addWidget(m_address, 1, 1);
    grid->addWidget(m_portLabel, 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->addWidget(m_pathLabel, 3, 0);
    grid->addWidget(m_path, 3, 1);
    // The note is optional: with one, it takes row 4 and the save box row 5; without one, the save
    // box takes row 4.
    int row = 4;
    if (!note.isEmpty()) {
        auto* text = new QLabel(note, parameters);
        text->setWordWrap(true);
        grid->addWidget(text, row++, 0, 1, 2);
    }
    m_saveRunning = new QCheckBox("Save running configuration after setting values", parameters);
    m_saveRunning->setVisible(saveRunningOffered);
    grid->addWidget(m_saveRunning, row, 0, 1, 2);
    MainLayout()->addWidget(parameters);
    Finish();
    connect(m_apply, &QCheckBox::toggled, this, [this] { UpdateParameterControls(); });
    // Sets the first state, as toggled has not fired yet. Inside the constructor this runs this
    // class's version even if a subclass overrides it; later toggles reach the override.
    UpdateParameterControls();
}

bool CUnitFileServerDlg::Apply() const
{
    return m_apply->isChecked();
}

bool CUnitFileServerDlg::SaveRunning() const
{
    // A hidden or greyed box can still be checked, so its state alone is not enough.
    return m_saveRunningOffered && m_apply->isChecked() && m_saveRunning->isChecked();
}

void CUnitFileServerDlg::SetFields(const CFileServerFields& fields)
{
    m_address->setText(fields.address);
    m_port->setText(QString::number(fields.port));
    m_path->setText(fields.path);
}

bool CUnitFileServerDlg::ReadFields(CFileServerFields& fields)
{
    bool number = false;
    // An empty text, letters or "-1" fail to parse; 65536 parses but is out of range. `fields` is
    // written only after this check, so a refusal leaves the caller's values unchanged.
    const unsigned port = m_port->text().trimmed().toUInt(&number);
    if (!number || port > kMaxPort) {
        m_prompter.MessageBox(this, QString("Please enter an integer between 0 and %1.").arg(kMaxPort), QString(),
                              CPrompter::kWarning, CPrompter::kOk);
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    fields.address = m_address->text();
    fields.port = port;
    fields.path = m_path->text();
    return true;
}

void CUnitFileServerDlg::SetShortForm()
{
    // Hiding does not empty the field: ReadFields still copies its text.
    m_path->hide();
    m_pathLabel->hide();
    adjustSize();
}

void CUnitFileServerDlg::UpdateParameterControls()
{
    const bool on = m_apply->isChecked();
    // The apply box is left out, since greying it would leave no way to turn the group on again.
    for (QWidget* w : {m_addressLabel, m_portLabel, m_pathLabel, static_cast<QWidget*>(m_address),
                       static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_path),
                       static_cast<QWidget*>(m_saveRunning)}) {
        w->setEnabled(on);
    }
}
