#pragma once

#include <utility>

#include "client/shell/BackgroundCall.h"

// Stands in for the wait on a write until the shared wait code provides
// it: same signature and result as RunOffGuiThread.
template <class F>
auto RunWriteOffGuiThread(const QString& what, F&& work) -> decltype(work())
{
    return RunOffGuiThread(what, std::forward<F>(work));
}
