/*
 * Declares the page that shows the fault management groups, holding its own copy of each for
 * drawing.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Fault Management page.
class CCorNetFaultManagementView : public CGroupPage {
public:
    explicit CCorNetFaultManagementView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    // Static, so it can read without a page object; the commit it returns fills the members below.
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    CCorNetFaultManagement m_faults;
    CCorNetFaultManagementHost m_host;
    CCorNetFaultManagementStatus m_status;
    CCorNetFaultManagementCurrentHostConfig m_current;
};
