// The banner's HTML view: fetches one page when it is created and shows it; never reloads,
// follows no link or redirect, runs no script.
#pragma once

#include <QTextBrowser>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class AdvertisementView : public QTextBrowser {
    Q_OBJECT
public:
    // The page the program shows: "ads.html" in the program folder, so start-up makes no
    // network request and the banner works offline.
    static QUrl shippedPage();

    // Starts the one request for `address` at once (file: and http: both work).
    explicit AdvertisementView(const QUrl& address, QWidget* parent = nullptr);

    const QUrl& address() const { return address_; }

Q_SIGNALS:
    // The request has ended, shown or not.
    void finished();

private:
    void showPage(QNetworkReply* reply);

    QUrl address_;
    QNetworkAccessManager* network_;
};
