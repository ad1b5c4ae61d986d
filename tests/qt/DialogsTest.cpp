// The Qt dialog adapter, headless: each test arms its handler before the box opens, and the
// handler always closes the box; a watchdog closes anything left open. Qt's own texts are
// installed as the programs install them, so the standard buttons read as the user sees them.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "qt/Dialogs.h"
#include "qtlocale/QtTranslations.h"

namespace {

const Text kSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";

// Calls `act` on the first modal widget that appears; `act` must close it.
void whenModal(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start(10);
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        const QString loaded = qtlocale::installChineseTranslations();
        QVERIFY2(loaded.endsWith(QStringLiteral("/qtbase_zh_CN.qm")),
                 "Qt's Chinese texts are missing (package qt6-translations-l10n)");
    }

    void init() {
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        watchdog_.start(30000);
    }
    void cleanup() { watchdog_.stop(); }

    void messageHasOkOnlyAndNoTitle() {
        QString title = "unset", text, okText;
        int buttons = 0;
        bool isMessageBox = false;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            isMessageBox = box != nullptr;
            title = modal->windowTitle();
            if (box) {
                text = box->text();
                buttons = static_cast<int>(box->standardButtons());
                okText = box->button(QMessageBox::Ok)->text();
                box->button(QMessageBox::Ok)->click();
            } else {
                modal->close();
            }
        });
        QtDialogs dialogs;
        dialogs.message(kSelectHost);
        QVERIFY(isMessageBox);
        QCOMPARE(title, QString());
        QCOMPARE(text, QString::fromUtf8("请选择远程主机"));
        QCOMPARE(buttons, static_cast<int>(QMessageBox::Ok));
        QCOMPARE(okText, QString::fromUtf8("确定"));
    }

    void input_data() {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("accept");
        QTest::newRow("plain, confirmed") << false << true;
        QTest::newRow("masked, confirmed") << true << true;
        QTest::newRow("cancelled") << false << false;
    }
    void input() {
        QFETCH(bool, masked);
        QFETCH(bool, accept);
        QString prompt, title, initial;
        QStringList buttonTexts;
        int echo = -1;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            prompt = dialog->labelText();
            title = dialog->windowTitle();
            initial = dialog->textValue();
            echo = dialog->textEchoMode();
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel})
                    buttonTexts << (buttons->button(which) ? buttons->button(which)->text() : QString());
            dialog->setTextValue(QString::fromUtf8("密码€"));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        QtDialogs dialogs;
        auto answer = dialogs.input("\xc3\xdc\xc2\xeb", "T", "old", masked);  // 密码
        QCOMPARE(prompt, QString::fromUtf8("密码"));
        QCOMPARE(title, QString("T"));
        QCOMPARE(initial, QString("old"));
        QCOMPARE(echo, masked ? int(QLineEdit::Password) : int(QLineEdit::Normal));
        QCOMPARE(buttonTexts, QStringList({QString::fromUtf8("确定"), QString::fromUtf8("取消")}));
        QCOMPARE(answer.confirmed, accept);
        QCOMPARE(answer.text, accept ? Text("\xc3\xdc\xc2\xeb\x80") : Text());
    }

private:
    QTimer watchdog_;
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
