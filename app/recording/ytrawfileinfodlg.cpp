/*
 * Builds a dialog on raw recordings whose widgets drive one another through signals. A folder goes
 * to the file list, the chosen file name to the file detail, its info to the actor detail, and
 * from there names and character info come back to setActorName and setPeopleInfo. The fourteen
 * labels are filled by fixed index, so the constructor and setPeopleInfo must agree on their
 * number and order. Errors, invalid files and empty name lists lead to clearing code, so that
 * nothing of an earlier file stays on show.
 */
#include "app/recording/ytrawfileinfodlg.h"

#include "app/recording/rawfileviews.h"
#include "app/shell/feedback/prompts.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using zucore::solver::RawFileInfo;

namespace {

// Patterns of 26 characters, so the numbers line up in a fixed-width font.
const char* const kRfiDimensionLabels[12] = {
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "Head(cm):---------------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "Neck(cm):---------------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "Body(cm):---------------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "ShoulderWidth(cm):------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "UpperArm(cm):-----------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "ForeArm(cm):------------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "Palm(cm):---------------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "HipWidth(cm):-----------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "UpperLeg(cm):-----------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "LowerLeg(cm):-----------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "HeelHeight(cm):---------%1"),
    QT_TRANSLATE_NOOP("YTRawFileInfoDlg", "FootLength(cm):---------%1"),
};

}  // namespace

YTRawFileInfoDlg::YTRawFileInfoDlg(QWidget* parent)
    : QDialog(parent)
{
    resize(800, 600);
    setWindowIcon(QIcon(QStringLiteral(":/icon/AppInfo/Vexo.ico")));
    setWindowTitle(tr("Raw File Property"));
    // Takes only the "?" button out of the title bar; the other window flags stay as they were.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(6);
    outer->setContentsMargins(11, 11, 11, 11);
    auto* top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout"));
    top->setSpacing(6);
    m_filePath = new QLineEdit(this);
    m_filePath->setObjectName(QStringLiteral("filePath"));
    m_filePath->setReadOnly(true);
    m_browser = new QPushButton(tr("Browser..."), this);
    // The object name is functional here: connectSlotsByName finds on_browser_clicked through
    // "browser", so renaming one without the other leaves the button dead.
    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    top->addWidget(m_filePath);
    top->addWidget(m_browser);
    outer->addLayout(top);

    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(6);
    m_fileList = new FileList(this);
    m_fileList->setObjectName(QStringLiteral("ShowFile"));
    m_fileList->setMaximumWidth(300);
    row->addWidget(m_fileList);
    auto* middle = new QVBoxLayout;
    middle->setObjectName(QStringLiteral("verticalLayout_1"));
    middle->setSpacing(6);
    m_fileDetail = new FileDetail(this);
    m_fileDetail->setObjectName(QStringLiteral("FileDetail"));
    m_fileDetail->setMaximumWidth(220);
    m_fileDetail->setSelectionMode(QAbstractItemView::NoSelection);
    m_actorShow = new QListWidget(this);
    m_actorShow->setObjectName(QStringLiteral("actorShow"));
    m_actorShow->setMaximumWidth(220);
    middle->addWidget(m_fileDetail);
    middle->addWidget(m_actorShow);
    row->addLayout(middle);
    auto* right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_2"));
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    m_actorDetail = new ActorDetail(this);
    m_actorDetail->setObjectName(QStringLiteral("PeopleDetail"));
    right->addWidget(m_actorDetail, 1);
    // Label 0 takes the sensor mode, label 1 the front direction and labels 2 to 13 the twelve
    // body dimensions, which makes 14.
    for (int i = 0; i < 14; ++i) {
        auto* label = new QLabel(this);
        // As high as its lines in the font and language shown: a fixed height cuts the tops
        // off taller glyphs.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        right->addWidget(label);
        m_labels << label;
    }
    row->addLayout(right, 1);
    outer->addLayout(row, 1);

    connect(m_actorDetail, &ActorDetail::getActorName, this, &YTRawFileInfoDlg::setActorName);
    // The folder is passed on alone, whereas openWithDirectory calls setFilePath itself and adds
    // the file name to show.
    connect(this, &YTRawFileInfoDlg::getFilePath, m_fileList, [this](const QString& d) { m_fileList->setFilePath(d); });
    connect(m_fileList, &QListWidget::itemClicked, m_fileList, &FileList::setFileName);
    connect(m_fileList, &FileList::sig_filePathChanged, m_actorDetail, &ActorDetail::onGetFilePath);
    connect(m_fileList, &FileList::getFileName, m_fileDetail, &FileDetail::getFileName);
    connect(m_fileDetail, &FileDetail::setPeopleInfo, m_actorDetail, &ActorDetail::setPeopleInfo);
    // Besides real clicks, this carries the signal that setActorName emits by hand for the first
    // row.
    connect(m_actorShow, &QListWidget::itemClicked, m_actorDetail, &ActorDetail::getActor);
    connect(m_actorDetail, &ActorDetail::getPeopleInfo, this, &YTRawFileInfoDlg::setPeopleInfo);
    connect(m_fileList, &FileList::error, this, &YTRawFileInfoDlg::getError);
    // An unreadable file leaves nothing of the previous file's characters on screen.
    connect(m_fileDetail, &FileDetail::invalidFile, this, &YTRawFileInfoDlg::clearCharacters);
    // Must come after the children have their object names. It already connects the browse button,
    // so an explicit connect for it as well would run the slot twice per click.
    QMetaObject::connectSlotsByName(this);
}

