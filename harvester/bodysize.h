#pragma once
// Page 1 of the import wizard: the received body-size profiles by title, the twelve lengths
// of the chosen one, and the next page (the candidate page after an ambiguous placement).
#include <QMap>
#include <QString>
#include <QWizardPage>

class BodyDimension;
class QLabel;
class RawFileOperator;

namespace Ui {
class BodySize;
}

class BodySize : public QWizardPage
{
    Q_OBJECT
public:
    // `converter` decides the next page (the process-wide one when null).
    explicit BodySize(RawFileOperator* converter = nullptr, QWidget* parent = nullptr);
    ~BodySize() override;

    // The title of the profile offered when the capture program sent none.
    static constexpr const char* kDefaultTitle = "Male170";

    // Empties the combo box and lists every title; the first becomes current. With no
    // profile received, the default body size is listed alone and a note says how to add one.
    void refreshTitles();
    // Whether the default body size is listed because no profile was received.
    bool isDefaultOffered() const;
    QString currentTitle() const;
    BodyDimension* profileOf(const QString& title) const;
    int nextId() const override;
    // The lengths shown, as their rows read (label, value) under the profile's row.
    QStringList shownRows() const;

public slots:
    // Keeps the profile under its title unless that title is known already.
    void onSetBodyDimensionList(QString strTitle, BodyDimension* bodyDimension);
    bool isContainsTitle(QString strText);
    void onShowBodySizeDetail(QString strBodyName);
    void onLanguageChanged();

private:
    Ui::BodySize* ui_;
    RawFileOperator* converter_;
    QMap<QString, BodyDimension*> profiles_;
    BodyDimension* default_ = nullptr;  // offered while no profile was received
    QLabel* note_ = nullptr;
};
