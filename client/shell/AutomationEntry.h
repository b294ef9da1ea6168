#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// The client's automation entry: one running client per user configuration
// serves a local socket (owner-only); another program, or a second start
// with --activate PATTERN, asks it to come to the front and select the unit
// whose MAC address matches the pattern.
class CComApplicationEntryPoint : public QObject {
    Q_OBJECT
public:
    // The activation is handed to `activate` (owns the pattern, which is
    // null for an empty text) on the GUI thread; `handle` gives the answer.
    CComApplicationEntryPoint(std::function<void(QString*)> activate, std::function<long()> handle,
                              QObject* parent = nullptr);
    ~CComApplicationEntryPoint() override;

    // The socket name of this user configuration.
    static QString DefaultName();
    // Starts serving; false when another client already serves the name.
    bool Listen(const QString& name);
    // What an automation client calls: the running client's window handle,
    // or 0 when none answered within `timeoutMs`.
    static long Activate(const QString& name, const QString& pattern, int timeoutMs = 5000);

private:
    void OnConnection();

    std::function<void(QString*)> m_activate;
    std::function<long()> m_handle;
    QLocalServer* m_server;
};
