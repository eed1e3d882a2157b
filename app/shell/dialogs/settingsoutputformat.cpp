/*
 * Offers seven output choices in two groups, and on saving stores and applies those that differ
 * from what was loaded. The constructor builds the widgets, readSettings fills the members from
 * the store, and refresh fills the widgets from the members, so the last two must run in that
 * order. Each list entry carries the number that is stored and passed to OutputSettings; its text
 * and position are for display only. save reads those numbers back and compares them with the
 * members.
 */
#include "app/shell/dialogs/settingsoutputformat.h"

#include "app/shell/dialogs/settingsvalues.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "zucore/solver/outputsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using settingsvalues::selectedData;
using settingsvalues::storedBool;
using settingsvalues::storedInt;

QLabel* rowLabel(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// With plainView the drop-down gets its own QListView in place of the one the combo box creates;
// the box is its parent and deletes it.
QComboBox* list(const char* name, QWidget* parent, bool plainView = false)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    if (plainView)
        box->setView(new QListView(box));
    return box;
}

}  // namespace

SettingsOutputFormat::SettingsOutputFormat(QWidget* parent)
    : SettingsPageTemplate(parent)
{
    setObjectName(QStringLiteral("SettingsOutputFormat"));
    auto* layout = new QVBoxLayout(this);
    auto* bvh = new QGroupBox(tr("BVH Data"), this);
    bvh->setObjectName(QStringLiteral("groupBox"));
    auto* bvhForm = new QFormLayout(bvh);
    freq_ = list("mFreq", bvh);
    rotation_ = list("mRotation", bvh);
    displacement_ = new QCheckBox(tr("Displacement"), bvh);
    displacement_->setObjectName(QStringLiteral("mDisplacementCheck"));
    reference_ = new QCheckBox(tr("Reference"), bvh);
    reference_->setObjectName(QStringLiteral("mReferenceCheck"));
    bvhForm->addRow(rowLabel(tr("Frequency reducing:"), "label_9", bvh), freq_);
    bvhForm->addRow(rowLabel(tr("Rotation:"), "label_2", bvh), rotation_);
    // The empty label fills the label column, so the check box lines up with the lists above it.
    bvhForm->addRow(rowLabel(QString(), "label_3", bvh), displacement_);
    bvhForm->addRow(rowLabel(QString(), "label_4", bvh), reference_);

    auto* calc = new QGroupBox(tr("Calculation Data"), this);
    calc->setObjectName(QStringLiteral("calcGroup"));
    auto* calcForm = new QFormLayout(calc);
    quaternion_ = list("mCalcQuaternion", calc, true);
    acceleration_ = list("mCalcAcc", calc, true);
    gyro_ = list("mGyro", calc, true);
    calcForm->addRow(rowLabel(tr("Quaternion:"), "label_6", calc), quaternion_);
    calcForm->addRow(rowLabel(tr("Acceleration:"), "label_7", calc), acceleration_);
    calcForm->addRow(rowLabel(tr("Angular velocity:"), "label_8", calc), gyro_);
    layout->addWidget(bvh);
    layout->addWidget(calc);
    layout->addStretch(1);

    readSettings();
    refresh();
}

QString SettingsOutputFormat::title() const
{
    return tr("Output Format");
}

// Changes only the members; the widgets keep showing the old values until refresh runs.
void SettingsOutputFormat::readSettings()
{
    QSettings* s = shellContext().settings;
    freqRatio_ = storedInt(s, SettingsKey::Freq, SettingsDefault::Freq);
    rotationOrder_ = storedInt(s, SettingsKey::Rotation, SettingsDefault::Rotation);
    displacementOn_ = storedBool(s, SettingsKey::Displacement, SettingsDefault::Displacement);
    referenceOn_ = storedBool(s, SettingsKey::Reference, SettingsDefault::Reference);
    quaternionType_ = storedInt(s, SettingsKey::CalcQuaternion, SettingsDefault::CalcQuaternion);
    accelerationType_ = storedInt(s, SettingsKey::CalcAcceleration, SettingsDefault::CalcAcceleration);
    gyroType_ = storedInt(s, SettingsKey::CalcGyro, SettingsDefault::CalcGyro);
}

