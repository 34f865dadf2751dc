// The bare world view: the client world full screen with no panels, played through the world and
// camera hooks only.
#pragma once
#include "ui/framework/InterfaceScreen.h"

class CWorldViewScreen : public CInterfaceScreen {
public:
    static constexpr int kScreenId = 7;
    explicit CWorldViewScreen(CInterface3D* owner) : CInterfaceScreen(owner) {}

    bool Draw3D(CD3DVisualizator* visualizator) override;
    void Create() override;
    void Destroy() override;
};
