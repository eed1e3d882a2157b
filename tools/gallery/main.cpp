// Gallery: the shell's docks, ruler, range slider, key-sequence editor, fold panel,
// message boxes, picture dialogs, status messages, progress, loading animation and
// searching overlay, each behind a button, with the dark and light looks.
// Settings go to a fresh temporary store, so every run starts as a new user's.

#include <cstdio>
#include <cstring>
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "app/shell/widgets/foldwidget.h"
#include "app/shell/widgets/pixelruler.h"
#include "app/shell/widgets/qkeysequenceeditex.h"
#include "app/shell/widgets/qwidgetex.h"
#include "app/shell/widgets/qwtrangeslider.h"
#include "app/shell/widgets/ytdockwidget.h"
#include "common/usage/usage.h"
#include "platform/process/filesizelimit.h"
#include "resources/feedback/feedback_resources.h"
#include "resources/qss/qss_resources.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Builds one window in which the shell's widgets and message services can be tried by hand. main
// sets up a temporary settings store, the shell context and the window, then fills a grid of
// buttons whose actions mainly call one shared YTGuiManager and show answers in the status bar.
// Three helpers build the panels for the docks; each returns a widget without a parent, and the
// dock it is put into takes it over. The button actions hold references to main's locals, which
// live until app.exec() has returned.
void applyLook(int look)
{
    // Stays empty for index 2 ("Simple") and when the resource cannot be opened. Setting an empty
    // sheet below removes the previous look instead of leaving it in place.
    QString sheet;
    if (look == 0 || look == 1) {
        QFile f(look == 0 ? ":/qss/resources/qss/dark.qss" : ":/qss/resources/qss/light.qss");
        if (f.open(QIODevice::ReadOnly))
            sheet = QString::fromLatin1(f.readAll());
    }
    qApp->setStyleSheet(sheet);
}

QWidget* rulerPanel()
{
    auto* panel = new QWidgetEx;
    auto* column = new QVBoxLayout(panel);
    auto* ruler = new PixelRuler(panel);
    auto* value = new QLabel("value 0, range 0-99", panel);
    // The bounds are read from the ruler when the signal arrives, so the label also shows a range
    // that moved together with the value.
    QObject::connect(ruler, &PixelRuler::valueChanged, value, [ruler, value](int v) {
        value->setText(QString("value %1, range %2-%3").arg(v).arg(ruler->lowerBound()).arg(ruler->upperBound()));
    });
    auto* jump = new QPushButton("setValue(150)", panel);
    // 150 lies outside the 0-99 range shown at the start, so this button exercises a value beyond
    // the current bounds.
    QObject::connect(jump, &QPushButton::clicked, ruler, [ruler] { ruler->setValue(150); });
    auto* reset = new QPushButton("resetBounds", panel);
    QObject::connect(reset, &QPushButton::clicked, ruler, [ruler, value] {
        ruler->resetBounds();
        // The label otherwise changes only on valueChanged, so the starting text is put back by
        // hand and does not depend on resetBounds emitting that signal.
        value->setText("value 0, range 0-99");
    });
    auto* slider = new QwtRangeSlider(panel);
    slider->setOrientation(Qt::Horizontal);
    slider->setScalePosition(QwtRangeSlider::NoScale);
    auto* range = new QLabel("range 0-100 (drag the band or its ends, double-click)", panel);
    QObject::connect(slider, &QwtRangeSlider::rangechanged, range,
                     [range](int lo, int hi) { range->setText(QString("range %1-%2").arg(lo).arg(hi)); });
    // Left at its default scale position for comparison with the slider above; nothing listens to
    // its range.
    auto* scaled = new QwtRangeSlider(panel);
    scaled->setOrientation(Qt::Horizontal);
    column->addWidget(new QLabel("PixelRuler", panel));
    column->addWidget(ruler);
    column->addWidget(value);
    column->addWidget(jump);
    column->addWidget(reset);
    column->addWidget(new QLabel("QwtRangeSlider (no scale; with scale below)", panel));
    column->addWidget(slider);
    column->addWidget(range);
    column->addWidget(scaled);
    column->addStretch();
    return panel;
}

QWidget* shortcutPanel()
{
    auto* tree = new QTreeWidget;
    tree->setColumnCount(2);
    tree->setHeaderLabels({"Command", "Keys"});
    // make_pair turns the literals into plain pointers, so the three pairs have one type although
    // the texts differ in length; the braced list could not be deduced otherwise.
    for (const auto& row : {std::make_pair("Open", "Ctrl+O"), std::make_pair("Record", "Ctrl+R"),
                            std::make_pair("Full screen", "F11")}) {
        auto* item = new QTreeWidgetItem(tree, {row.first});
        auto* editor = new qkeysequenceeditex(QKeySequence(row.second), tree);
        // The editor is a widget laid over the cell and not part of the item, so it is told here
        // which row it belongs to.
        editor->m_treeItem = item;
        tree->setItemWidget(item, 1, editor);
    }
    tree->header()->setStretchLastSection(true);
    return tree;
}

