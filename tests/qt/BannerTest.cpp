// The banner's HTML view against a loopback HTTP server that the test runs: one request, the
// page shown in its declared encoding, failures and redirects leave the view empty.
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "StagedTest.h"
#include "qt/Banner.h"

namespace {

// Answers every request with one fixed response and remembers the request lines.
class OneAnswerServer : public QObject {
public:
    explicit OneAnswerServer(QByteArray response) : response_(std::move(response)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received_[socket] += socket->readAll();
                    if (!received_[socket].contains("\r\n\r\n")) return;
                    requests.append(received_[socket].left(received_[socket].indexOf("\r\n")));
                    socket->write(response_);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const char* path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path)));
    }
    QList<QByteArray> requests;

private:
    QTcpServer server_;
    QByteArray response_;
    QHash<QTcpSocket*, QByteArray> received_;
};

QByteArray gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

}  // namespace

class BannerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsAnHttpPageInItsEncoding_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("body");
        const QString page = QStringLiteral(u"<html><body><p>横幅广告 banner</p></body></html>");
        QTest::newRow("charset in the header")
            << QByteArray("Content-Type: text/html; charset=gb2312\r\n") << gbk(page);
        QTest::newRow("charset in the page")
            << QByteArray("Content-Type: text/html\r\n")
            << gbk(QStringLiteral(u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">"
                                  u"</head><body><p>横幅广告 banner</p></body></html>"));
        QTest::newRow("no charset: UTF-8") << QByteArray() << page.toUtf8();
    }

    void showsAnHttpPageInItsEncoding() {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, body);
        OneAnswerServer server("HTTP/1.0 200 OK\r\n" + header + "Content-Length: " + QByteArray::number(body.size()) +
                               "\r\n\r\n" + body);
        AdvertisementView view(server.url("/ads.asp"));
        QSignalSpy finished(&view, &AdvertisementView::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(view.toPlainText().trimmed(), QStringLiteral(u"横幅广告 banner"));
        QCOMPARE(server.requests, QList<QByteArray>{"GET /ads.asp HTTP/1.1"});
        QCOMPARE(view.address(), server.url("/ads.asp"));
    }

    void failuresAndRedirectsLeaveTheViewEmpty() {
        OneAnswerServer elsewhere("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>elsewhere</p>");
        const QByteArray moved = "HTTP/1.0 302 Found\r\nLocation: " + elsewhere.url("/").toEncoded() +
                                 "\r\nContent-Type: text/html\r\n\r\n<p>moved</p>";
        OneAnswerServer redirecting(moved);
        OneAnswerServer missing("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>missing</p>");

        for (const QUrl& address : {redirecting.url("/ads.asp"), missing.url("/ads.asp")}) {
            AdvertisementView view(address);
            QSignalSpy finished(&view, &AdvertisementView::finished);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
            QVERIFY2(view.toPlainText().trimmed().isEmpty(), qPrintable(view.toPlainText()));
        }
        QCOMPARE(redirecting.requests.size(), 1);
        QVERIFY(elsewhere.requests.isEmpty());  // the redirect was not followed
    }

    void readsAFileAddress() {
        const QString page = staged::programFolder() + QStringLiteral("/page.html");
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(u"<meta charset=\"utf-8\"><p>本地页面</p>").toUtf8());
        file.close();
        AdvertisementView view(QUrl::fromLocalFile(page));
        QSignalSpy finished(&view, &AdvertisementView::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(view.toPlainText().trimmed(), QStringLiteral(u"本地页面"));
    }
};

CORVALT_STAGED_TEST_MAIN(BannerTest)
#include "BannerTest.moc"
