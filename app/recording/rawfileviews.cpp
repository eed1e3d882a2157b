/*
 * Lists the recordings of a folder, reads the header of a chosen one and shows its characters by
 * the bones they use. The widgets talk through signals and do not connect themselves to each
 * other: FileList sends a path and a header, FileDetail turns the header into rows and passes it
 * on, ActorDetail turns it into character names. ActorDetail must have received the path before a
 * character is chosen, because it reads the file again from there.
 */
#include "app/recording/rawfileviews.h"

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/sensorlistview.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QDir>
#include <QFileInfo>
#include <QResizeEvent>
#include <QScrollBar>

using zucore::solver::RawFileInfo;

// ---- FileList --------------------------------------------------------------------------------

FileList::FileList(QWidget* parent)
    : QListWidget(parent)
{
}

void FileList::setFilePath(const QString& directory, const QString& fileName)
{
    if (directory.isEmpty()) return;
    // Stored ahead of the checks below, so directory() names the requested folder even when they
    // return early.
    m_directory = directory;
    const QDir d(directory);
    if (!d.exists()) return;
    const QFileInfoList entries = d.entryInfoList({QStringLiteral("*.raw")}, QDir::Files);
    if (entries.isEmpty()) {
        ZUApplication* app = ZUApplication::instance();
        if (app && app->uiManager()) app->uiManager()->messageBox(tr("No File!"), 2);
        emit error(4);
        return;
    }
    // Cleared only now, so a missing folder or one without recordings leaves the old rows
    // standing.
    clear();
    for (const QFileInfo& e : entries) {
        auto* item = new QListWidgetItem(e.fileName(), this);
        item->setToolTip(e.fileName());
        // The row keeps its own path: the folder may change before it is clicked.
        item->setData(kPathRole, d.filePath(e.fileName()));
    }
    // Row 0 is the fallback and exists, since entries is not empty here. With rows a.raw, b.raw,
    // c.raw and the name c.raw, row ends as 2.
    int row = 0;
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == fileName)
            row = i;
    setCurrentRow(row);
    item(row)->setSelected(true);
    scrollToItem(item(row));
    // Selecting a row by code raises no click, so the signal is sent by hand and the preselected
    // recording takes the same way as one the user clicks.
    emit itemClicked(item(row));
}

void FileList::setFileName(QListWidgetItem* clicked)
{
    if (!clicked) return;
    const QString path = clicked->data(kPathRole).toString();
    const RawFileInfo info(path.toLocal8Bit().constData());
    // The path goes out before the header, so a directly connected listener has stored it by the
    // time the header arrives.
    emit sig_filePathChanged(path);
    emit getFileName(info);
}

// ---- FileDetail ------------------------------------------------------------------------------

FileDetail::FileDetail(QWidget* parent)
    : QListWidget(parent)
{
}

// Sends exactly one of two signals per call: invalidFile for an empty header, which leaves a
// single message row, or setPeopleInfo for a readable one.
void FileDetail::getFileName(const RawFileInfo& info)
{
    clear();
    if (info.isEmpty()) {
        addItem(tr("This Is An Invalid File!"));
        emit invalidFile();
        return;
    }
    emit setPeopleInfo(info);
    QString sensor;
    switch (info.sensorType()) {
    case 0:
        sensor = tr("Legacy");
        break;
    case 1:
        sensor = tr("Sorbel");
        break;
    default:
        sensor = tr("Unknown");
        break;
    }
    const auto v = info.engineVersion();
    // All date parts but the year are padded to two digits: 2024, 3, 7, 9, 5, 2 reads 2024-03-07
    // 09:05:02.
    const QStringList rows = {
        tr("Create Time: %1")
            .arg(tr("%1-%2-%3 %4:%5:%6")
                     .arg(info.creationYear())
                     .arg(info.creationMonth(), 2, 10, QLatin1Char('0'))
                     .arg(info.creationDay(), 2, 10, QLatin1Char('0'))
                     .arg(info.creationHour(), 2, 10, QLatin1Char('0'))
                     .arg(info.creationMinute(), 2, 10, QLatin1Char('0'))
                     .arg(info.creationSecond(), 2, 10, QLatin1Char('0'))),
        tr("Calculation Engine: %1").arg(tr("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3])),
        tr("Sensor Type: %1").arg(sensor),
        tr("Frequency: %1").arg(tr("%1Hz").arg(info.frequency())),
        tr("Total Frames: %1").arg(info.totalFrames()),
        tr("Total Time: %1").arg(tr("%1s").arg(info.totalTime())),
        tr("Character Count: %1").arg(info.characterCount()),
    };
    for (const QString& r : rows) {
        auto* item = new QListWidgetItem(r, this);
        item->setToolTip(r);
    }
    // Wide enough for its longest row: a date is never cut off.
    const int need = sizeHintForColumn(0) + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    // The width only grows; a later recording with shorter rows keeps it. The maximum is raised
    // along with it, as it may not lie below the minimum.
    if (need > minimumWidth())
        setMinimumWidth(need);
    if (maximumWidth() < minimumWidth())
        setMaximumWidth(minimumWidth());
}

// ---- ActorDetail -----------------------------------------------------------------------------

ActorDetail::ActorDetail(QWidget* parent)
    : QWidget(parent)
{
    m_view = new SensorListView(this);
    m_view->loadTemplate(QStringLiteral("://resource/modeltemplate/VerticalSorbelFullBodyWithProp.xml"));
}

void ActorDetail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the view, so it is sized by hand to fill the widget.
    m_view->setGeometry(rect());
}

void ActorDetail::onGetFilePath(const QString& path)
{
    m_filePath = path;
}

// The names keep the order of the character indexes, and getActor relies on that when it uses a
// row number as index.
void ActorDetail::setPeopleInfo(const RawFileInfo& info)
{
    QStringList names;
    for (int i = 0; i < info.characterCount(); ++i)
        names << QString::fromLocal8Bit(info.characterInfo(i).name().c_str());
    emit getActorName(names);
}

void ActorDetail::clearDrawing()
{
    for (BoneNode* n : m_view->boneNodes()) n->hide();
}

void ActorDetail::getActor(QListWidgetItem* item)
{
    const RawFileInfo info(m_filePath.toLocal8Bit().constData());
    // Sent before the checks, so listeners also get the header when it is empty or no item was
    // given.
    emit getPeopleInfo(info);
    if (info.isEmpty() || !item || !item->listWidget()) return;
    const int row = item->listWidget()->row(item);
    const zucore::solver::RawFileCharacterInfo c = info.characterInfo(row);
    if (!c.isValid()) return;
    clearDrawing();
    // The view numbers its nodes one higher than the file numbers its bones: bone 0 shows node 1.
    // A bone without a node is skipped.
    for (int bone : c.boundBones())
        if (BoneNode* n = m_view->boneNode(bone + 1)) n->show();
}
