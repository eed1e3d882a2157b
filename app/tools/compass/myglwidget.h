#pragma once
// The point cloud: the compass samples of the collection in progress, drawn raw until there
// are enough of them to fit, then corrected by the fit, with axes and three discs to judge
// how well the rotations cover the sphere. The mouse orbits, the wheel zooms.
#include <QGLWidget>
#include <QPoint>
#include <QVector>

#include <vector>

#include "app/tools/compass/calcwork.h"
#include "app/tools/compass/compassfit.h"

struct GLUquadric;

class MyGLWidget : public QGLWidget
{
    Q_OBJECT
public:
    // From this many samples on the fitted points are drawn in place of the raw ones.
    static constexpr int kFitFrom = 150;
    static constexpr int kRefitStep = 15;

    explicit MyGLWidget(QWidget* parent = nullptr);
    ~MyGLWidget() override;

    double zoom() const { return zoom_; }
    float phi() const { return phi_; }
    float theta() const { return theta_; }
    int sampleCount() const { return points_.size(); }
    // The fit of the samples shown and the corrected points it keeps (fitted once per sample
    // set, and again after every kRefitStep new samples).
    const compasstool::CompassFit& fit();
    const std::vector<double>& fittedPoints();

public slots:
    void onNewPointArrived(const QVector<CalcWork::DataPoint>& points);
    void cleanPointData();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void runFit();
    void drawAxes();
    void drawAxisLabels();
    void drawScenery();
    void drawDiscs();
    void drawBackdrop();
    bool restoreBackdrop();
    void storeBackdrop();

    // What the arrows, discs and labels look like on screen depends only on this.
    struct Look {
        double eye[3];
        double up[3];
        double zoom;
        float clear[4];
        int width;
        int height;
        bool operator==(const Look& o) const;
    };
    Look look() const;

    QPoint pressPos_;
    QPoint movePos_;
    double eye_[3] = {0.1, 0.1, 0.1};
    double up_[3] = {0, 0.1, 0};
    double zoom_ = 15.0;
    float phi_ = 0;
    float theta_ = 0;
    float phi0_;
    float theta0_;
    GLUquadric* quadric_ = nullptr;
    unsigned scenery_ = 0;  // display list of the axes and discs, made at the first paint
    // The look of the last drawing of the arrows, discs and labels, and that drawing (colour
    // and depth) when it was kept, put back as it is while only the samples change.
    bool backdropDrawn_ = false;
    bool backdropValid_ = false;
    Look backdropLook_{};
    std::vector<unsigned char> backdropColour_;
    std::vector<unsigned> backdropDepth_;
    int width_ = 0;
    int height_ = 0;
    QVector<CalcWork::DataPoint> points_;
    int fittedCount_ = -1;
    compasstool::CompassFit fit_;
    std::vector<double> fitted_;
};
