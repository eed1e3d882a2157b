/*
 * Offers body-size profiles by title and shows the lengths of the chosen one. Arriving profiles
 * are only stored in profiles_; refreshTitles then decides whether the default belongs in that map
 * and rebuilds the combo box from it. A change of the combo box's text fills the tree through
 * onShowBodySizeDetail. The map holds plain pointers: received profiles are not deleted here and
 * must stay alive while listed, whereas the default is a child of the page.
 */
#include "harvester/bodysize.h"

#include <QLabel>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "harvester/bodydimension.h"
#include "harvester/rawfileoperator.h"
#include "ui_bodysize.h"

BodySize::BodySize(RawFileOperator* converter, QWidget* parent)
    : QWizardPage(parent)
    , ui_(new Ui::BodySize)
    , converter_(converter)
{
    ui_->setupUi(this);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("label_defaultNote"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    note_->hide();
    ui_->verticalLayout->addWidget(note_);
    onLanguageChanged();
    connect(ui_->comboBox, &QComboBox::currentTextChanged, this, &BodySize::onShowBodySizeDetail);
}

BodySize::~BodySize()
{
    delete ui_;
}

void BodySize::onSetBodyDimensionList(QString strTitle, BodyDimension* bodyDimension)
{
    // The first profile received under a title wins and later ones are ignored. The combo box
    // shows a new title only after refreshTitles.
    if (!bodyDimension || isContainsTitle(strTitle))
        return;
    profiles_.insert(strTitle, bodyDimension);  // a received profile replaces the default one
}

bool BodySize::isContainsTitle(QString strText)
{
    const BodyDimension* p = profiles_.value(strText, nullptr);
    // The default does not count as known, so a received profile with the same title can take its
    // place.
    return p && p != default_;
}

BodyDimension* BodySize::profileOf(const QString& title) const
{
    return profiles_.value(title, nullptr);
}

void BodySize::refreshTitles()
{
    // Nothing came from the capture program (a new installation has no profile yet): its
    // default body size is offered, so that an import can go on.
    // The default object stays alive: an import that began with it may still use it.
    if (profiles_.isEmpty() || (profiles_.size() == 1 && isDefaultOffered())) {
        if (!default_) {
            default_ = new BodyDimension(this);
            default_->setName(QString::fromLatin1(kDefaultTitle));
        }
        profiles_.insert(default_->name(), default_);
        note_->show();
    } else {
        // Removes the entry only while it is the default itself. If a received profile took the
        // title "Male170", isDefaultOffered() is false and that profile stays.
        if (isDefaultOffered())
            profiles_.remove(default_->name());
        note_->hide();
    }
    // Clearing can signal an empty title, which onShowBodySizeDetail ignores. The map's keys come
    // sorted, so the first title in sort order becomes current, not the first received.
    ui_->comboBox->clear();
    ui_->treeWidget->clear();
    ui_->comboBox->addItems(profiles_.keys());
    if (ui_->comboBox->count() > 0)
        ui_->comboBox->setCurrentIndex(0);
    onShowBodySizeDetail(ui_->comboBox->currentText());
}

QString BodySize::currentTitle() const
{
    return ui_->comboBox->currentText();
}

void BodySize::onShowBodySizeDetail(QString strBodyName)
{
    if (strBodyName.isEmpty())
        return;
    BodyDimension* profile = profileOf(strBodyName);
    ui_->treeWidget->clear();
    // A title without a profile still gets its top row, just with no lengths beneath it.
    auto* top = new QTreeWidgetItem(ui_->treeWidget, QStringList{strBodyName});
    if (profile) {
        const BodyDimension::Lengths& l = profile->lengths();
        // QT_TR_NOOP only marks the labels for translation; tr() below looks them up each time, so
        // the rows follow the current language.
        const struct {
            const char* label;
            int index;
        } rows[12] = {{QT_TR_NOOP("Head"), BodyDimension::Head}, {QT_TR_NOOP("Neck"), BodyDimension::Neck},
            {QT_TR_NOOP("Body"), BodyDimension::Body}, {QT_TR_NOOP("Shoulder Width"), BodyDimension::ShoulderWidth},
            {QT_TR_NOOP("Upper Arm"), BodyDimension::UpperArm}, {QT_TR_NOOP("Forearm"), BodyDimension::ForeArm},
            {QT_TR_NOOP("Palm"), BodyDimension::Palm}, {QT_TR_NOOP("Hip Width"), BodyDimension::HipWidth},
            {QT_TR_NOOP("Upper Leg"), BodyDimension::UpperLeg}, {QT_TR_NOOP("Lower Leg"), BodyDimension::LowerLeg},
            {QT_TR_NOOP("Heel Height"), BodyDimension::HeelHeight},
            {QT_TR_NOOP("Foot Length"), BodyDimension::FootLength}};
        // Two decimals in the profile's own centimetres: 25.0 reads "25.00".
        for (const auto& r : rows)
            new QTreeWidgetItem(top, QStringList{tr(r.label), QString::number(l[r.index], 'f', 2)});
    }
    top->setExpanded(true);
    ui_->treeWidget->setColumnWidth(0, ui_->treeWidget->width() / 2);
}

QStringList BodySize::shownRows() const
{
    QStringList rows;
    if (QTreeWidgetItem* top = ui_->treeWidget->topLevelItem(0))
        for (int i = 0; i < top->childCount(); ++i)
            rows << top->child(i)->text(0) + QLatin1Char('=') + top->child(i)->text(1);
    return rows;
}

int BodySize::nextId() const
{
    const RawFileOperator* op = converter_ ? converter_ : RawFileOperator::instance();
    // Going to 3 skips the candidate page. The placement is asked for on each call, so the answer
    // follows the operator's current state.
    return op->placementAmbiguous() ? 2 : 3;
}

void BodySize::onLanguageChanged()
{
    setWindowTitle(QStringLiteral("WizardPage"));
    setSubTitle(tr("Set Body Size"));
    ui_->label->setText(tr("Body size:"));
    note_->setText(tr("No body-size profile came from Vexo Sorbel, so its default body size is offered. To use your "
                      "own sizes, add a profile in Vexo Sorbel's Body Size Manager (Window > Panels > Body Size "
                      "Manager) and start the import again."));
    // Builds the rows again, as their labels were translated when they were made. With no title
    // chosen yet this does nothing.
    onShowBodySizeDetail(ui_->comboBox->currentText());
}

bool BodySize::isDefaultOffered() const
{
    // A missing title yields null, which cannot equal default_ once that is known to be set.
    return default_ && profiles_.value(default_->name()) == default_;
}
