// A usage-event collector on the loopback interface for the app's tests: it answers every POST
// with 204 and keeps what it received.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

namespace velloray::apptest {

using namespace Qt::StringLiterals;

struct ReceivedRequest {
  QByteArray method;
  QByteArray path;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

// A collector on the loopback interface that answers every POST with 204.
class LocalCollector : public QObject {
 public:
  LocalCollector() {
    // One signal may find several connections waiting, so the loop takes them until the queue is
    // empty.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    // No port is given, so the system picks a free one, which url() reads back. Collectors in
    // parallel test programs therefore don't compete for a port.
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
  }

  [[nodiscard]] QUrl url() const {
    return QUrl(u"http://127.0.0.1:%1/api/send"_s.arg(m_server.serverPort()));
  }
  QList<ReceivedRequest> requests;

 private:
  // A request can arrive in several pieces. The bytes gather per socket, and each early return
  // keeps them for the next readyRead, so a request is recorded and answered once, when it is
  // whole.
  void onData(QTcpSocket* socket) {
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
      return;
    }
    ReceivedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) {
        request.headers[lines[i].left(colon).trimmed().toLower()] =
            lines[i].mid(colon + 1).trimmed();
      }
    }
    // Without the header the empty value converts to 0, and the request is taken to have no body.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With headerEnd 120 and length 30, the request is whole
    // at 154 bytes.
    if (buffer.size() < headerEnd + 4 + length) {
      return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    requests.append(request);
    socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  }

  QTcpServer m_server;
  QHash<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace velloray::apptest
