// The main, settings and about windows at the scale factor the run was started with
// (QT_SCALE_FACTOR, e.g. 2 or 1.5), each function in its own program folder and HOME: the window
// takes its logical size times the factor in device pixels, no caption is cut off or overlaps at
// the fonts the scale draws with, and the banner and the window icon are drawn at device
// resolution rather than enlarged. The image of each window is left in the build's "screenshots"
// folder (hidpi-2x-main-offscreen.png and so on) for a person to look at.
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QtMath>

#include "LayoutChecks.h"
#include "ScriptedDialogs.h"
#include "StagedTest.h"
#include "qt/AboutWindow.h"
#include "qt/Banner.h"
#include "qt/Artwork.h"
#include "qt/MainWindow.h"
#include "qt/SettingsWindow.h"
#include "base/AppPaths.h"
#include "platform/ProgramFolder.h"

namespace {

qreal expectedFactor() {
    bool ok = false;
    const qreal factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? factor : 1.0;
}

QString factorName() { return QString::number(expectedFactor()) + QLatin1Char('x'); }

QSize scaled(QSize logical) {
    return QSize(qRound(logical.width() * expectedFactor()), qRound(logical.height() * expectedFactor()));
}

// What the window shows, in device pixels: its backing store's image (where the platform keeps
// the painted window), saved as hidpi-<factor>-<name>-offscreen.png.
QImage screenshot(QWidget& window, const QString& name) {
    window.repaint();  // whatever changed since the last paint is in the image too
    auto* painted = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
    QImage image = painted != nullptr ? painted->copy() : window.grab().toImage();
    image.setDevicePixelRatio(1);
    const QString folder = QStringLiteral(CORVALT_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/hidpi-") + factorName() + QLatin1Char('-') + name +
               QStringLiteral("-offscreen.png"));
    return image;
}

// Whether `part` shows in `image` pixel for pixel with its top left corner at `at`, give or take
// one device pixel (a logical position at 1.5 may fall between two).
bool showsUnscaled(const QImage& image, const QImage& part, QPoint at) {
    const QImage wanted = part.convertToFormat(QImage::Format_RGB32);
    for (int dy : {0, -1, 1})
        for (int dx : {0, -1, 1}) {
            QImage shown = image.copy(QRect(at + QPoint(dx, dy), wanted.size())).convertToFormat(QImage::Format_RGB32);
            shown.setDevicePixelRatio(wanted.devicePixelRatio());
            if (shown == wanted) return true;
        }
    return false;
}

// The shown window: its size in logical and device pixels, and its controls as the user sees
// them at this scale.
void checkWindow(QWidget& window, QSize logical, const QImage& shown, const QStringList& clippedOnPurpose = {}) {
    QCOMPARE(window.devicePixelRatioF(), expectedFactor());
    QCOMPARE(window.size(), logical);
    QCOMPARE(shown.size(), scaled(logical));
    const QStringList faults = layout::faults(&window, clippedOnPurpose);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

}  // namespace

class HiDpiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        staged::armWatchdog();
        QVERIFY2(qEnvironmentVariableIsSet("QT_SCALE_FACTOR"), "run with QT_SCALE_FACTOR set, as CTest does");
        QCOMPARE(qApp->devicePixelRatio(), expectedFactor());
    }

    void mainWindow() {
        QVERIFY(QFile::copy(QStringLiteral(CORVALT_PROGRAM_DIR "/ads.html"),
                            staged::programFolder() + QStringLiteral("/ads.html")));
        ScriptedDialogs dialogs;
        MainWindow window(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.findChild<AdvertisementView*>()->page().lines.empty());
        const QImage shown = screenshot(window, QStringLiteral("main"));
        checkWindow(window, QSize(462, 348), shown, {QStringLiteral("advertisementView")});
        if (QTest::currentTestFailed()) return;
        // Larger and back: at this scale too the list takes the room, nothing is cut or overlaps.
        window.resize(900, 700);
        layout::checkMainWindowAt(window, QSize(900, 700), QSize(462, 348));
        screenshot(window, QStringLiteral("main-larger"));
        window.resize(462, 348);
        layout::checkMainWindowAt(window, QSize(462, 348), QSize(462, 348));
        if (QTest::currentTestFailed()) return;

        // The banner's picture holds a device pixel for each one shown, and its emblem's end (the
        // part the advertisement frame leaves bare) shows on screen pixel for pixel.
        auto* banner = window.findChild<QLabel*>(QStringLiteral("banner"));
        const QPixmap picture = banner->pixmap();
        QCOMPARE(picture.devicePixelRatio(), expectedFactor());
        QCOMPARE(picture.size(), scaled(QSize(405, 67)));
        const QRect drawn = QStyle::alignedRect(Qt::LeftToRight, banner->alignment(), QSize(405, 67), banner->rect())
                                .translated(banner->mapTo(&window, QPoint(0, 0)));
        const QImage emblemEnd = picture.toImage().copy(QRect(QPoint(0, 0), scaled(QSize(88, 67))));
        QVERIFY(showsUnscaled(shown, emblemEnd,
                              QPoint(qRound(drawn.x() * expectedFactor()), qRound(drawn.y() * expectedFactor()))));

        // The window icon at the sizes a title bar and a task bar ask for is one drawn at that
        // many device pixels, not a smaller one enlarged.
        for (int side : {16, 32, 48}) {
            const QPixmap icon = window.windowIcon().pixmap(QSize(side, side));
            const QSize device = scaled(QSize(side, side));
            QCOMPARE(icon.devicePixelRatio(), expectedFactor());
            QCOMPARE(icon.size(), device);
            QImage got = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            got.setDevicePixelRatio(1);
            QVERIFY2(got == artwork::cubeEmblem(device.width()).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     qPrintable(QString::number(side)));
        }
    }

    void settingsWindow() {
        appPaths().programFolder = Path(*platform::programFolder());
        appPaths().dataHome = Path(appPaths().programFolder);
        // A password, so that the change link shows as well.
        QFile ini(staged::dataFolder() + QStringLiteral("/set.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[config]\r\nPassword=$argon2id$\r\n");
        ini.close();
        ScriptedDialogs dialogs;
        SettingsWindow window(dialogs, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("changeLink"))->isVisible());
        checkWindow(window, QSize(361, 177), screenshot(window, QStringLiteral("settings")));
    }

    void aboutWindow() {
        AboutWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        checkWindow(window, QSize(374, 151), screenshot(window, QStringLiteral("about")));
    }
};

CORVALT_STAGED_TEST_MAIN(HiDpiTest)
#include "HiDpiTest.moc"