// Stacks two fold panels in an inner widget whose height is the sum of theirs: 32 for the title
// plus 80 for the content is 112 each, so 224 in total. The three uses of 112 have to change
// together with the two fixed heights.
QWidget* foldPanel()
{
    auto* container = new foldwidgetcontainer;
    auto* inner = new QWidget(container);
    auto* column = new QVBoxLayout(inner);
    // The fixed height set after the loop counts only the panels, so margins would take room away
    // from them.
    column->setContentsMargins(0, 0, 0, 0);
    int height = 0;
    for (const char* name : {"Smoothing", "Contacts"}) {
        auto* panel = new foldwidget(inner);
        auto* title = new foldwidgettitle;
        auto* titleRow = new QHBoxLayout(title);
        auto* fold = new QPushButton(QString("Fold %1").arg(name), title);
        titleRow->addWidget(fold);
        title->setFixedHeight(32);
        auto* content = new QLabel(QString("%1 settings").arg(name));
        content->setFixedHeight(80);
        panel->setExpandedHeight(112);
        panel->setWidgets(title, content);
        // Starts the panel at its expanded height, so it opens unfolded.
        panel->setFixedHeight(112);
        QObject::connect(fold, &QPushButton::clicked, panel, &foldwidget::slotFlodButtonClicked);
        container->addPanel(panel);
        column->addWidget(panel);
        height += 112;
    }
    inner->setFixedHeight(height);
    container->setInnerWidget(inner);
    container->setMinimumHeight(height);
    return container;
}

} // namespace

namespace {

const char* const kUsage =
    "usage: gallery [--grab FILE.png]\n"
    "Shows the shell's widgets (docks, ruler, range slider, key-sequence editor, fold panel,\n"
    "message boxes, picture dialogs, progress, ...) each behind a button, in the dark and light\n"
    "looks, with a fresh settings store. --grab saves a picture of the window and quits.\n";

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    // Answered before QApplication exists, so the help text needs no display.
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Vexo Sorbel");
    // The resource calls come before applyLook, which reads its sheets from ":/qss" paths.
    initFeedbackResources();
    initStyleSheetResources();
    applyLook(0);

    // Declared before the settings so that it is destroyed after them: QSettings can still write
    // its file on destruction, and then the directory is removed with it.
    QTemporaryDir home;
    QSettings settings(home.filePath("gallery.ini"), QSettings::IniFormat);

