#pragma once

#include <QObject>
#include <QString>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace inkora {

// One window per program folder: the running window listens on a local socket named after the user and
// the folder; a second start hands its request over that socket and ends. A request is one line: "raise",
// or "open " and the percent-encoded UTF-8 path of a file to open (absolute, so the second start's
// current folder does not matter). The running window answers "ok" once it has taken the request.
// UI thread only.
class CSecondStart : public QObject {
    Q_OBJECT
public:
    explicit CSecondStart(const std::string& programFolder, QObject* parent = nullptr);

    // The second start's side: hands file (empty: only come forward) to the running window. False when
    // no window of this program folder answers.
    bool HandOver(const std::string& file) const;
    // The running window's side: listens from now on.
    void Listen();

    const QString& ServerName() const { return m_serverName; }

signals:
    // A second start asked the window to come forward.
    void RaiseRequested();
    // A second start asked the window to open this file, after coming forward.
    void OpenRequested(const QString& path);

private:
    void Serve(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

} // namespace inkora
