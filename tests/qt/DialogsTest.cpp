// The Qt dialog adapter, headless: each test arms its handler before the box opens, and the
// handler always closes the box; a watchdog closes anything left open. Qt's own texts are
// installed as the programs install them, so the standard buttons read as the user sees them.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "qt/Dialogs.h"
#include "qt/QtText.h"
#include "qtlocale/QtTranslations.h"
#include "screens/Boxes.h"

namespace {

const Text kSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";
const QString kProgramName = QString::fromUtf8("Corvalt终端服务管理器");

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

    void messageHasOkOnlyAndTheProgramsName() {
        QString title, text, okText;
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
        QCOMPARE(title, kProgramName);
        QCOMPARE(text, QString::fromUtf8("请选择远程主机"));
        QCOMPARE(buttons, static_cast<int>(QMessageBox::Ok));
        QCOMPARE(okText, QString::fromUtf8("确定"));
    }

    // The input box as Boxes says: its title, the prompt, the edit and the buttons where the layout
    // puts them for a prompt of one line and of three.
    void input_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("accept");
        const QString password = QString::fromUtf8("密码"), summary = QString::fromUtf8("请输入摘要");
        const QString lines = QString::fromUtf8("主机地址：localhost\r\n登录帐号：张三\r\n第三行");
        QTest::newRow("plain, confirmed") << password << summary << false << true;
        QTest::newRow("masked, no title of its own, confirmed") << password << QString() << true << true;
        QTest::newRow("three lines, cancelled") << lines << summary << false << false;
    }
    void input() {
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        QFETCH(bool, masked);
        QFETCH(bool, accept);
        QString shownPrompt, shownTitle, initial, selected;
        QStringList buttonTexts;
        int echo = -1;
        bool focused = false;
        QSize size;
        QList<QRect> placed;
        int promptHeight = 0;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QDialog*>(modal);
            auto* label = modal->findChild<QLabel*>(QStringLiteral("prompt"));
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("inputEdit"));
            auto* ok = modal->findChild<QPushButton*>(QStringLiteral("okButton"));
            auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("cancelButton"));
            if (!box || modal->objectName() != QStringLiteral("inputBox") || !label || !edit || !ok || !cancel) {
                modal->close();
                return;
            }
            shownPrompt = label->text();
            shownTitle = modal->windowTitle();
            initial = edit->text();
            selected = edit->selectedText();
            echo = edit->echoMode();
            focused = edit->hasFocus();
            buttonTexts << ok->text() << cancel->text();
            size = modal->size();
            placed = {label->geometry(), edit->geometry(), ok->geometry(), cancel->geometry()};
            promptHeight = label->heightForWidth(Boxes::kPromptWidth);
            edit->setText(QString::fromUtf8("密码€"));
            if (accept)
                ok->click();
            else
                QTest::keyClick(edit, Qt::Key_Escape);
        });
        QtDialogs dialogs;
        auto answer = dialogs.input(fromQString(prompt), fromQString(title), "old", masked);
        QCOMPARE(shownPrompt, prompt);
        QCOMPARE(shownTitle, title.isEmpty() ? kProgramName : title);
        QCOMPARE(initial, QString("old"));
        QCOMPARE(selected, QString("old"));
        QVERIFY(focused);
        QCOMPARE(echo, masked ? int(QLineEdit::Password) : int(QLineEdit::Normal));
        QCOMPARE(buttonTexts, QStringList({QString::fromUtf8("确定"), QString::fromUtf8("取消")}));

        const Boxes::InputLayout layout = Boxes::inputLayout(promptHeight);
        QCOMPARE(size, QSize(layout.clientWidth, layout.clientHeight));
        QCOMPARE(placed, (QList<QRect>{toQRect(layout.prompt), toQRect(layout.edit), toQRect(layout.ok.bounds),
                                       toQRect(layout.cancel.bounds)}));
        if (prompt.contains(QLatin1Char('\n'))) QVERIFY(layout.clientHeight > Boxes::inputLayout(0).clientHeight);

        QCOMPARE(answer.confirmed, accept);
        QCOMPARE(answer.text, accept ? Text("\xc3\xdc\xc2\xeb\x80") : Text());
    }

    // Enter in the edit is "确定".
    void enterConfirms() {
        whenModal([](QWidget* modal) {
            auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("inputEdit"));
            if (!edit) {
                modal->close();
                return;
            }
            edit->setText(QStringLiteral("typed"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QtDialogs dialogs;
        auto answer = dialogs.input("\xc3\xdc\xc2\xeb", "", "", false);
        QVERIFY(answer.confirmed);
        QCOMPARE(answer.text, Text("typed"));
    }

private:
    QTimer watchdog_;
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
