/*
 * Builds the lines a wait logs and routes what its work threw. The cancel and outcome lines share
 * one helper that cuts closing dots, so each adds its own ending to bare text. A CCorbaException
 * travels as a pointer inside an exception_ptr: reading its text leaves it there, and CFailure
 * hands it out once or deletes it at its own end.
 */
#include "client/async/BackgroundCall.h"

#include <stdexcept>

#include "client/session/CorbaException.h"
#include "client/async/BackgroundCallDetail.h"

// What the waits say, and where what their work threw goes: the lines, a
// failure's text and the failure handlers.

namespace fwwait {
namespace {

QString Stripped(const QString& what)
{
    QString text = what.trimmed();
    // A loop, since the marks may be mixed or repeated: "Reading unit M…" and "Reading unit M..."
    // both end as "Reading unit M".
    while (text.endsWith(QChar(0x2026)) || text.endsWith('.')) {
        text.chop(1);
    }
    return text;
}

} // namespace

namespace detail {

void HandleFailure(CWorkOwner& owner, CFailure& failure, const FailureHandler& own, bool namedWindow, QWidget* window)
{
    if (own) {
        own(failure);
        return;
    }
    if (namedWindow && window == nullptr) {
        // Nobody is left to tell: another window's handling would act on
        // the wrong connection.
        return;
    }
    owner.TakeFailure(failure, window);
}

} // namespace detail

QString UnitText(const char* doing, const std::string& mac)
{
    return QString("%1 unit %2\u2026").arg(QString::fromUtf8(doing), QString::fromStdString(mac));
}

QString CancelledLine(const QString& what)
{
    return Stripped(what) + ": cancelled.";
}

QString WriteGoesOnLine(const QString& what)
{
    return Stripped(what) + ": cancel asked; the write goes on, its outcome will be logged.";
}

QString WriteOutcomeLine(const QString& what, const std::string& failure)
{
    if (failure.empty()) {
        return Stripped(what) + ": done.";
    }
    // The failure loses its own full stop first: "Timeout." ends as "failed: Timeout.", not with
    // two.
    return Stripped(what) + ": failed: " + Stripped(QString::fromStdString(failure)) + ".";
}

std::string FailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (CCorbaException* e) {
        // Only read here, not deleted: the pointer still belongs to whoever holds the failure.
        return e->GetText().empty() ? e->GetRepositoryId() : e->GetText();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

QString WriteUnderWayText(const std::string& unit)
{
    return QString("A write to unit %1 is still under way; try again once its outcome is logged.")
        .arg(QString::fromStdString(unit));
}

CFailure::~CFailure()
{
    if (!m_taken) {
        if (CCorbaException* e = TakeCorbaException()) {
            e->Delete();
        }
    }
}

CCorbaException* CFailure::TakeCorbaException()
{
    if (m_taken || !m_error) {
        return nullptr;
    }
    try {
        std::rethrow_exception(m_error);
    } catch (CCorbaException* e) {
        // Marks the hand-over, so that a second call returns null and the destructor leaves the
        // exception to the taker.
        m_taken = true;
        return e;
    } catch (...) {
        return nullptr;
    }
}

} // namespace fwwait
