#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "client/session/CorbaException.h"
#include "client/shell/BackgroundCall.h"

// A read an input handler starts and does not wait for: `work` runs on a
// worker thread of its own and the call returns at once. What `work`
// returned, or what it threw, comes back on the GUI thread as a queued call
// `done(result, failure)` (`result` is empty when `work` threw), and only
// while `context` is there; a context gone by then drops it. Whoever keeps
// the result decides whether it is still wanted (its own ticket).
// `work` captures by value what it uses, bar objects that outlive a
// document: the worker is one of those a closing document waits for.
template <class F, class Done>
void StartOffGuiThread(QObject* context, F&& work, Done&& done)
{
    using R = decltype(work());
    fwwait::RunDetached([target = QPointer<QObject>(context), work = std::forward<F>(work),
                         done = std::forward<Done>(done)]() mutable {
        auto result = std::make_shared<fwwait::detail::Slot<R>>();
        std::exception_ptr failure;
        try {
            fwwait::detail::RunInto<R>(*result, work);
        } catch (...) {
            failure = std::current_exception();
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [target, result, failure, done = std::move(done)]() mutable {
                if (target) {
                    done(std::move(*result), failure);
                }
            },
            Qt::QueuedConnection);
    });
}

// The text of what `work` threw, for `done`. A CCorbaException* is handed
// over in `lost`: the caller frees it or passes it on.
inline std::string ReadFailureText(const std::exception_ptr& failure, CCorbaException*& lost)
{
    try {
        std::rethrow_exception(failure);
    } catch (CCorbaException* e) {
        lost = e;
        return e->GetText();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}
