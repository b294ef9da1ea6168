#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

// The client's automation entry: one running client per user configuration
// serves a local socket (owner-only, in a folder only the user can enter,
// and both ends check that the other runs as the same user); another program, or a second start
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

    // The socket path of this user configuration: in $XDG_RUNTIME_DIR when
    // that is the user's private folder, else in a private folder "run"
    // below the user's configuration folder.
    static QString DefaultName();
    // Starts serving; false when another client already serves the name,
    // or when a path's folder is open to other users.
    bool Listen(const QString& name);
    // What an automation client calls: the running client's window handle,
    // or 0 when none answered within `timeoutMs`.
    static long Activate(const QString& name, const QString& pattern, int timeoutMs = 5000);

    // Whether the other end of a connected local socket runs as this user.
    static bool PeerIsThisUser(qintptr descriptor);

private:
    void OnConnection();

    std::function<void(QString*)> m_activate;
    std::function<long()> m_handle;
    QLocalServer* m_server;
};
