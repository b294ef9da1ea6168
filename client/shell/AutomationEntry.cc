#include "client/shell/AutomationEntry.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <string>

#include "platform/paths/Paths.h"

namespace {

// Where the socket lives: the login's runtime folder, else a folder of our
// own below the configuration folder. Never a shared folder, where another
// user could bind the name first.
std::string SocketFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && fw::paths::IsPrivateFolder(runtime)) {
        return runtime;
    }
    const std::string folder = fw::paths::UserConfigDir() + "/run";
    fw::paths::MakePrivateDir(folder);
    return folder;
}

} // namespace

CSocketName::CSocketName(const QString& name, bool ownFolder)
{
    m_path = name;
    const int slash = name.lastIndexOf('/');
    if (!name.startsWith('/') || slash < 0) return;  // Qt's own folder for plain names
    const QByteArray folder = QFile::encodeName(slash == 0 ? QString("/") : name.left(slash));
    // The folder is held open while the name is in use: its path is checked
    // once, and a deep one is reached through the descriptor.
    std::string error;
    m_folder = fw::paths::OpenFolderForNames(folder.toStdString(), ownFolder, error);
    if (m_folder < 0) {
        m_error = QString::fromLocal8Bit(error.c_str());
        return;
    }
    // A Unix socket address holds sizeof sun_path bytes with the final NUL,
    // and Qt keeps room for an abstract name's leading NUL too.
    if (static_cast<size_t>(QFile::encodeName(name).size()) + 2 > sizeof(sockaddr_un::sun_path)) {
        const std::string inFolder = QFile::encodeName(name.mid(slash + 1)).toStdString();
        m_path = QFile::decodeName(QByteArray::fromStdString(fw::paths::NameThroughFolder(m_folder, inFolder)));
    }
}

CSocketName::~CSocketName()
{
    if (m_folder >= 0) close(m_folder);
}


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

CComApplicationEntryPoint::~CComApplicationEntryPoint()
{
    // Closing removes the socket by its path, which may go through the
    // folder's descriptor: the server goes first.
    m_server->close();
}

QString CComApplicationEntryPoint::DefaultName()
{
    const QByteArray dir = QByteArray::fromStdString(fw::paths::UserConfigDir());
    return QString::fromStdString(SocketFolder()) + "/fleetwarden-client-" +
           QCryptographicHash::hash(dir, QCryptographicHash::Sha1).toHex().left(16);
}

bool CComApplicationEntryPoint::Listen(const QString& name)
{
    m_server->close();
    m_name.reset();
    m_error.clear();
    // A client that answers owns the name; a socket left by one that ended
    // abnormally answers nobody and is replaced.
    QLocalSocket probe;
    if (Connect(CSocketName(name, false), probe, 500)) {
        m_error = "another client of this user already serves it";
        return false;
    }
    auto socket = std::make_unique<CSocketName>(name, true);
    if (!socket->Error().isEmpty()) {
        m_error = socket->Error();
        return false;
    }
    QLocalServer::removeServer(socket->Path());
    if (!m_server->listen(socket->Path())) {
        m_error = m_server->errorString();
        return false;
    }
    m_name = std::move(socket);
    return true;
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

bool CComApplicationEntryPoint::Connect(const CSocketName& name, QLocalSocket& socket, int timeoutMs)
{
    if (!name.Error().isEmpty()) return false;
    socket.connectToServer(name.Path());
    return socket.waitForConnected(timeoutMs);
}

long CComApplicationEntryPoint::Activate(const QString& name, const QString& pattern, int timeoutMs)
{
    QLocalSocket socket;
    if (!Connect(CSocketName(name, false), socket, timeoutMs)) return 0;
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
