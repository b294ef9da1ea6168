#include "client/shell/AutomationEntry.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <string>

#include "platform/paths/Paths.h"

namespace {

// A folder only this user can enter: ours, a directory, no access for
// group or others.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// Where the socket lives: the login's runtime folder, else a folder of our
// own below the configuration folder. Never a shared folder, where another
// user could bind the name first.
std::string SocketFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        return runtime;
    }
    const std::string folder = fw::paths::UserConfigDir() + "/run";
    fw::paths::MakeDirs(folder);
    struct stat st {};
    if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
        chmod(folder.c_str(), 0700);
    }
    return folder;
}

} // namespace

bool CComApplicationEntryPoint::PeerIsThisUser(qintptr descriptor)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (descriptor < 0 || getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer) {
        return false;
    }
    return peer.uid == getuid();
}

CComApplicationEntryPoint::CComApplicationEntryPoint(std::function<void(QString*)> activate,
                                                     std::function<long()> handle, QObject* parent)
    : QObject(parent), m_activate(std::move(activate)), m_handle(std::move(handle)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CComApplicationEntryPoint::OnConnection);
}

CComApplicationEntryPoint::~CComApplicationEntryPoint() = default;

QString CComApplicationEntryPoint::DefaultName()
{
    const QByteArray dir = QByteArray::fromStdString(fw::paths::UserConfigDir());
    return QString::fromStdString(SocketFolder()) + "/fleetwarden-client-" +
           QCryptographicHash::hash(dir, QCryptographicHash::Sha1).toHex().left(16);
}

bool CComApplicationEntryPoint::Listen(const QString& name)
{
    // A client that answers owns the name; a socket left by one that ended
    // abnormally answers nobody and is replaced.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) return false;
    const QString folder = name.left(name.lastIndexOf('/'));
    if (name.startsWith('/') && !IsPrivateFolder(folder.toStdString())) return false;
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void CComApplicationEntryPoint::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QString text = QString::fromUtf8(socket->readLine()).trimmed();
            // An empty text activates without selecting anything.
            QString* pattern = text.isEmpty() ? nullptr : new QString(text);
            const long handle = m_handle ? m_handle() : 0;
            socket->write(QByteArray::number(static_cast<qlonglong>(handle)) + "\n");
            socket->flush();
            QMetaObject::invokeMethod(
                this, [this, pattern] { m_activate ? m_activate(pattern) : delete pattern; }, Qt::QueuedConnection);
        });
    }
}

long CComApplicationEntryPoint::Activate(const QString& name, const QString& pattern, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return 0;
    // Whoever answers gets the pattern and decides whether we start: it
    // must be this user's client.
    if (!PeerIsThisUser(socket.socketDescriptor())) return 0;
    QString line = pattern;
    line.remove('\n');
    socket.write(line.toUtf8() + "\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return 0;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return 0;
    }
    return static_cast<long>(socket.readLine().trimmed().toLongLong());
}
