/*
 * Lays out the controls the SIP dialogs share, binds the servers' fields, and keeps the grid's
 * column widths when the dialog closes.
 */
#include "client/pages/SipDialogBase.h"

#include <climits>

#include <QPushButton>
#include <QVBoxLayout>

#include "client/controls/TableEditCtrl.h"

void CSipDialogBase::AddUserAgents(QVBoxLayout* layout, int gridHeight)
{
    m_grid = new CTableEditCtrl(m_prompter, this);
    m_grid->setMinimumSize(560, gridHeight);
    layout->addWidget(m_grid);
    m_authentication = new QPushButton("Authentication...", this);
    layout->addWidget(m_authentication, 0, Qt::AlignLeft);
    layout->addLayout(MakeButtonRow());
    connect(m_authentication, &QPushButton::clicked, this, &CSipDialogBase::OnAuthentication);
}

void CSipDialogBase::BindServers(std::function<bool()> active)
{
    BindText(m_registrar, m_registrarValue, INT_MAX, active);
    // The first binding got a copy of the predicate, so the last one may take it over.
    BindText(m_proxy, m_proxyValue, INT_MAX, std::move(active));
}

void CSipDialogBase::done(int result)
{
    // A grid that never got columns has no widths to keep.
    if (m_grid->Model().GetDataColumnCount() > 0) {
        m_grid->SaveColumnWidths(GridKind());
    }
    CGroupDialog::done(result);
}
