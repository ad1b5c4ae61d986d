#include "qt/Banner.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextDocument>

#include "qt/QtText.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"

namespace {

constexpr char kShippedPage[] = "\\ads.html";
// A banner page is a few kilobytes; anything far larger is not one and is not held in memory.
constexpr qint64 kLargestPage = 1 << 20;

QString decodePage(const QByteArray& body, const QByteArray& contentType) {
    // The header's charset wins over the page's own meta tag.
    QByteArray charset;
    const int at = contentType.toLower().indexOf("charset=");
    if (at >= 0) charset = contentType.mid(at + 8).trimmed().toLower();
    if (charset.isEmpty()) {
        const QStringDecoder byPage = QStringDecoder::decoderForHtml(body);
        if (byPage.isValid()) charset = QByteArray(byPage.name()).toLower();
    }
    // The GB family goes through the program's own CP936 converter: Qt's plain "gb2312" decoder
    // passes bad bytes through as control characters.
    if (charset == "gb2312" || charset == "gbk" || charset == "cp936" || charset == "x-gbk")
        return toQString(Text(body.constData(), static_cast<std::size_t>(body.size())));
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

}  // namespace

QUrl AdvertisementView::shippedPage() {
    const Path page = platform::programFolder().value_or(Path()) + kShippedPage;
    return QUrl::fromLocalFile(QString::fromStdString(platform::nativePath(page)));
}

AdvertisementView::AdvertisementView(const QUrl& address, QWidget* parent)
    : QTextBrowser(parent), address_(address), network_(new QNetworkAccessManager(this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);  // a click on a link must not change the page
    document()->setDocumentMargin(0);

    // Straight to the address: no proxy from the environment, no redirect to somewhere else.
    network_->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(address_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kLargestPage) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { showPage(reply); });
}

void AdvertisementView::showPage(QNetworkReply* reply) {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A failed load leaves the view as it is; the program does not react to the page.
    if (reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300)))
        setHtml(decodePage(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
    Q_EMIT finished();
}
