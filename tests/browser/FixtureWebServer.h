// A web server for the browser tests on a free loopback port, served from the
// test thread's event loop (the tests pump it while they wait): the files of
// tests/browser/pages by name, and "/redirect?to=<address>", which answers
// 302 with that address as its Location.
#pragma once

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <QStringList>

class FixtureWebServer : public QTcpServer {
public:
    FixtureWebServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path); }
    // The paths asked for, in order.
    QStringList requested;

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QByteArray target = buffer.split(' ').value(1);
        m_buffers.remove(socket);
        const QUrl url(QString::fromLatin1(target));
        requested << url.path();
        QByteArray reply;
        if (url.path() == QLatin1String("/redirect")) {
            const QByteArray to = QUrlQuery(url).queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8();
            reply = "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
        } else {
            QFile page(QDir(QStringLiteral(QV_SOURCE_DIR "/tests/browser/pages")).filePath(url.path().mid(1)));
            if (!url.path().contains(QLatin1String("..")) && page.open(QIODevice::ReadOnly)) {
                const QByteArray body = page.readAll();
                reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body;
            } else {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
        }
        socket->write(reply);
    }

    QMap<QTcpSocket*, QByteArray> m_buffers;
};
