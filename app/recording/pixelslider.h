#pragma once
// One limb's contact strip: a window of frames drawn as pixel columns (contact or not), the
// current frame as a marker and, while the right button drags, the selected frames. The
// left button moves the current frame; a right-drag selects frames and opens a menu of
// edits and recalculations. The strip only reports frames; its owner talks to the solver.
#include <QColor>
#include <QImage>
#include <QVector>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;

class PixelSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(long value READ value WRITE setValue)
public:
    explicit PixelSlider(QWidget* parent = nullptr);
    ~PixelSlider() override;

    // Opens the context menu at a global position and returns once it has closed. The
    // default runs the menu's own event loop; tests put a function of their own here.
    using MenuRunner = std::function<void(QMenu* menu, const QPoint& globalPos)>;
    // Empty: the default. Returns the runner it replaces.
    static MenuRunner setMenuRunner(MenuRunner runner);

    long value() const { return m_value; }
    long minValue() const { return m_minValue; }
    long maxValue() const { return m_maxValue; }
    long minBound() const { return m_minBound; }
    long maxBound() const { return m_maxBound; }
    double pixelsPerFrame() const { return m_pixelsPerFrame; }
    bool isUsed() const { return m_used; }
    bool isEditable() const { return m_editable; }
    bool isSelecting() const { return m_selecting; }
    bool isSmoothFactorEnabled() const { return m_smoothFactorEnabled; }
    long selectionAnchor() const { return m_anchor; }
    long selectionEnd() const { return m_end; }
    const QVector<bool>& frameInfo() const { return m_frameInfo; }
    // Frames the user edited: drawn at least kMinEditWidth pixels wide, whatever the zoom,
    // with a mark along the top edge in the edit colour.
    const QVector<bool>& editedFrames() const { return m_edited; }
    void setEditedFrames(QVector<bool> edited);
    QColor editedColour() const { return m_editedColour; }
    static constexpr int kMinEditWidth = 3;
    static constexpr int kEditMarkHeight = 3;
    QMenu* contextMenu() const { return m_menu; }

    // The frame under widget pixel x, inside the window.
    long frameAt(int x) const;
    // Where the marker of a frame stands, and the band repainted when it moves.
    int markerX(long frame) const;
    QRect markerBand(long frame) const;

    QColor markerColour() const { return m_markerColour; }
    QColor unusableColour() const { return m_unusableColour; }
    QColor uncontactColour() const { return m_uncontactColour; }
    QColor contactColour() const { return m_contactColour; }
    QColor selectionColour() const { return m_selectionColour; }

signals:
    void valueChanged(long value);
    void valueChanged2(long begin, long end);
    void menuAboutToHide(long begin, long end);
    void minMaxBoundChanged(long min, long max);
    void minMaxValueChanged(long min, long max);
    void contactActionClicked(long begin, long end);
    void uncontactActionClicked(long begin, long end);
    void defaultActionClicked(long begin, long end);
    void recalcSelectedActionClicked(long begin, long end);
    void recalcCurrentToEndActionClicked(long current);
    void recalcAllActionClicked();

public slots:
    void retranslateUi();
    void setPixmap(QVector<bool> frameInfo);
    void clearPixmap();
    void setUsed(bool used = true);
    void setEditable(bool enable = true);
    void setSmoothFactorEnabled(bool enable = true);
    void setValue(long value);
    void setValuePrivate(long value);
    void setMinMaxBound(long minBound, long maxBound);
    void setMinMaxBoundPrivate(long minBound, long maxBound);
    void setMinMaxValue(long minValue, long maxValue);
    void setMinMaxValuePrivate(long minValue, long maxValue);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool takesMouse() const { return m_used && m_editable; }
    void updatePixelsPerFrame();
    void moveValue(int frame, bool notify);
    void applyBound(int minBound, int maxBound, bool notify);
    void applyValueRange(int minValue, int maxValue, bool notify);
    void takeFrameAt(int x);
    void showSelectionTip(const QPoint& globalPos, int msec);
    void onMenuAboutToHide();
    long selectionBegin() const { return qMin(m_anchor, m_end); }
    long selectionLast() const { return qMax(m_anchor, m_end); }

    int m_minValue = 0;
    int m_maxValue = 99;
    int m_minBound = 0;
    int m_maxBound = 99;
    int m_value = 0;
    QVector<bool> m_frameInfo;
    QVector<bool> m_edited;
    QColor m_markerColour{54, 135, 198, 255};
    QColor m_unusableColour{56, 77, 101, 255};
    QColor m_uncontactColour{48, 52, 58, 255};
    QColor m_contactColour{24, 26, 28, 255};
    QColor m_editedColour{232, 160, 32, 255};
    QColor m_selectionColour{140, 186, 233, 255};
    bool m_selecting = false;
    bool m_smoothFactorEnabled = false;
    bool m_used = false;
    bool m_editable = true;
    int m_anchor = 0;
    int m_end = 0;
    double m_pixelsPerFrame = 0.0;
    QMenu* m_menu = nullptr;
    QAction* m_contactAction = nullptr;
    QAction* m_uncontactAction = nullptr;
    QAction* m_defaultAction = nullptr;
    QAction* m_recalcSelectedAction = nullptr;
    QAction* m_recalcToEndAction = nullptr;
    QAction* m_recalcAllAction = nullptr;
    QImage m_line;  // one pixel row of widget width, kept between paints
};
