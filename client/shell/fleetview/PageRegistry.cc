/*
 * Keeps one function pointer for the whole program, which RegisterPages calls with the container
 * unless it is null.
 */
#include "client/shell/fleetview/PageRegistry.h"

namespace {

PageRegistration g_registration = nullptr;

} // namespace

void SetPageRegistration(PageRegistration registration)
{
    g_registration = registration;
}

void RegisterPages(CRightViewContainer& container)
{
    if (g_registration != nullptr) {
        g_registration(container);
    }
}
