/*
 * Keeps the four groups behind the configuration file fetching page and draws them. The commit
 * from the reader replaces them as a whole.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Configuration File Fetching page.
class CConfigFileFetchingView : public CGroupPage {
public:
    explicit CConfigFileFetchingView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    // Whether a group applies to the unit is told by the page's flags, which OnDraw checks before
    // it uses a member's texts.
    CConfigFileFetching m_fetching;
    CConfigFileFetchingEx m_ex;
    CConfigFileFetchingIpConfig m_ipConfig;
    CConfigFileFetchingCurrentIpConfig m_current;
};
