/*
 * Edits a joint-to-sensor map in a table whose cell texts are the data; base_ says in which number
 * base to read them. Load passes a file through JoinSensorMap into the cells, and Ok parses the
 * cells back, asks for a path if filePath_ is empty, and saves. Row numbers double as joint
 * indexes throughout, so the rows must stay in their original order.
 */
#include "app/workspace/ytbonemapgeneratordlg.h"

#include "ui_ytbonemapgeneratordlg.h"

#include "app/shell/feedback/prompts.h"
#include "common/folders/ytfoldermanager.h"
#include "zucore/solver/bonename.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

using zucore::solver::JoinSensorMap;
using zucore::solver::kBoneCount;

namespace {

enum Column { NameColumn = 0, TagColumn = 1, SensorColumn = 2 };

const QString kNoSensor = QStringLiteral("-");

// A cell's number in `base`; false when the text is not one.
bool readNumber(const QString& text, int base, int* value)
{
    // *value is written on success alone, so a caller's default survives text such as "-".
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, base);
    if (ok)
        *value = v;
    return ok;
}

QTableWidgetItem* centred(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

YTBoneMapGeneratorDlg::YTBoneMapGeneratorDlg(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::BoneMapGeneratorDlg)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(520, 424);
    fillTable();
    // Connected after fillTable(), so the initial cells do not run the handler.
    connect(ui_->tableWidget, &QTableWidget::itemChanged, this, &YTBoneMapGeneratorDlg::TableWidgetItemChanged);
}

YTBoneMapGeneratorDlg::~YTBoneMapGeneratorDlg()
{
    delete ui_;
}

QTableWidget* YTBoneMapGeneratorDlg::table() const
{
    return ui_->tableWidget;
}

QString YTBoneMapGeneratorDlg::numberText(int value, int base)
{
    // Pads to two characters: 7 gives " 7", and 10 in base 16 gives " a". readNumber() trims, so
    // the padding does no harm when read back.
    return QStringLiteral("%1").arg(value, 2, base, QLatin1Char(' '));
}

void YTBoneMapGeneratorDlg::fillTable()
{
    QTableWidget* t = ui_->tableWidget;
    t->setRowCount(kBoneCount);
    t->setColumnCount(3);
    const int width = t->width() / 3 - 6;
    for (int c = 0; c < 3; ++c)
        t->setColumnWidth(c, width);
    t->setHorizontalHeaderLabels({tr("Join Name"), tr("Join Tag"), tr("Sensor ID")});
    for (int row = 0; row < kBoneCount; ++row) {
        t->setItem(row, NameColumn, centred(QString::fromStdString(zucore::solver::boneNameFromIndex(row)), false));
        t->setItem(row, TagColumn, centred(QString::number(row), false));
        t->setItem(row, SensorColumn, centred(kNoSensor, true));
    }
}

void YTBoneMapGeneratorDlg::clearSensors()
{
    for (int row = 0; row < kBoneCount; ++row)
        ui_->tableWidget->item(row, SensorColumn)->setText(kNoSensor);
}

void YTBoneMapGeneratorDlg::TableWidgetItemChanged(QTableWidgetItem* item)
{
    // setText() fires itemChanged again, but the text is then "-" and the nested call ends at this
    // test.
    if (item && item->text().trimmed().isEmpty())
        item->setText(kNoSensor);
}

void YTBoneMapGeneratorDlg::on_checkBox_toggled(bool checked)
{
    // The cells are still written in the old base, which is needed to read them: "17" in decimal
    // becomes "11" in hexadecimal. Texts that are not numbers, "-" among them, stay as they are.
    const int old = base_;
    base_ = checked ? 16 : 10;
    QTableWidget* t = ui_->tableWidget;
    for (int row = 0; row < t->rowCount(); ++row) {
        for (int column : {TagColumn, SensorColumn}) {
            QTableWidgetItem* item = t->item(row, column);
            int value = 0;
            if (item && readNumber(item->text(), old, &value))
                item->setText(numberText(value, base_));
        }
    }
}

