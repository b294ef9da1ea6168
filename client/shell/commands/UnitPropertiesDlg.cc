/*
 * Lays out the form for a unit's friendly name and SNMP system texts, fills it from a
 * CUnitProperties and builds a new one from the widgets on request. Lengths are held on the way
 * in, by cutting the given texts, and while typing, by setMaxLength or LimitText. Nothing is
 * written to the unit here; the caller compares and sends the values.
 */
#include "client/shell/commands/UnitPropertiesDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// A multi-line field that takes no more than `limit` characters.
void LimitText(QPlainTextEdit* edit, int limit)
{
    // QPlainTextEdit has no maximum length of its own, so each change is checked afterwards. The
    // end of the text is what gets cut: a character typed in the middle of a full field pushes out
    // the last one. Signals are blocked so that setPlainText does not call this again, and the
    // cursor is moved because setPlainText puts it at the start.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
        const QString text = edit->toPlainText();
        if (text.size() > limit) {
            QSignalBlocker block(edit);
            edit->setPlainText(text.left(limit));
            edit->moveCursor(QTextCursor::End);
        }
    });
}

}  // namespace

CUnitPropertiesDlg::CUnitPropertiesDlg(const CUnitProperties& in, bool saveRunningOffered, bool systemInfoExcluded,
                                       QWidget* parent)
    : QDialog(parent), m_saveRunningOffered(saveRunningOffered)
{
    setWindowTitle("Properties");
    auto* identification = new QGroupBox("Identification", this);
    auto* idForm = new QFormLayout(identification);
    m_friendlyName = new QLineEdit(in.friendlyName.left(kFriendlyNameLimit), identification);
    m_friendlyName->setMaxLength(kFriendlyNameLimit);
    idForm->addRow("Friendly name", m_friendlyName);

    auto* system = new QGroupBox("SNMP System Information", this);
    auto* sysForm = new QFormLayout(system);
    m_sysName = new QLineEdit(in.sysName.left(kSystemTextLimit), system);
    m_sysName->setMaxLength(kSystemTextLimit);
    // Cut here because LimitText is connected later and acts only on changes.
    m_sysContact = new QPlainTextEdit(in.sysContact.left(kSystemTextLimit), system);
    m_sysLocation = new QPlainTextEdit(in.sysLocation.left(kSystemTextLimit), system);
    for (QPlainTextEdit* edit : {m_sysContact, m_sysLocation}) {
        edit->setFixedHeight(56);
        LimitText(edit, kSystemTextLimit);
    }
    sysForm->addRow("sysName", m_sysName);
    sysForm->addRow("sysContact", m_sysContact);
    sysForm->addRow("sysLocation", m_sysLocation);
    // A greyed group keeps its texts and Values still returns them, so the caller must know not to
    // write them.
    system->setEnabled(!systemInfoExcluded);

    m_saveRunning = new QCheckBox("Save running configuration after setting values", this);
    m_saveRunning->setChecked(in.saveRunning);
    m_saveRunning->setVisible(saveRunningOffered);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identification);
    layout->addWidget(system);
    layout->addWidget(m_saveRunning);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CUnitProperties CUnitPropertiesDlg::Values() const
{
    CUnitProperties out;
    out.friendlyName = m_friendlyName->text();
    out.sysName = m_sysName->text();
    out.sysContact = m_sysContact->toPlainText();
    out.sysLocation = m_sysLocation->toPlainText();
    // The box may start checked while hidden, so the offer is tested too.
    out.saveRunning = m_saveRunningOffered && m_saveRunning->isChecked();
    return out;
}
