#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Subscriber Services page: the call-waiting digits, then per port the
// services with their activation and status.
class CServicesView : public CGroupPage {
public:
    explicit CServicesView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    CServiceCallWaitingDigitMap m_digitMap;
    std::vector<CServiceBlindTransfer> m_blindTransfer;
    std::vector<CServiceConference> m_conference;
    std::vector<CServicesCommonGroup> m_commonGroup;
};
