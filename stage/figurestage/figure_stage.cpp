/*
 * Reports the library's interface version as a constant, 1.
 */
#include "stage/figurestage/figure_stage.h"

namespace FigureStage {
int figureStageInterfaceVersion() { return 1; }
}
