#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Telephony Attributes page: one row per port, as many as the longest
// table has.
class CTelephonyAttributesView : public CGroupPage {
public:
    explicit CTelephonyAttributesView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    std::vector<CTelephonyAttributeAutomaticCall> m_automatic;
    std::vector<CTelephonyAttributeCallDirection> m_direction;
    std::vector<CTelephonyAttributeHookFlash> m_hookFlash;
};
