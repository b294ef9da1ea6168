#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// A local socket's name as this process reaches it. A Unix socket address
// holds about 107 bytes; a name in a deeper folder is reached through a
// descriptor of its folder (/proc/self/fd/N/NAME), held open as long as
// this object lives, so both ends derive a working address from the same
// name. `ownFolder`: the folder must be a real folder (not a link) that only
// this user can enter.
class CSocketName {
public:
    CSocketName(const QString& name, bool ownFolder);
    ~CSocketName();
    CSocketName(const CSocketName&) = delete;
    CSocketName& operator=(const CSocketName&) = delete;

    // Empty when the name can be used; else why not.
    const QString& Error() const { return m_error; }
    // The path to bind or connect to.
    const QString& Path() const { return m_path; }

private:
    int m_folder = -1;
    QString m_path;
    QString m_error;
};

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
    // when a path's folder is open to other users, or when the socket
    // cannot be made: ErrorText() then says why.
    bool Listen(const QString& name);
    const QString& ErrorText() const { return m_error; }
    // What an automation client calls: the running client's window handle,
    // or 0 when none answered within `timeoutMs`.
    static long Activate(const QString& name, const QString& pattern, int timeoutMs = 5000);

    // Whether the other end of a connected local socket runs as this user.
    static bool PeerIsThisUser(qintptr descriptor);

private:
    void OnConnection();
    static bool Connect(const CSocketName& name, QLocalSocket& socket, int timeoutMs);

    std::function<void(QString*)> m_activate;
    std::function<long()> m_handle;
    QLocalServer* m_server;
    std::unique_ptr<CSocketName> m_name;  // while serving
    QString m_error;
};
