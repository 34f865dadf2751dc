// The base of every screen on the root's stack: an element with owned children and input hooks.
// Input goes to the hooks first, then to the visible children, and stops at the first that reports
// it handled; the draw passes go down to the visible children.
#pragma once
#include <vector>

#include "ui/framework/InterfaceElement.h"

class CUnit;

class CInterfaceScreen : public CInterfaceElement {
public:
    explicit CInterfaceScreen(CInterface3D* owner);
    ~CInterfaceScreen() override;

    // Called by the root right after the screen became the top, and before it is deleted.
    virtual void Create() = 0;
    virtual void Destroy() = 0;
    virtual void OnChildClosed(int) {}
    virtual void OnUnitsChanged(void*, int, int) {}
    virtual void OnUnitSelected(CUnit*) {}
    virtual void OnUnitDeselected(CUnit*) {}
    // 0 from the game, 1 from the "endofgame" script message.
    virtual void OnGameOver(int) {}
    // Kind 42 say, 43 blocking say; the text key is null from the network.
    virtual void OnSay(int, int, const char*) {}
    virtual void OnQuestMessage(const char*, float) {}
    virtual void OnBriefing(const char*) {}
    // True when the save was made; asked again next update otherwise.
    virtual bool AutoSave() { return false; }
    virtual void OnPlayersChanged(bool) {}
    virtual void OnTradeEvent(void*, void*, void*) {}
    virtual void OnNetworkModeChanged(int) {}
    virtual void RefreshAssortment() {}
    virtual void SaveScreenState() {}
    // The screen's tutorial page, or null.
    virtual const char* GetTutorialName() { return nullptr; }
    // False while the screen is still coming in (a sliding title plate) and ignores input.
    virtual bool TakesInput() const { return true; }

    void AddChild(CInterfaceElement* element);
    // Removes and deletes a child; the dispatch walk copes with it.
    void RemoveChild(CInterfaceElement* element);
    void AddInputHook(CInputHandler* handler);
    const std::vector<CInputHandler*>& GetInputHooks() const { return m_Hooks; }
    const std::vector<CInterfaceElement*>& GetChildren() const { return m_Children; }

    void Activate(bool active) override;
    bool Draw3D(CD3DVisualizator* visualizator) override;
    void UpdateTooltips(int value) override;
    void DrawSurfaces() override;
    void DrawTooltips() override;
    void Tick() override;

    void Cancel() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    void OnMouseMove(uint32_t keys, int x, int y) override;
    void OnRButtonDown(uint32_t keys, int x, int y) override;
    void OnRButtonUp(uint32_t keys, int x, int y) override;
    void OnLButtonDblClk(uint32_t keys, int x, int y) override;
    void OnRButtonDblClk(uint32_t keys, int x, int y) override;
    void OnKeyDown(uint32_t key, int repeat, int flags) override;
    void OnChar(uint32_t key, int repeat, int flags) override;
    void OnKeyUp(uint32_t key, int repeat, int flags) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override;

protected:
    template <class Call>
    void DispatchMouse(int x, int y, Call call);
    template <class Call>
    void DispatchKey(Call call);

    std::vector<CInterfaceElement*> m_Children;
    std::vector<CInputHandler*> m_Hooks;
};
