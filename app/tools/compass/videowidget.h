#pragma once
// The two rotation options shown before the collection: a picture per option that changes
// under the mouse, with its caption, and the instruction below them. A click on a picture plays
// its clip over it (a second click stops it); at the clip's end the picture comes back. Without
// a media service the pictures simply stay.
#include <QString>
#include <QWidget>

class ClipPlayer;
class ClipView;
class QLabel;

class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget* parent = nullptr);
    ~VideoWidget() override;

    QLabel* optionLabel(int i) const { return i == 0 ? first_ : second_; }
    ClipView* clipView(int i) const { return i == 0 ? view1_ : view2_; }
    // The option whose clip plays, or -1.
    int playingOption() const { return playing_; }
    // The clip of an option, beside the program.
    static QString clipPath(int option);
    // Replaces the player (not owned); tests pass a double.
    void setPlayer(ClipPlayer* player);
    void retranslate();

public slots:
    // Stops a clip, hides the panel and shows both plain pictures.
    void onStopVideo();
    // Plays an option's clip, or stops it when it plays.
    void toggleOption(int option);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString picture(int option, bool hover);
    void stopClip();

    QLabel* first_;
    QLabel* second_;
    QLabel* caption1_;
    QLabel* caption2_;
    QLabel* text_;
    ClipPlayer* ownPlayer_;
    ClipPlayer* player_;
    int playing_ = -1;
    ClipView* view1_;
    ClipView* view2_;
};
