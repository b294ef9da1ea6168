#include "client/async/BackgroundCall.h"

#include <stdexcept>

#include "client/session/CorbaException.h"
#include "client/async/BackgroundCallDetail.h"

// What the waits say, and where what their work threw goes: the lines, a
// failure's text and the failure handlers.

namespace fwwait {
namespace {

// Used on the GUI thread only.
std::function<void(CFailure&, QWidget*)> g_failureHandler;

QString Stripped(const QString& what)
{
    QString text = what.trimmed();
    while (text.endsWith(QChar(0x2026)) || text.endsWith('.')) {
        text.chop(1);
    }
    return text;
}

} // namespace

namespace detail {

void Queue(std::function<void()> step)
{
    CWorkOwner::Current()->Queue(std::move(step));
}

void HandleFailure(CFailure& failure, const FailureHandler& own, QObject* context)
{
    if (own) {
        own(failure);
        return;
    }
    if (g_failureHandler) {
        auto* widget = qobject_cast<QWidget*>(context);
        g_failureHandler(failure, widget != nullptr ? widget->window() : nullptr);
    }
}

} // namespace detail

void Report(QObject* context, const QString& line, ELine kind)
{
    CWorkOwner::Current()->Say(context, line, kind);
}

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
    return Stripped(what) + ": failed: " + Stripped(QString::fromStdString(failure)) + ".";
}

std::string FailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (CCorbaException* e) {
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
        m_taken = true;
        return e;
    } catch (...) {
        return nullptr;
    }
}

void SetFailureHandler(std::function<void(CFailure&, QWidget* window)> handler)
{
    g_failureHandler = std::move(handler);
}

void HandToApplication(CFailure& failure, QWidget* window)
{
    if (g_failureHandler) {
        g_failureHandler(failure, window);
    }
}

} // namespace fwwait
