#pragma once

#include <omnithread.h>

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// Runs `body` on a thread of its own while this (GUI) thread keeps painting;
// input waits meanwhile. Rethrows what `body` threw.
inline void RunBlockingOffGuiThread(const std::function<void()>& body)
{
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        // Known to the ORB for its whole run, instead of as a passing
        // stranger on every remote call.
        omni_thread::ensure_self known;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

// A wait on the network that must not freeze the windows: returns what
// `work` returned or throws what it threw (a CCorbaException* included).
template <class F>
auto RunOffGuiThread(F&& work) -> decltype(work())
{
    using R = decltype(work());
    if constexpr (std::is_void_v<R>) {
        RunBlockingOffGuiThread([&] { work(); });
    } else {
        std::optional<R> result;
        RunBlockingOffGuiThread([&] { result.emplace(work()); });
        return std::move(*result);
    }
}