    QMainWindow window;
    window.setWindowTitle("Vexo Sorbel - widget gallery");
    auto* bar = new YTStatusBar(&window);
    window.setStatusBar(bar);
    YTGuiManager gui;
    ShellContext context;
    context.settings = &settings;
    context.mainWindow = &window;
    context.statusBar = bar;
    context.guiManager = &gui;
    // The context is filled in before the scope takes it. As the last of these locals, the scope
    // also ends before the manager, window and settings that the context points to.
    ShellContextScope scope(context);

    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    int row = 0;
    int col = 0;
    // Places buttons three to a row by advancing the captured row and col, so the order of the add
    // calls is the order on screen.
    auto add = [&](const QString& text, const QString& tip, std::function<void()> action) {
        auto* b = new QPushButton(text, central);
        b->setStatusTip(tip);
        QObject::connect(b, &QPushButton::clicked, action);
        grid->addWidget(b, row, col);
        if (++col == 3) {
            col = 0;
            ++row;
        }
    };
    const QString pic = ":/pic/resources/pic/Searching_steady.png";
    add("Information box", "Type 0", [&] { gui.messageBox("The recording was saved.", 0); });
    add("Question box", "Type 1", [&] {
        // Any result other than Yes, whatever way the box was closed, counts as No.
        const int r = gui.messageBox("Stop the recording?", 1);
        bar->message(r == QMessageBox::Yes ? "Answered Yes" : "Answered No", true);
    });
    add("Warning box", "Type 2", [&] { gui.messageBox("Can not open this file.", 2); });
    add("Error box", "Type 3", [&] { gui.messageBox("The hub did not answer.", 3); });
    add("Remembered question", "Tick the box and it is not asked again", [&] {
        gui.rememberedMessageBox("Gallery::ask", "Start recording now?", 1);
    });
    // Empties the whole store, not just one key; it is the same QSettings object that the context
    // hands to the shell.
    add("Forget remembered", "Clears the remembered answers", [&] { settings.clear(); });
    add("Picture (modeless)", "Picture dialog type 0", [&] {
        gui.imageBox(pic, "Working Mode Reference Diagram", nullptr, QSize(), 0);
    });
    add("Picture with choice", "Picture dialog type 1", [&] {
        bar->message("Pressed: " + gui.imageBox(pic, "Steady pose", nullptr, QSize(250, 250), 1, {"Retry", "Later"}), true);
    });
    add("Picture, remembered", "Picture dialog type 2", [&] {
        bar->message("Result: " + gui.imageBox(pic, "Steady pose", nullptr, QSize(250, 250), 2, {"OK"}, "Gallery::pic", true), true);
    });
    add("Status message", "Slides in, back to Ready after 5 s",
        [&] { gui.showStatusMessage("Hub 1 connected", 0, true, true); });
    add("Status warning", "Markup is shown literally", [&] { gui.showStatusMessage("hub <b>1</b> is slow", 1, true, true); });
    add("Status error", "Stays until the next message", [&] { gui.showStatusMessage("Hub 2 lost", 2, true, false); });
    add("Progress", "Runs the progress bar for two seconds", [&] {
        gui.beginProgress();
        auto* timer = new QTimer(&window);
        // On the heap because the timer's slot runs long after this click handler has returned.
        // Each click gets its own timer and counter: 20 ticks of 5 at 100 ms make the two seconds.
        auto* percent = new int(0);
        QObject::connect(timer, &QTimer::timeout, [&gui, timer, percent] {
            *percent += 5;
            gui.setProgressValue(*percent);
            if (*percent >= 100) {
                gui.endProgress();
                // deleteLater and not delete, because this code runs inside the timer's own
                // signal.
                timer->deleteLater();
                delete percent;
            }
        });
        timer->start(100);
    });
    add("Loading animation", "Shown for three seconds", [&] {
        gui.showLoading(window.centralWidget(), -1, -1, true);
        // Naming gui as the context object drops the call if the manager is destroyed before the
        // time is up.
        QTimer::singleShot(3000, &gui, [&gui] { gui.hideLoading(); });
    });
    add("Searching (kind 1)", "Shown for four seconds", [&] {
        gui.showSearchingHint("Searching", nullptr, true, 1);
        QTimer::singleShot(4000, &gui, [&gui] { gui.hideSearchingHint(); });
    });
    add("Zeroing (kind 2)", "Shown for four seconds", [&] {
        gui.showSearchingHint("", nullptr, true, 2);
        QTimer::singleShot(4000, &gui, [&gui] { gui.hideSearchingHint(); });
    });
    auto* look = new QComboBox(central);
    // The order must match the indexes in applyLook: 0 dark, 1 light, anything else no sheet. The
    // items are added before the connection is made, so the jump of the index from -1 to 0 does
    // not apply the dark look a second time.
    look->addItems({"Dark", "Light", "Simple"});
    QObject::connect(look, QOverload<int>::of(&QComboBox::currentIndexChanged), [](int i) { applyLook(i); });
    // row is the last button row, or the next empty one if the buttons fill their rows. With 16
    // buttons it is 5, so the look selector lands in row 6, the hint in 7 and the stretch in 8.
    grid->addWidget(new QLabel("Look:", central), row + 1, 0);
    grid->addWidget(look, row + 1, 1);
    grid->addWidget(new QLabel("Double-click the status bar for the \"Details\" log.", central), row + 2, 0, 1, 3);
    grid->setRowStretch(row + 3, 1);
    window.setCentralWidget(central);

    auto* play = new YTDockWidget("Play", ":/pic/resources/pic/info.png", &window);
    play->setWidget(rulerPanel());
    window.addDockWidget(Qt::BottomDockWidgetArea, play);
    auto* keys = new YTDockWidget("Shortcuts", &window);
    keys->setWidget(shortcutPanel());
    window.addDockWidget(Qt::RightDockWidgetArea, keys);
    auto* folds = new YTDockWidget("Fold panels", &window);
    folds->setWidget(foldPanel());
    window.addDockWidget(Qt::RightDockWidgetArea, folds);
    // Both docks sit in the right area; this puts them behind tabs instead of one above the other.
    window.tabifyDockWidget(keys, folds);

    window.resize(1100, 760);
    window.show();
    // "--grab <file.png>": saves a picture of the window and quits (for docs and checks).
    const QStringList args = app.arguments();
    const int grab = args.indexOf("--grab");
    // Index 0 is the program itself. A --grab without a file name after it is ignored and the
    // window simply stays open.
    if (grab > 0 && grab + 1 < args.size()) {
        const QString target = args.at(grab + 1);
        // The delay lets the event loop started below lay out and paint the window first. The
        // suffix of the file name decides the picture format.
        QTimer::singleShot(500, &window, [&window, target] {
            window.grab().save(target);
            qApp->quit();
        });
    }
    return app.exec();
}
