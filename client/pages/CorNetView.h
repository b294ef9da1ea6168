#pragma once

#include <vector>

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The CorNet-IP page: per port the PBX, the registration numbers and the
// security level (never the password). The system services are not shown.
class CCorNetView : public CGroupPage {
public:
    explicit CCorNetView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    struct SCopies {
        std::vector<CCorNetPbx> pbx;
        std::vector<CCorNetPbxCurrentIpConfig> current;
        std::vector<CCorNetSystemRegistration> registration;
        std::vector<CCorNetSystemInitialization> initialization;
        std::vector<CCorNetSystemSecurity> security;
    };
    SCopies m_copies;
};
