#pragma once

class CSnmpHelper;
class QMenu;
class QWidget;

namespace fwwait {
class CFailure;
class CWorkOwner;
}

// What the browser's tree and data views ask of the browser window around
// them; the window includes the views, so they see it only through this.
class IMibBrowser {
public:
    virtual ~IMibBrowser() = default;

    // The browser window itself: a parent for boxes, a context for calls
    // that are dropped when it goes.
    virtual QWidget* BrowserWidget() = 0;
    virtual CSnmpHelper& GetSnmpHelper() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsAutomaticGet() const = 0;
    virtual bool IsLastResultEnabled() const = 0;
    virtual bool IsLastResultSupported() const = 0;
    virtual void SetConnectionState(bool getAllowed, bool setAllowed) = 0;
    virtual QMenu* CreateContextMenu(QWidget* parent) = 0;
    // What a request's work threw.
    virtual void OnFailure(fwwait::CFailure& failure) = 0;
    // The owner of the browser's background work (its host's).
    virtual fwwait::CWorkOwner& Work() = 0;
    // A cell edit ended with Enter.
    virtual void OnSetFromEditor() = 0;
};
