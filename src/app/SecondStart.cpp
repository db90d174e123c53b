#include "SecondStart.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>
#include <unistd.h>

namespace inkora {

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise");
const QByteArray kOpen = QByteArrayLiteral("open ");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
constexpr int kWaitMs = 1000;

} // namespace

CSecondStart::CSecondStart(const std::string& programFolder, QObject* parent) : QObject(parent) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(programFolder), QCryptographicHash::Sha1);
    m_serverName =
        QStringLiteral("inkora-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.toHex().left(16)));
}

bool CSecondStart::HandOver(const std::string& file) const {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    const QByteArray request =
        file.empty() ? kRaise : kOpen + QUrl::toPercentEncoding(QString::fromStdString(file));
    socket.write(request + '\n');
    socket.waitForBytesWritten(kWaitMs);
    // The window answers once it has the request; a window that is busy still has it.
    socket.waitForReadyRead(kWaitMs);
    return true;
}

void CSecondStart::Listen() {
    m_server = new QLocalServer(this);
    QLocalServer::removeServer(m_serverName); // a name left behind by a window that crashed
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(m_serverName);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            Serve(socket);
    });
}

void CSecondStart::Serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine())
            return; // the rest of the line is still on its way
        const QByteArray line = socket->readLine().trimmed();
        if (line != kRaise && !line.startsWith(kOpen))
            return;
        socket->write(kAnswer);
        socket->flush();
        // Carried out once this handler has returned: opening the file may show a modal box, whose event
        // loop deletes the socket when the second start hangs up.
        QMetaObject::invokeMethod(
            this,
            [this, line] {
                emit RaiseRequested();
                if (line.startsWith(kOpen))
                    emit OpenRequested(QUrl::fromPercentEncoding(line.mid(kOpen.size())));
            },
            Qt::QueuedConnection);
    });
}

} // namespace inkora
