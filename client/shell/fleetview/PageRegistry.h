#pragma once

class CRightViewContainer;

// The configuration pages plug into the connection windows through this
// alone: the program hands over, once at start, what registers the pages'
// views with a window's right-hand container and their group items with the
// unit items.
using PageRegistration = void (*)(CRightViewContainer& container);
void SetPageRegistration(PageRegistration registration);

// Registers the pages with a new window's container; a window without
// pages (none handed over) shows the tree and the unit views only.
void RegisterPages(CRightViewContainer& container);
