#pragma once
// The transport bar of an opened recording: first / previous / play back / play / next /
// last, loop, speed, the play range and the current frame. Shows the play controller's
// state and sends it the user's commands; every change happens on the GUI thread.
#include <QWidget>

#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

class PixelRuler;
class PlayControllerCallBack;
class QComboBox;
class QLineEdit;
class QPushButton;
class QwtRangeSlider;

class YTPlayControllerPanel : public QWidget, public DockPanel::IDelegate, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    explicit YTPlayControllerPanel(QWidget* parent = nullptr);
    ~YTPlayControllerPanel() override;

    // The speed of a rate entry (1.0 outside 0..6).
    static float rateOfIndex(int index);

    int rangeStart() const { return m_rangeStart; }
    int rangeEnd() const { return m_rangeEnd; }
    int lastFrame() const { return m_lastFrame; }
    PixelRuler* ruler() const { return m_pixRuler; }
    QwtRangeSlider* rangeSlider() const { return m_slider; }

    // ZUApplication::IDelegate
    void OnLanguageChanged() override;

public slots:
    void on_Button_First_clicked();
    void on_Button_Previous_clicked();
    void on_Button_Playback_clicked();
    void on_Button_Play_clicked();
    void on_Button_Next_clicked();
    void on_Button_Last_clicked();
    void on_Button_Repeat_clicked();
    void on_comboBox_Rate_currentIndexChanged(int index);

    void slotFileOpen(int total);
    void slotFileClose();
    void slotPlay();
    void slotReversePlay();
    void slotPause();
    void slotStop();
    void slotPlaying(int frame, int total);
    void slotGaugeValueChanged(int value);
    void slotRangeChanged(int low, int high);

signals:
    void sig_onTranslate();

private:
    void buildForm();
    void registerShortcuts();
    void applyRate(int index);
    void showPlayState(int state);
    void resetSlider(int lower, int upper);
    int position() const;

    PixelRuler* m_pixRuler = nullptr;
    QWidget* m_contactEdit = nullptr;
    QwtRangeSlider* m_slider = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_playback = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_repeat = nullptr;
    QComboBox* m_rate = nullptr;
    QLineEdit* m_frame = nullptr;
    PlayControllerCallBack* m_callback = nullptr;

    int m_rangeStart = 0;
    int m_rangeEnd = 100;
    int m_lastFrame = 0;
};
