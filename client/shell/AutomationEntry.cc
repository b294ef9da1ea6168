#include "client/shell/AutomationEntry.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>

#include "platform/paths/Paths.h"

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
    return "fleetwarden-client-" + QCryptographicHash::hash(dir, QCryptographicHash::Sha1).toHex().left(16);
}

bool CComApplicationEntryPoint::Listen(const QString& name)
{
    // A client that answers owns the name; a socket left by one that ended
    // abnormally answers nobody and is replaced.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) return false;
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void CComApplicationEntryPoint::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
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
    QString line = pattern;
    line.remove('\n');
    socket.write(line.toUtf8() + "\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return 0;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return 0;
    }
    return static_cast<long>(socket.readLine().trimmed().toLongLong());
}
