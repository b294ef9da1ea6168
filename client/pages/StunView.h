/*
 * Draws one unit's STUN data on a page: the static reader, handed out by GetReader, returns a
 * Commit, and OnDraw paints from the four holders kept here.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The STUN page.
class CStunView : public CGroupPage {
public:
    explicit CStunView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    CStun m_stun;
    CStunIpConfig m_ipConfig;
    CStunCurrentIpConfig m_currentIpConfig;
    CStunNatBinding m_natBinding;
};