void SettingsOutputFormat::refresh()
{
    freq_->clear();
    // The text is a fraction but the number behind it is the divisor: "1/4" carries 4, and 4 is
    // what gets stored and applied.
    freq_->addItem(tr("1"), 1);
    freq_->addItem(tr("1/2"), 2);
    freq_->addItem(tr("1/4"), 4);
    freq_->addItem(tr("1/8"), 8);
    rotation_->clear();
    // The names come from OutputSettings, so the list shows that class's own name for each order
    // number.
    for (int order : {0, 1, 2, 3, 4, 5})
        rotation_->addItem(QLatin1String(zucore::solver::OutputSettings::rotationOrderName(order)), order);
    quaternion_->clear();
    quaternion_->addItem(tr("Sensor global"), 0);
    quaternion_->addItem(tr("Bone global"), 1);
    quaternion_->addItem(tr("Bone local"), 2);
    // The number 4 stands before 3 here, so position and value differ: a stored 3 selects the
    // fifth entry, index 4. Code that used the index as the value would swap the two BVH choices.
    quaternion_->addItem(tr("BVH local"), 4);
    quaternion_->addItem(tr("BVH global"), 3);
    // Both lists offer the same two frames with the same numbers, so they are filled together.
    for (QComboBox* box : {acceleration_, gyro_}) {
        box->clear();
        box->addItem(tr("Sensor local"), 0);
        box->addItem(tr("Sensor global"), 1);
    }
    // Selection follows filling, because findData can only find entries already present. A stored
    // ratio of 3 matches none of 1, 2, 4 and 8, so the list ends up without a selection, not on
    // its first entry.
    freq_->setCurrentIndex(freq_->findData(freqRatio_));
    rotation_->setCurrentIndex(rotation_->findData(rotationOrder_));
    quaternion_->setCurrentIndex(quaternion_->findData(quaternionType_));
    acceleration_->setCurrentIndex(acceleration_->findData(accelerationType_));
    gyro_->setCurrentIndex(gyro_->findData(gyroType_));
    displacement_->setChecked(displacementOn_);
    reference_->setChecked(referenceOn_);
}

bool SettingsOutputFormat::save()
{
    QSettings* s = shellContext().settings;
    // Without a settings store the writes are skipped, but the choices still reach OutputSettings
    // and hold for the running program.
    auto store = [s](const char* key, const QVariant& value) {
        if (s)
            s->setValue(QLatin1String(key), value);
    };
    zucore::solver::OutputSettings& out = zucore::solver::OutputSettings::instance();
    // A list without a selection (a stored value outside it) writes nothing and calls nothing.
    int freq = 0;
    if (selectedData(freq_, &freq) && freq != freqRatio_) {
        store(SettingsKey::Freq, freq);
        out.setDataOutputFrequencyRatio(freq);
    }
    int rotation = 0;
    const bool haveRotation = selectedData(rotation_, &rotation);
    const bool displacement = displacement_->isChecked();
    // Rotation and displacement go out in a single call, so a change to either sends both. If
    // order 2 was loaded and only the check box changes, 2 is stored again and passed on with the
    // new flag.
    if ((haveRotation && rotation != rotationOrder_) || displacement != displacementOn_) {
        // Without a selected rotation the loaded order goes into the call, since the call needs
        // one, but it is not written back to the store.
        const int order = haveRotation ? rotation : rotationOrder_;
        if (haveRotation)
            store(SettingsKey::Rotation, order);
        store(SettingsKey::Displacement, displacement);
        out.setBvhDataFormat(displacement, order);
    }
    const bool reference = reference_->isChecked();
    // A check box always has a value, so comparing it with the loaded one is enough here.
    if (reference != referenceOn_) {
        store(SettingsKey::Reference, reference);
        out.setBvhDataWithReference(reference);
    }
    int acc = 0;
    // Acceleration, angular velocity and quaternion each have a setter of their own, so each is
    // compared and applied independently of the others.
    if (selectedData(acceleration_, &acc) && acc != accelerationType_) {
        out.setAccelerationType(acc);
        store(SettingsKey::CalcAcceleration, acc);
    }
    int gyro = 0;
    if (selectedData(gyro_, &gyro) && gyro != gyroType_) {
        out.setGyroType(gyro);
        store(SettingsKey::CalcGyro, gyro);
    }
    int quaternion = 0;
    if (selectedData(quaternion_, &quaternion) && quaternion != quaternionType_) {
        out.setQuaternionType(quaternion);
        store(SettingsKey::CalcQuaternion, quaternion);
    }
    // Nothing is refused on this page, since the lists and check boxes offer only fixed choices.
    return true;
}
