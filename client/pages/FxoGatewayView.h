/*
 * Keeps the copies of the FXO gateway settings that the page paints; GetReader hands the base
 * class a static function that reads them without touching the view.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Fxo Gateway page.
class CFxoGatewayView : public CGroupPage {
public:
    explicit CFxoGatewayView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

    // The call categories' page headings, in row order.
    static const std::vector<const char*>& CategoryHeadings();

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    void DrawPermissionCategory(QPainter& painter, QRect& row, size_t category);

    // Replaced together by the commit, so they come from the same read.
    std::vector<CFxoNetworkPermission> m_network;
    CFxoGatewayGeneralDial m_generalDial;
    std::vector<CFxoGatewayPermission> m_gateway;
};
