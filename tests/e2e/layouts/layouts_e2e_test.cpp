// The four built-in layouts in the whole program on a fresh settings root: each shows every
// panel that its Window > Panels menu ticks, in front of its tab group or alone, and a
// screenshot of the window (kept under test-output/layouts_e2e) shows each front panel drawn.
#include "app/shell/application/mainwindow.h"
#include "tests/support/capturerun/capturerun.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using capturerun::pumpUntil;
using capturerun::timeout;

QString outputFolder()
{
    return capturerun::outputFolder(QStringLiteral("layouts_e2e"));
}

// The docks of the window that lie inside it (a tab group's front tab, or a dock alone).
bool inFront(MainWindow* w, QDockWidget* d)
{
    return d->isVisible() && d->width() > 0 && d->height() > 0 && w->rect().intersects(d->geometry());
}

// The number of colours in the image's part `r` (an empty panel is one or two).
int colours(const QImage& image, const QRect& r)
{
    QSet<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            seen.insert(image.pixel(x, y));
            if (seen.size() > 8)
                return seen.size();
        }
    return seen.size();
}

TEST(LayoutsEndToEnd, EveryBuiltInLayoutShowsThePanelsItTicks)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    capturerun::Program program;
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* w = program.window();
    w->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    QMenu* panels = w->findChild<QMenu*>(QStringLiteral("dockPanels"));
    ASSERT_NE(panels, nullptr);
    const QList<QAction*> layouts = w->findChild<QActionGroup*>(QStringLiteral("LayoutActionGroup"))->actions();
    int builtIn = 0;
    for (QAction* layout : layouts) {
        if (builtIn == 4)
            break;
        ++builtIn;
        const QString name = layout->text().remove(QLatin1Char('&'));
        SCOPED_TRACE(name.toStdString());
        layout->trigger();
        // the test display has no window manager to size a maximized window: do as one would
        if (w->isMaximized()) {
            w->showNormal();
            w->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        }
        QList<QDockWidget*> ticked;
        for (QDockWidget* d : w->findChildren<QDockWidget*>())
            if (panels->actions().contains(d->toggleViewAction()) && d->toggleViewAction()->isChecked())
                ticked << d;
        ASSERT_FALSE(ticked.isEmpty());
        // every ticked panel is shown, and its tab group (or itself) is in the window
        auto lost = [&] {
            QStringList out;
            for (QDockWidget* d : ticked) {
                bool front = inFront(w, d);
                for (QDockWidget* t : w->tabifiedDockWidgets(d))
                    front = front || inFront(w, t);
                if (!d->isVisible() || (!d->isFloating() && !front))
                    out << d->objectName();
            }
            return out;
        };
        EXPECT_TRUE(pumpUntil([&] { return lost().isEmpty(); }, timeout(5000))) << lost().join(' ').toStdString();
        capturerun::pumpFor(300);
        // what the display shows of the window
        const QImage shot = w->screen()->grabWindow(w->winId()).toImage();
        ASSERT_FALSE(shot.isNull());
        shot.save(QStringLiteral("%1/%2.png").arg(outputFolder(), name.simplified().replace(' ', '_')));
        for (QDockWidget* d : ticked) {
            if (d->isFloating() || !inFront(w, d))
                continue;
            const QRect r = d->geometry().adjusted(2, 2, -2, -2);
            ASSERT_TRUE(shot.rect().contains(r)) << d->objectName().toStdString() << " lies outside the window";
            EXPECT_GT(colours(shot, r), 2) << d->objectName().toStdString() << " is not drawn";
        }
    }
    EXPECT_EQ(builtIn, 4);
    program.shutDown();
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
