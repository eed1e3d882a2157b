#pragma once
// Driving the export dialog as a user does, and reading what a run left behind.
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <atomic>
#include <fstream>
#include <memory>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/configwidgetmgr.h"
#include "app/export/fileexportdlg.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "tests/app/export/dialog/export_env.h"
#include "ui_ytexportdlg.h"
#include "zucore/solver/baseexporter.h"

namespace exporttest {

inline Ui::YTExportDlg* form()
{
    return exportenv::dialog()->form();
}

inline QAction* exportAction()
{
    QMenu* file = exportenv::window()->findChild<QMenu*>(QStringLiteral("File"));
    if (!file)
        return nullptr;
    for (QAction* a : file->actions())
        if (a->text() == QLatin1String("E&xport..."))
            return a;
    return nullptr;
}

// File > "E&xport...", as the user picks it.
inline void openDialog()
{
    QAction* a = exportAction();
    ASSERT_NE(a, nullptr);
    a->trigger();
    ASSERT_TRUE(exportenv::dialog()->isVisible());
}

inline void chooseType(const QString& type)
{
    const int at = form()->fileType->findData(type);
    ASSERT_GE(at, 0) << type.toStdString();
    form()->fileType->setCurrentIndex(at);
}

inline void setRange(int first, int last)
{
    form()->FrameFrom->setText(QString::number(first));
    form()->FrameTo->setText(QString::number(last));
}

inline QString cell(int row)
{
    return form()->ActorsTable->item(row, 2)->text();
}

inline YTStatusBar* statusBar()
{
    return exportenv::window()->statusBarWidget();
}

// Presses OK on every box and keeps its text.
struct OkToAll : PromptHandler {
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        a.button = QMessageBox::Ok;
        return a;
    }
    QStringList texts;
};

// Presses Export and waits for the end of the run it starts; the progress bar's values are
// gathered on the way. False when no run started.
struct RunWatch {
    std::vector<int> progress;
    bool disabledDuringRun = false;
    bool closeRefused = false;
    QString status;
    int statusType = -1;
};

// Values as a line for a failure's message.
inline std::string valuesOf(const std::vector<int>& values)
{
    std::string out;
    for (int v : values)
        out += std::to_string(v) + ' ';
    return out;
}

inline bool exportAndWait(RunWatch* watch = nullptr)
{
    FileExportDlg* d = exportenv::dialog();
    QSignalSpy started(d, &FileExportDlg::SigToStartExport);
    QSignalSpy ended(d, &FileExportDlg::SigToEndExport);
    QMetaObject::Connection bar;
    if (watch)
        bar = QObject::connect(
            statusBar()->progressBar(), &QProgressBar::valueChanged, [watch](int v) { watch->progress.push_back(v); });
    form()->Export->click();
    if (started.isEmpty()) {
        QObject::disconnect(bar);
        return false;
    }
    if (watch) {
        // The run's end comes queued: until then the window is held.
        watch->disabledDuringRun = !exportenv::window()->isEnabled();
        QCloseEvent close;
        QCoreApplication::sendEvent(exportenv::window(), &close);
        watch->closeRefused = !close.isAccepted() && exportenv::window()->isVisible();
    }
    // Two minutes, or what a script that exports long takes gives (VS_EXPORT_WAIT_S).
    const int waitS = qEnvironmentVariableIntValue("VS_EXPORT_WAIT_S");
    const bool done = exportenv::waitFor([&] { return !ended.isEmpty(); }, waitS > 0 ? waitS * 1000 : 120000);
    QObject::disconnect(bar);
    if (watch) {
        watch->status = statusBar()->currentText();
        watch->statusType = statusBar()->currentType();
    }
    return done;
}

// exportAndWait with every box answered by `boxes` (OK, its text kept), the earlier handler put
// back after the run.
inline bool exportAnswering(OkToAll* boxes, RunWatch* watch)
{
    PromptHandler* previous = Prompts::setHandler(boxes);
    const bool ran = exportAndWait(watch);
    Prompts::setHandler(previous);
    return ran;
}

