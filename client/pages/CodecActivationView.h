/*
 * Holds the rows of the four codec tables for one page and draws them side by side. The reader
 * handed out by GetReader fills the vectors through a commit, and OnDraw only reads them.
 */
#pragma once

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"

// The Codec Activation page: one row per port, one column per codec.
class CCodecActivationView : public CGroupPage {
public:
    explicit CCodecActivationView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    // The vectors may differ in length; index 0 is port 1 in each of them.
    std::vector<CCodecActivationG711> m_g711;
    std::vector<CCodecActivationG723G729> m_g723g729;
    std::vector<CCodecActivationG726> m_g726;
    std::vector<CCodecActivationG729> m_g729;
};
