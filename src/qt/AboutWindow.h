// The modal about window: made afresh on each opening, destroyed when it closes.
#pragma once

#include <QDialog>

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    // "关于软件": shows a new about window over `owner` and returns once it has been closed.
    static void open(QWidget* owner);

    explicit AboutWindow(QWidget* owner);

private:
    // "关闭", or the title bar's close box.
    void onClose();
};
