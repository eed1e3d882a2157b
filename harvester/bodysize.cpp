#include "harvester/bodysize.h"

#include <QTreeWidgetItem>

#include "harvester/bodydimension.h"
#include "harvester/rawfileoperator.h"
#include "ui_bodysize.h"

BodySize::BodySize(RawFileOperator* converter, QWidget* parent)
    : QWizardPage(parent)
    , ui_(new Ui::BodySize)
    , converter_(converter)
{
    ui_->setupUi(this);
    connect(ui_->comboBox, &QComboBox::currentTextChanged, this, &BodySize::onShowBodySizeDetail);
}

BodySize::~BodySize()
{
    delete ui_;
}

void BodySize::onSetBodyDimensionList(QString strTitle, BodyDimension* bodyDimension)
{
    if (!bodyDimension || profiles_.contains(strTitle))
        return;
    profiles_.insert(strTitle, bodyDimension);
}

bool BodySize::isContainsTitle(QString strText)
{
    return profiles_.contains(strText);
}

BodyDimension* BodySize::profileOf(const QString& title) const
{
    return profiles_.value(title, nullptr);
}

void BodySize::refreshTitles()
{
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
    auto* top = new QTreeWidgetItem(ui_->treeWidget, QStringList{strBodyName});
    if (profile) {
        const BodyDimension::Lengths& l = profile->lengths();
        const struct {
            const char* label;
            int index;
        } rows[12] = {{"Head", BodyDimension::Head}, {"Neck", BodyDimension::Neck}, {"Body", BodyDimension::Body},
            {"Shoulder Width", BodyDimension::ShoulderWidth}, {"Upper Arm", BodyDimension::UpperArm},
            {"Forearm", BodyDimension::ForeArm}, {"Palm", BodyDimension::Palm}, {"Hip Width", BodyDimension::HipWidth},
            {"Upper Leg", BodyDimension::UpperLeg}, {"Lower Leg", BodyDimension::LowerLeg},
            {"Heel Height", BodyDimension::HeelHeight}, {"Foot Length", BodyDimension::FootLength}};
        for (const auto& r : rows)
            new QTreeWidgetItem(top, QStringList{QString::fromLatin1(r.label), QString::number(l[r.index], 'f', 2)});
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
    return op->placementAmbiguous() ? 2 : 3;
}

void BodySize::onLanguageChanged()
{
    setWindowTitle(QStringLiteral("WizardPage"));
    setSubTitle(tr("Set BodySize"));
    ui_->label->setText(tr("BobySize:"));
}
