/*
 * Keeps the copies of a unit's port settings that the page paints, filled through the commit
 * returned by ReadCopies, so that drawing needs no read from the unit.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Port page: the country and one section per port table.
class CUnitPortView : public CGroupPage {
public:
    explicit CUnitPortView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    CPortLocale m_locale;
    std::vector<CPort> m_port;
    std::vector<CPortWithoutT38> m_withoutT38;
    std::vector<CPort_v2> m_v2;
    // Either empty or "/G.726"; used in the kPort heading only.
    std::string m_suffix;
};
