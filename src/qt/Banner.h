// The banner's advertisement view: draws the core's BannerPage, read once when the view is made;
// never reloads, follows no link, fetches nothing.
#pragma once

#include <QWidget>

#include "screens/BannerPage.h"

class AdvertisementView : public QWidget {
    Q_OBJECT
public:
    explicit AdvertisementView(BannerPage page, QWidget* parent = nullptr);

    const BannerPage& page() const { return page_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BannerPage page_;
};
