#pragma once
// The two rotation options shown before the collection: a picture per option that changes
// under the mouse, with its caption, and the instruction below them.
#include <QWidget>

class QLabel;

class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget* parent = nullptr);

    QLabel* optionLabel(int i) const { return i == 0 ? first_ : second_; }
    void retranslate();

public slots:
    // Hides the panel and shows both plain pictures.
    void onStopVideo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString picture(int option, bool hover);

    QLabel* first_;
    QLabel* second_;
    QLabel* caption1_;
    QLabel* caption2_;
    QLabel* text_;
};
