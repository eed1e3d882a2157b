#pragma once

#include "zucore/solver/joinsensormap.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

class QTableWidget;
class QTableWidgetItem;
namespace Ui {
class BoneMapGeneratorDlg;
}

// Writes a joint-to-sensor map document by hand: one row per skeleton joint with its
// sensor id ("-" for none), shown in decimal or hexadecimal. Load and Save go through
// the solver's map document class, so what it writes is what the solver reads.
class YTBoneMapGeneratorDlg : public QDialog
{
    Q_OBJECT
public:
    explicit YTBoneMapGeneratorDlg(QWidget* parent = nullptr);
    ~YTBoneMapGeneratorDlg() override;

    int base() const { return base_; }
    const QString& filePath() const { return filePath_; }
    QTableWidget* table() const;

    // Number text as the dialog writes it: at least two characters, space padded,
    // lower-case hexadecimal digits.
    static QString numberText(int value, int base);

private slots:
    void TableWidgetItemChanged(QTableWidgetItem* item);
    void on_Ok_clicked();
    void on_Cancel_clicked();
    void on_checkBox_toggled(bool checked);
    void on_Load_clicked();

private:
    void fillTable();
    void clearSensors();
    // The map of the "Sensor ID" column. A cell that is neither "-" nor a number 0-255 in
    // the current base gives an error box naming its joint and false.
    bool collectMap(zucore::solver::JoinSensorMap::JointMap* joints);
    void tellUser(QMessageBox::Icon icon, const QString& text);

    Ui::BoneMapGeneratorDlg* ui_;
    int base_ = 10;
    QString filePath_;  // the document last loaded or saved; empty: Save asks for one
};
