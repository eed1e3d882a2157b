#pragma once
// A picture above a text: the wizard's instructions on the pages without a view.
#include <QString>
#include <QWidget>

class QLabel;

class TipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TipWidget(QWidget* parent = nullptr);

    // Loads the picture at the resource path; one that does not load leaves the label empty.
    void setPicture(const QString& path);
    void setText(const QString& text);

    QString picturePath() const { return path_; }
    QLabel* pictureLabel() const { return picture_; }
    QLabel* textLabel() const { return text_; }

private:
    QLabel* picture_;
    QLabel* text_;
    QString path_;
};
