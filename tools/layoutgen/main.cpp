// Builds the four built-in window layouts: a main window with placeholder docks carrying
// the panels' object names, arranged per layout, saved with QMainWindow::saveState (version
// 0) into resources/app/layout/. Rerun it when a panel's name or place changes, or when a
// panel of the list below gets built:
//   QT_QPA_PLATFORM=offscreen build/dev/bin/layoutgen resources/app/layout
//
// Qt restores a tab group whose front tab is missing from the window as an empty group, and the
// panels that exist in it vanish. So a tab group holds either panels that the modules build
// today or panels that come later, never both, and its front tab is one of its own panels.
#include <cstring>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <cstdio>

#include "common/usage/usage.h"
#include "platform/process/filesizelimit.h"

namespace {

// Panels that the modules create today.
const QStringList kBuilt = {"SensorsManagerPanel", "PropsSettingPanel", "PlayController", "WorkDirectoryPanel",
    "RoleAlignmentPanel", "ParametersPanel", "RoleMangaerPanel", "SmoothFactorPanel", "KalmanContactPanel",
    "KalmanParametersPanel"};

const QStringList kEight = {"RoleAlignmentPanel", "ParametersPanel",       "RoleMangaerPanel", "SmoothFactorPanel",
                            "KalmanContactPanel", "KalmanParametersPanel", "DataVlPanel",      "ContactEditing"};

// One entry of a dock row: a single panel or a tab group (first in front unless `front`).
struct Group
{
    QStringList panels;
    QString front;
};

// Splits a group into its built panels and the ones still to come, each with a front of its own.
QList<Group> splitByBuilt(const QList<Group>& row)
{
    QList<Group> out;
    for (const Group& g : row) {
        Group built, later;
        for (const QString& name : g.panels)
            (kBuilt.contains(name) ? built : later).panels.append(name);
        for (Group* part : {&built, &later})
            if (!part->panels.isEmpty()) {
                part->front = part->panels.contains(g.front) ? g.front : part->panels.first();
                out.append(*part);
            }
    }
    return out;
}

struct Layout
{
    const char* file;
    QStringList right;
    int rightWidth;
    QString bottomTop;          // the panel above the bottom row (empty: none)
    QList<Group> bottomRow;
    int bottomHeight;
    QStringList hidden;
    QStringList floating;
};

class Builder
{
public:
    explicit Builder(QMainWindow& w)
        : w_(w)
    {
    }
    QDockWidget* dock(const QString& name)
    {
        if (!docks_.contains(name)) {
            auto* d = new QDockWidget(name, &w_);
            d->setObjectName(name);
            d->setWidget(new QLabel(name));
            docks_.insert(name, d);
        }
        return docks_.value(name);
    }
    QMainWindow& w_;
    QMap<QString, QDockWidget*> docks_;
};

bool build(const Layout& l, const QString& folder)
{
    QMainWindow w;
    w.setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    w.setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    w.setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    w.setCentralWidget(new QLabel("scene"));
    w.resize(1600, 1000);
    Builder b(w);
    QDockWidget* prev = nullptr;
    for (const QString& name : l.right) {
        QDockWidget* d = b.dock(name);
        if (!prev)
            w.addDockWidget(Qt::RightDockWidgetArea, d);
        else
            w.splitDockWidget(prev, d, Qt::Vertical);
        prev = d;
    }
    QDockWidget* above = nullptr;
    if (!l.bottomTop.isEmpty()) {
        above = b.dock(l.bottomTop);
        w.addDockWidget(Qt::BottomDockWidgetArea, above);
    }
    const QList<Group> row = splitByBuilt(l.bottomRow);
    QDockWidget* rowPrev = nullptr;
    for (const Group& g : row) {
        QDockWidget* first = b.dock(g.panels.first());
        if (!rowPrev && !above)
            w.addDockWidget(Qt::BottomDockWidgetArea, first);
        else if (!rowPrev)
            w.splitDockWidget(above, first, Qt::Vertical);
        else
            w.splitDockWidget(rowPrev, first, Qt::Horizontal);
        for (int i = 1; i < g.panels.size(); ++i) w.tabifyDockWidget(first, b.dock(g.panels.at(i)));
        rowPrev = first;
    }
    w.show();
    QApplication::processEvents();
    for (const Group& g : row)
        b.dock(g.front)->raise();
    if (!l.right.isEmpty()) w.resizeDocks({b.dock(l.right.first())}, {l.rightWidth}, Qt::Horizontal);
    QDockWidget* bottomAnchor = above ? above : (row.isEmpty() ? nullptr : b.dock(row.first().panels.first()));
    if (bottomAnchor) w.resizeDocks({bottomAnchor}, {l.bottomHeight}, Qt::Vertical);
    for (const QString& name : l.floating) b.dock(name)->setFloating(true);
    for (const QString& name : l.hidden) b.dock(name)->hide();
    QApplication::processEvents();
    QFile out(QDir(folder).filePath(QString::fromLatin1(l.file)));
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(w.saveState(0));
    return true;
}

}  // namespace

namespace {

const char* const kUsage = "usage: layoutgen OUTPUT_FOLDER\n"
                           "Writes the four built-in window layouts (QMainWindow states) into OUTPUT_FOLDER:\n"
                           "QT_QPA_PLATFORM=offscreen build/dev/bin/layoutgen resources/app/layout\n";

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: layoutgen OUTPUT_FOLDER\n");
        return 2;
    }
    QStringList eightEditing = kEight;
    const QList<Layout> layouts = {
        {"full_layout",
         {"SensorsManagerPanel", "QtVideo", "Video player", "PropsSettingPanel"},
         341,
         "PlayController",
         {{{"WorkDirectoryPanel", "AutoRecord_Tag"}, {}}, {kEight, {}}, {{"QtVideoPlayer"}, {}}, {{"VideoRecordPreview"}, {}}},
         414,
         {"Video player", "VideoRecordPreview"},
         {"Video player"}},
        {"editing_layout",
         {"SensorsManagerPanel", "Video player", "PropsSettingPanel", "QtVideo"},
         321,
         "PlayController",
         {{{"WorkDirectoryPanel", "AutoRecord_Tag"}, {}}, {eightEditing, {}}, {{"VideoRecordPreview"}, {}}},
         406,
         {"KalmanContactPanel", "KalmanParametersPanel", "DataVlPanel", "VideoRecordPreview"},
         {}},
        {"capture_layout",
         {"SensorsManagerPanel", "QtVideo", "VideoRecordPreview", "Video player", "PropsSettingPanel"},
         285,
         "PlayController",
         {{{"WorkDirectoryPanel"}, {}}, {{"AutoRecord_Tag"}, {}}, {kEight, "DataVlPanel"}},
         414,
         {"Video player"},
         {}},
        {"play_layout",
         {"SensorsManagerPanel", "WorkDirectoryPanel", "Video player", "VideoRecordPreview", "PropsSettingPanel", "QtVideo"},
         333,
         "ContactEditing",
         {{{"PlayController", "AutoRecord_Tag"}, {}}, {kEight.mid(0, 7), {}}},
         150,
         QStringList{"VideoRecordPreview", "AutoRecord_Tag"} + kEight.mid(0, 7),
         {}},
    };
    for (const Layout& l : layouts)
        if (!build(l, QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "layoutgen: cannot write %s\n", l.file);
            return 1;
        }
    return 0;
}
