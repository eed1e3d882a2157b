#pragma once
// Actors of the 3D stage.
namespace FigureStage {
// Version of the library's interface.
int figureStageInterfaceVersion();
}
