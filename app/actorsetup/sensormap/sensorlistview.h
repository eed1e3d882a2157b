#pragma once
// A sensor map that starts with every bone hidden; bones shown later are drawn in the
// colour of a fully received sensor. Used to show the bones a recorded character uses.
#include "app/actorsetup/sensormap/modelview.h"

class SensorListView : public ModelView
{
    Q_OBJECT
public:
    explicit SensorListView(QWidget* parent = nullptr);
    ~SensorListView() override;

    void onNodeAdded(QGraphicsItem* node) override;
};
