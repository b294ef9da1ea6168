/*
 * Asks for a node name and three search options and hands them back in a copy of the options it
 * was given. The widgets start from the passed values and only accept writes them back, so Cancel
 * leaves the copy as it came in.
 */
#include "client/snmptools/mib/FindNodeDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFindNodeDlg::CFindNodeDlg(const CMibBrowserOptions& in, QWidget* parent) : QDialog(parent), m_values(in)
{
    setWindowTitle("Find Node");
    auto* form = new QFormLayout;
    m_name = new QLineEdit(in.findText, this);
    form->addRow("Node Name", m_name);
    m_whole = new QCheckBox("Match whole word only", this);
    m_case = new QCheckBox("Match case", this);
    m_root = new QCheckBox("Start from root", this);
    m_whole->setChecked(in.wholeWord);
    m_case->setChecked(in.matchCase);
    m_root->setChecked(in.fromRoot);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->addButton("Find", QDialogButtonBox::AcceptRole)->setDefault(true);
    // accept is virtual, so this connection reaches the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox* b : {m_whole, m_case, m_root}) layout->addWidget(b);
    layout->addWidget(buttons);
}

void CFindNodeDlg::accept()
{
    m_values.findText = m_name->text().trimmed();
    m_values.wholeWord = m_whole->isChecked();
    m_values.matchCase = m_case->isChecked();
    m_values.fromRoot = m_root->isChecked();
    // Comes last because it ends the dialog: by then Values() must hold the new options.
    QDialog::accept();
}
