/*
 * The shared registry is made on first use; after a release, the next call makes a fresh one with
 * nothing registered.
 */
#include "stage/frameexchange/scene_cfg_share.h"

namespace FrameExchange {

SceneCfgShare* SceneCfgShare::mp_Ins = nullptr;

SceneCfgShare* SceneCfgShare::instance()
{
    if (!mp_Ins)
        mp_Ins = new SceneCfgShare();
    return mp_Ins;
}

void SceneCfgShare::releaseIns()
{
    delete mp_Ins;
    mp_Ins = nullptr;
}

SceneCfgShare::~SceneCfgShare() = default;

}  // namespace FrameExchange
