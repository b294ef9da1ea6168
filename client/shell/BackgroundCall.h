#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// Runs `work` on a thread of its own while this (GUI) thread keeps handling
// events, so a wait on the network never freezes the windows. Returns what
// `work` returned or throws what it threw (a CCorbaException* included).
template <class F>
auto RunOffGuiThread(F&& work) -> decltype(work())
{
    using R = decltype(work());
    std::exception_ptr failure;
    QEventLoop loop;
    if constexpr (std::is_void_v<R>) {
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<R> result;
        std::thread worker([&] {
            try {
                result.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}