void YTBoneMapGeneratorDlg::tellUser(QMessageBox::Icon icon, const QString& text)
{
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.parent = this;
    request.title = windowTitle();
    request.icon = icon;
    request.text = text;
    Prompts::ask(request);
}

void YTBoneMapGeneratorDlg::on_Load_clicked()
{
    // An empty answer leaves the table alone but has already replaced filePath_, so the next Ok
    // asks for a name.
    filePath_ =
        Prompts::openFileName(this, tr("Open File"), YTFolderManager::documentsFolder(), tr("XML files (*.xml)"));
    if (filePath_.isEmpty())
        return;
    JoinSensorMap map;
    const bool read = map.load(QFile::encodeName(filePath_).toStdString());
    // Runs whether or not the file was read, so ids of the previous map cannot mix with the new
    // ones.
    clearSensors();
    if (!read) {
        // Forget the file, so that the next Save cannot overwrite it with this empty table.
        const QString shown = QDir::toNativeSeparators(filePath_);
        filePath_.clear();
        tellUser(QMessageBox::Warning,
            tr("%1 cannot be read as a bone map: it is missing, damaged or too large.").arg(shown));
        return;
    }
    // Skipped when load() already gave joint entries, which are then shown as read.
    if (map.jointMap().empty())
        map.updateJointMap();
    for (const auto& [joint, id] : map.jointMap()) {
        // Such a joint has no row, and item() would return null for it.
        if (joint < 0 || joint >= kBoneCount)
            continue;
        ui_->tableWidget->item(joint, SensorColumn)->setText(numberText(id, base_));
    }
}

bool YTBoneMapGeneratorDlg::collectMap(JoinSensorMap::JointMap* joints)
{
    QTableWidget* t = ui_->tableWidget;
    for (int row = 0; row < t->rowCount(); ++row) {
        const QString text = t->item(row, SensorColumn)->text().trimmed();
        // Joints without a sensor get no entry in the map at all, rather than a special id.
        if (text == kNoSensor)
            continue;
        int id = -1;
        // Ids are stored in a uint8_t, so 255 is the top: "ff" passes in base 16 but is refused in
        // base 10, and "256" is refused in base 10.
        if (!readNumber(text, base_, &id) || id < 0 || id > 255) {
            // Selects the faulty cell before the box opens, so the user sees which one is meant.
            t->setCurrentCell(row, SensorColumn);
            tellUser(
                QMessageBox::Critical, tr("Invalid sensor ID for joint %1.").arg(t->item(row, NameColumn)->text()));
            return false;
        }
        (*joints)[row] = static_cast<uint8_t>(id);
    }
    return true;
}

void YTBoneMapGeneratorDlg::on_Ok_clicked()
{
    JoinSensorMap::JointMap joints;
    // The table is checked before a file name is asked for; a bad cell leaves the dialog open and
    // filePath_ unchanged.
    if (!collectMap(&joints))
        return;
    // A path kept from an earlier load is written to without asking again.
    if (filePath_.isEmpty()) {
        filePath_ =
            Prompts::saveFileName(this, tr("Save File"), YTFolderManager::documentsFolder(), tr("XML files (*.xml)"));
        if (filePath_.isEmpty())
            return;
    }
    JoinSensorMap map(joints);
    if (!map.save(QFile::encodeName(filePath_).toStdString())) {
        const QString shown = QDir::toNativeSeparators(filePath_);
        // Forgetting the path lets the next Ok ask for another place instead of failing on the
        // same one.
        filePath_.clear();
        tellUser(QMessageBox::Critical, tr("The bone map cannot be written to %1.").arg(shown));
        return;
    }
    accept();
}

void YTBoneMapGeneratorDlg::on_Cancel_clicked()
{
    reject();
}
