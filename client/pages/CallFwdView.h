/*
 * Declares the page that shows one unit's forwarding values, built for each service from its group
 * struct.
 */
#pragma once

#include "client/pages/CallFwdGroups.h"
#include "client/pages/GroupPage.h"

// A call-forwarding page: the digit maps, then one row per port.
template <class Group>
class CCallFwdView : public CGroupPage {
public:
    explicit CCallFwdView(QWidget* parent) : CGroupPage(parent) {}
    void OnDraw(QPainter& painter, const QRect& client) override;

protected:
    // Static, since it has no view to work on: the view arrives later, as the argument of the
    // returned commit.
    static Commit ReadCopies(CFleetwardenClientDoc& doc, const CUnitId& unit, const std::vector<bool>& flags);
    Reader GetReader() const override { return &ReadCopies; }

private:
    typename Group::DigitMap m_map;
    std::vector<typename Group::Table> m_rows;
};

using CServiceCallFwdUncondView = CCallFwdView<SCallFwdUnconditional>;
using CServiceCallFwdOnBusyView = CCallFwdView<SCallFwdOnBusy>;
using CServiceCallFwdNoAnswerView = CCallFwdView<SCallFwdOnNoAnswer>;
