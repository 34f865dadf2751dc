#include "world/units/SceneModelUnit.h"

CFakeUnit::~CFakeUnit()
{
    scene.Destroy();
    scene.SetOwner(nullptr);
    sceneFigures.clear();
    sceneArray2.clear();
    sceneArray3.clear();
    sceneArray4.clear();
}

int CFakeUnit::Init()
{
    scene.Clear();
    scene.SetOwner(this);
    return CUnit::Init();
}

void CFakeUnit::Done()
{
    scene.Destroy();
    scene.SetOwner(nullptr);
    CUnit::Done();
    sceneFigures.clear();
}
