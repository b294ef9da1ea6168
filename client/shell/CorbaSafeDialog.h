#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "client/session/CorbaException.h"

// What the operator reads of the exception: the repository id of a system
// exception (IDL:omg.org/CORBA/NAME:1.0), the text of a fatal one.
std::string CorbaErrorText(const CCorbaException& e);
// Copies at most `maximum` characters of that text into the buffer, always
// ending it with a zero at position maximum - 1.
bool GetErrorMessage(const CCorbaException& e, char* buffer, unsigned maximum);

// A dialog that calls the server while it is open. When a call loses the
// server session, the application ends the dialog with EndWithException, and
// what follows the dialog takes the exception (a new CCorbaException*) with
// ThrowPending.
class CCorbaExceptionSafeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CCorbaExceptionSafeDialog(QWidget* parent = nullptr);
    ~CCorbaExceptionSafeDialog() override;

    void EndWithException(const CCorbaException& e, int result);
    bool HasPendingException() const { return m_pending != nullptr; }
    // Throws the pending exception, if any, once the dialog ended (opened
    // through a runner).
    void ThrowPending();

private:
    std::unique_ptr<CCorbaException> m_pending;
};
