#pragma once

#include <QApplication>

// The hourglass while a request to the server runs.
class CSnmpWaitCursor {
public:
    CSnmpWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CSnmpWaitCursor() { QApplication::restoreOverrideCursor(); }
    CSnmpWaitCursor(const CSnmpWaitCursor&) = delete;
    CSnmpWaitCursor& operator=(const CSnmpWaitCursor&) = delete;
};
