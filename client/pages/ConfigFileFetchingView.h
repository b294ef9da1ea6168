#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Configuration File Fetching page.
class CConfigFileFetchingView : public CGroupPage {
public:
    explicit CConfigFileFetchingView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags) override;

private:
    CConfigFileFetching m_fetching;
    CConfigFileFetchingEx m_ex;
    CConfigFileFetchingIpConfig m_ipConfig;
    CConfigFileFetchingCurrentIpConfig m_current;
};
