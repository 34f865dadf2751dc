/*
 * Loads the tablet model, reduces it to one stone with its label, and supplies the easing and
 * drawing for its slide.
 */
#include "ui/game/TitlePlate.h"

#include "render/DXDirect3DDevice.h"
#include "render/Visualizator.h"
#include "ui/framework/ModelView.h"

bool LoadTablet(CModelView& view)
{
    if (!view.Load(kTabletModel, kTabletTexture, kTabletLabels))
        return false;
    view.SetPosition(kTabletX, kTabletY, kTabletScale);
    view.Rotate(3.14159265f / 2.0f, 1.0f, 0.0f, 0.0f);
    return true;
}

bool LoadTitlePlate(CModelView& view, const char* stone, const char* label)
{
    if (!LoadTablet(view))
        return false;
    // Everything is hidden first; done last, this would hide the stone and label too.
    view.ShowAllNodes(false);
    view.ShowNode(stone, true);
    view.ShowNode(label, true);
    return true;
}

float TitleSlideEase(float t)
{
    // A quarter of the way gives 0.125, three quarters 0.875; both halves meet at 0.5.
    return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
}

void DrawTitlePlateAlone(CModelView* view, CD3DVisualizator* visualizator)
{
    if (view == nullptr || visualizator == nullptr)
        return;
    if (visualizator->GetDevice() != nullptr && visualizator->GetDevice()->m_Device != nullptr)
        visualizator->GetDevice()->m_Device->ApplyStateBlock(CDXDirect3DDevice::s_DefaultStateBlocks[0]);
    view->Draw(*visualizator);
}
