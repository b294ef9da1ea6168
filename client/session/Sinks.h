#pragma once

#include <string>

// What the fleet model tells the desktop shell. Every call may come from any
// thread (the polling thread included) and while a collection lock is held:
// an implementation queues the news and returns at once; it never waits for
// a person and never calls back into the model.

// A unit's record changed: code 2 when its online state changed (or it was
// marked offline), 3 when something else changed; code 5 when the server no
// longer lists the unit (deleted by another client), which the collection
// has removed.
class IUnitUpdateSink {
public:
    enum { kOnlineChanged = 2, kRecordChanged = 3, kRemoved = 5 };
    virtual ~IUnitUpdateSink() = default;
    virtual void OnUnitUpdated(int unitNumber, int code) = 0;
};

// Progress of a multi-unit apply.
class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    virtual void OnProgressStart(int steps) = 0;
    virtual void OnProgressStep() = 0;
    virtual void OnProgressEnd() = 0;
};

// A failure the operator should read (where a desktop client would show an
// error box).
class IErrorReporter {
public:
    virtual ~IErrorReporter() = default;
    virtual void ReportError(const std::string& text) = 0;
};