inline std::string readText(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    return out;
}

// The frame lines of a BVH file (after "Frame Time:") and its "Frames:" count.
struct BvhMotion {
    int declared = -1;
    std::string frameTime;
    std::vector<std::string> frames;
};

inline BvhMotion motionOf(const QString& path)
{
    BvhMotion m;
    bool motion = false;
    for (const std::string& l : lines(readText(path))) {
        if (l.rfind("Frames:", 0) == 0)
            m.declared = std::stoi(l.substr(7));
        else if (l.rfind("Frame Time:", 0) == 0) {
            m.frameTime = l.substr(12);
            motion = true;
        } else if (motion && !l.empty())
            m.frames.push_back(l);
    }
    return m;
}

// A frame as the writer prints it: every value "%g " (the line end taken off).
inline std::string asText(const std::vector<float>& values)
{
    std::string out;
    char buf[32];
    for (float v : values) {
        std::snprintf(buf, sizeof buf, "%g ", static_cast<double>(v));
        out += buf;
    }
    return out;
}

// Whether `part` stands in `whole` as one unbroken run.
inline bool containsRun(const std::vector<std::string>& whole, const std::vector<std::string>& part)
{
    if (part.empty() || part.size() > whole.size())
        return part.empty();
    for (size_t at = 0; at + part.size() <= whole.size(); ++at)
        if (std::equal(part.begin(), part.end(), whole.begin() + static_cast<long>(at)))
            return true;
    return false;
}

// The files a folder holds, hidden ones included.
inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The progress signals of the export, counted as they are sent (on the player's thread) and
// as they are handled in the window's thread, after the dialog's own slot. end() ends a run
// still going (as the module does when it is released) and handles every signal sent, so
// none of them reaches the bar of a later run.
class RunsEnd
{
public:
    RunsEnd()
    {
        ConfigWidgetMgr* m = exportenv::dialog()->manager();
        auto sent = sent_;
        auto handled = handled_;
        sentLink_ = QObject::connect(
            m, &ConfigWidgetMgr::SigToNoitifyProcess, m, [sent](double) { ++*sent; }, Qt::DirectConnection);
        handledLink_ =
            QObject::connect(m, &ConfigWidgetMgr::SigToNoitifyProcess, &receiver_, [handled](double) { ++*handled; });
    }
    ~RunsEnd()
    {
        QObject::disconnect(sentLink_);
        QObject::disconnect(handledLink_);
    }
    // True once no run goes on and every signal sent was handled.
    bool end()
    {
        FileExportDlg* d = exportenv::dialog();
        zucore::solver::BaseExporter* e = d->manager()->currentExporter();
        if (d->manager()->isRunning() || (e && (e->isRunning() || e->isFinishing())))
            d->ReleaseExport();
        return exportenv::waitFor([this] { return handled_->load() == sent_->load(); });
    }

private:
    std::shared_ptr<std::atomic<int>> sent_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> handled_ = std::make_shared<std::atomic<int>>(0);
    QObject receiver_;  // its queued calls go with it
    QMetaObject::Connection sentLink_;
    QMetaObject::Connection handledLink_;
};

// An exporter that only notes the run it was given and ends it with the replay.
class NoteExporter : public zucore::solver::BaseExporter
{
public:
    ~NoteExporter() override { stopBeforeDestruction(); }
    void beginExport() override
    {
        noted = targets_;
        firstNoted = first_;
        lastNoted = last_;
        ++begun;
    }
    void endExport() override { ++ended; }
    void onProgress(double fraction) override
    {
        if (!swallow)
            BaseExporter::onProgress(fraction);
    }
    Targets noted;
    int firstNoted = -1, lastNoted = -1, begun = 0, ended = 0;
    bool swallow = false;  // the replay's fractions go nowhere; the test hands its own
};

}  // namespace exporttest
