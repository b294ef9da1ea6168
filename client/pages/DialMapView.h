#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The DialMap page: the allowed rules of each version and the refused rules.
class CDialMapView : public CGroupPage {
public:
    explicit CDialMapView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    std::vector<CDialMapRule_v2> m_rulesV2;
    std::vector<CDialMapRule> m_rules;
    std::vector<CDialMapRuleRefused> m_refused;
};
