/*
 * Picks the text an operator reads for a CCorbaException, and keeps a copy of one in a dialog
 * until the dialog's opener has it thrown.
 */
#include "client/shell/CorbaSafeDialog.h"

#include <cstring>

std::string CorbaErrorText(const CCorbaException& e)
{
    return e.IsSystem() && !e.GetRepositoryId().empty() ? e.GetRepositoryId() : e.GetText();
}

bool GetErrorMessage(const CCorbaException& e, char* buffer, unsigned maximum)
{
    if (buffer == nullptr || maximum == 0) return true;
    std::strncpy(buffer, CorbaErrorText(e).c_str(), maximum);
    buffer[maximum - 1] = '\0';
    return true;
}

CCorbaExceptionSafeDialog::CCorbaExceptionSafeDialog(QWidget* parent) : QDialog(parent) {}

CCorbaExceptionSafeDialog::~CCorbaExceptionSafeDialog() = default;

void CCorbaExceptionSafeDialog::ThrowPending()
{
    if (m_pending) {
        // Released before the throw: the catcher owns the pointer, and a second call throws
        // nothing.
        CCorbaException* e = m_pending.release();
        throw e;
    }
}

void CCorbaExceptionSafeDialog::EndWithException(const CCorbaException& e, int result)
{
    // Stored before done(), whose finished handlers may already ask for it.
    m_pending = std::make_unique<CCorbaException>(e);
    done(result);
}