YTRawFileInfoDlg::~YTRawFileInfoDlg() = default;

// An empty directory leaves the list and the path field untouched. The field is set directly,
// without emitting getFilePath, because that signal would list the folder again without
// `fileName`.
void YTRawFileInfoDlg::openWithDirectory(const QString& directory, const QString& fileName)
{
    if (directory.isEmpty()) return;
    m_fileList->setFilePath(directory, fileName);
    m_filePath->setText(directory);
}

// The dialog starts from the folder now in the path field. An empty result changes nothing;
// otherwise the signal takes the folder to the file list.
void YTRawFileInfoDlg::on_browser_clicked()
{
    const QString dir = Prompts::existingDirectory(this, tr("File Explore"), m_filePath->text());
    if (dir.isEmpty()) return;
    m_filePath->setText(dir);
    emit getFilePath(dir);
}

void YTRawFileInfoDlg::clearLabels()
{
    for (QLabel* l : m_labels) l->clear();
}

// Clears what belongs to the characters only; the file list and the file detail keep their
// content, unlike in getError.
void YTRawFileInfoDlg::clearCharacters()
{
    m_actorShow->clear();
    clearLabels();
    m_actorDetail->clearDrawing();
}

void YTRawFileInfoDlg::getError(int code)
{
    m_actorShow->clear();
    m_fileDetail->clear();
    clearLabels();
    m_actorDetail->clearDrawing();
    // Code 3 keeps the file list, so another file can still be picked from it; with other codes
    // the list is emptied too.
    if (code != 3) m_fileList->clear();
}

// Adds one row per name, in order, because setPeopleInfo uses the row number as the character's
// index. Skipping an unnamed entry would shift all characters after it.
void YTRawFileInfoDlg::setActorName(const QStringList& names)
{
    m_actorShow->clear();
    if (names.isEmpty()) {
        clearLabels();
        m_actorDetail->clearDrawing();
        return;
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString& n = names.at(i);
        // A single space counts as no name too. The substitute carries the index behind a fixed
        // zero: entry 2 becomes "Avatar02" and entry 10 "Avatar010".
        const bool unnamed = n.isEmpty() || n == QLatin1String(" ");
        m_actorShow->addItem(unnamed ? QStringLiteral("Avatar0%1").arg(i) : n);
    }
    m_actorShow->setCurrentRow(0);
    m_actorShow->item(0)->setSelected(true);
    // Selecting a row in code does not emit itemClicked, so it is emitted here to show the first
    // character as if the user had clicked it. Row 0 exists, since an empty list has returned
    // above.
    emit m_actorShow->itemClicked(m_actorShow->item(0));
}

// Shows the character of the current row. The labels are cleared first, so an invalid character
// leaves them blank instead of showing the previous one's values.
void YTRawFileInfoDlg::setPeopleInfo(const RawFileInfo& info)
{
    clearLabels();
    const zucore::solver::RawFileCharacterInfo c = info.characterInfo(m_actorShow->currentRow());
    if (!c.isValid()) return;
    QString mode;
    switch (c.combinationMode()) {
    case 0:
    case 4:
        mode = tr("ArmOnly");
        break;
    case 1:
        mode = tr("UpperBody");
        break;
    case 2:
        mode = tr("FullBody");
        break;
    case 3:
        mode = tr("LowerBody");
        break;
    case 5:
        mode = tr("Unknown");
        break;
    // A mode outside 0 to 5 leaves the text empty, and the label then shows its caption alone.
    default:
        break;
    }
    m_labels[0]->setText(tr("SensorCombinationModes:%1").arg(mode));
    const auto dir = c.frontDirection();
    m_labels[1]->setText(
        tr("FrontDirection :x=%1 y=%2 z=%3\n-------------------------------").arg(dir[0]).arg(dir[1]).arg(dir[2]));
    const auto dims = c.bodyDimensions();
    // Values are multiplied by 100 to give the centimetres the captions announce: 0.25 is shown as
    // 25. Index 0 writes label 2 and index 11 writes label 13, the last one.
    for (int i = 0; i < 12; ++i)
        m_labels[2 + i]->setText(tr(kRfiDimensionLabels[i]).arg(double(dims[size_t(i)] * 100.0f)));
}
