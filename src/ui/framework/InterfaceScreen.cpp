/*
 * Passes input, drawing and ticks from a screen to its hooks and children. Each input override
 * wraps its event in a lambda and gives it to DispatchMouse or DispatchKey, which leave the
 * outcome in m_Handled. Most walks over the children go by index, because a handler may change the
 * list on the way. Drawing handles the screen's own pieces first and then the children in list
 * order, so of two overlapping children the earlier one is offered the mouse first while the later
 * one is drawn last.
 */
#include "ui/framework/InterfaceScreen.h"

#include <algorithm>

#include "platform/D3DDevice.h"
#include "render/DXDirect3DDevice.h"
#include "render/Visualizator.h"
#include "ui/framework/Interface3D.h"

CInterfaceScreen::CInterfaceScreen(CInterface3D* owner) : CInterfaceElement(owner) {}

// Hooks and children are both deleted here, so one object must not be registered as both. A
// child's destructor must not call RemoveChild either, as that would change the list during this
// loop.
CInterfaceScreen::~CInterfaceScreen()
{
    for (CInputHandler* hook : m_Hooks)
        delete hook;
    for (CInterfaceElement* child : m_Children)
        delete child;
    m_Hooks.clear();
    m_Children.clear();
}

void CInterfaceScreen::AddChild(CInterfaceElement* element)
{
    if (element != nullptr)
        m_Children.push_back(element);
}

void CInterfaceScreen::RemoveChild(CInterfaceElement* element)
{
    auto found = std::find(m_Children.begin(), m_Children.end(), element);
    if (found == m_Children.end())
        return;
    // Taken out of the list before it is deleted, so that a dispatch in progress finds it gone and
    // does not touch it.
    m_Children.erase(found);
    delete element;
}

void CInterfaceScreen::AddInputHook(CInputHandler* handler)
{
    if (handler != nullptr)
        m_Hooks.push_back(handler);
}

// Hooks get the event wherever the mouse is; children only when the point lies in their rectangle.
// ContainsPoint scales its own copy, so handlers still receive screen pixels. The hook loop holds
// iterators, so a hook must not add another hook while it handles an event.
template <class Call>
void CInterfaceScreen::DispatchMouse(int x, int y, Call call)
{
    m_Handled = false;
    for (CInputHandler* hook : m_Hooks) {
        // Cleared before the call, or a flag left from an earlier event would stop this one.
        hook->SetHandled(false);
        call(hook);
        if (hook->IsHandled()) {
            m_Handled = true;
            return;
        }
    }
    // The count is read again at every step: a handler may add or remove children.
    for (size_t i = 0; i < m_Children.size(); ++i) {
        CInterfaceElement* child = m_Children[i];
        if (!child->IsVisible() || !child->ContainsPoint(x, y))
            continue;
        child->SetHandled(false);
        call(static_cast<CInputHandler*>(child));
        // The child may have been deleted by its own handler, so it is asked for its flag only if
        // it still sits in its slot. If child 1 of 3 removes itself, slot 1 holds the former child
        // 2, the pointers differ and the walk goes on at index 2, where the list now ends.
        if (i < m_Children.size() && m_Children[i] == child && child->IsHandled()) {
            m_Handled = true;
            return;
        }
    }
}

// The same walk without a position test: a key goes to the visible children in list order until
// one reports it handled.
template <class Call>
void CInterfaceScreen::DispatchKey(Call call)
{
    m_Handled = false;
    for (CInputHandler* hook : m_Hooks) {
        hook->SetHandled(false);
        call(hook);
        if (hook->IsHandled()) {
            m_Handled = true;
            return;
        }
    }
    for (size_t i = 0; i < m_Children.size(); ++i) {
        CInterfaceElement* child = m_Children[i];
        if (!child->IsVisible())
            continue;
        child->SetHandled(false);
        call(static_cast<CInputHandler*>(child));
        if (i < m_Children.size() && m_Children[i] == child && child->IsHandled()) {
            m_Handled = true;
            return;
        }
    }
}

void CInterfaceScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnLButtonDown(keys, x, y); });
}
void CInterfaceScreen::OnLButtonUp(uint32_t keys, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnLButtonUp(keys, x, y); });
}
void CInterfaceScreen::OnMouseMove(uint32_t keys, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnMouseMove(keys, x, y); });
}
void CInterfaceScreen::OnRButtonDown(uint32_t keys, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnRButtonDown(keys, x, y); });
}
void CInterfaceScreen::OnRButtonUp(uint32_t keys, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnRButtonUp(keys, x, y); });
}
void CInterfaceScreen::OnLButtonDblClk(uint32_t keys, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnLButtonDblClk(keys, x, y); });
}
void CInterfaceScreen::OnRButtonDblClk(uint32_t keys, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnRButtonDblClk(keys, x, y); });
}
// The answer is 1 whether or not anything took the wheel; the handlers' own results are dropped
// and only m_Handled tells.
int CInterfaceScreen::OnMouseWheel(uint32_t keys, int delta, int x, int y)
{
    DispatchMouse(x, y, [&](CInputHandler* h) { h->OnMouseWheel(keys, delta, x, y); });
    return 1;
}
void CInterfaceScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    DispatchKey([&](CInputHandler* h) { h->OnKeyDown(key, repeat, flags); });
}
void CInterfaceScreen::OnChar(uint32_t key, int repeat, int flags)
{
    DispatchKey([&](CInputHandler* h) { h->OnChar(key, repeat, flags); });
}
void CInterfaceScreen::OnKeyUp(uint32_t key, int repeat, int flags)
{
    DispatchKey([&](CInputHandler* h) { h->OnKeyUp(key, repeat, flags); });
}

// Reaches all hooks and children, hidden ones too, and does not stop at a handled flag.
void CInterfaceScreen::Cancel()
{
    for (CInputHandler* hook : m_Hooks)
        hook->Cancel();
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->Cancel();
}

// Hidden children are passed over in both directions; they get their own call when SetVisible is
// used with activate set.
void CInterfaceScreen::Activate(bool active)
{
    CInterfaceElement::Activate(active);
    for (CInterfaceElement* child : m_Children)
        if (child->IsVisible())
            child->Activate(active);
}

bool CInterfaceScreen::Draw3D(CD3DVisualizator* visualizator)
{
    // Applied before any figure, so that drawing starts from a known device state and not from
    // what was drawn last. Without a device the walk still runs.
    if (visualizator != nullptr && visualizator->GetDevice() != nullptr && visualizator->GetDevice()->m_Device != nullptr)
        visualizator->GetDevice()->m_Device->ApplyStateBlock(CDXDirect3DDevice::s_DefaultStateBlocks[0]);
    CInterfaceElement::Draw3D(visualizator);
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i]->IsVisible())
            m_Children[i]->Draw3D(visualizator);
    return true;
}

void CInterfaceScreen::UpdateTooltips(int value)
{
    CDXDirect3DDevice* device = m_Owner->GetDevice();
    uint32_t alphaRef = 0;
    if (device != nullptr && device->m_Device != nullptr) {
        // What is already batched has to go out before the alpha reference changes, or it would be
        // drawn with the new value.
        device->FlushBatch();
        device->FlushSecondBatch();
        device->m_Device->GetRenderState(D3DRENDERSTATE_ALPHAREF, &alphaRef);
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    }
    CInterfaceElement::UpdateTooltips(value);
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i]->IsVisible())
            m_Children[i]->UpdateTooltips(value);
    if (device != nullptr && device->m_Device != nullptr) {
        // Flushed again before the saved value returns, so that what the tooltips batched is still
        // drawn with a reference of 1.
        device->FlushBatch();
        device->FlushSecondBatch();
        device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHAREF, alphaRef);
    }
}

void CInterfaceScreen::DrawSurfaces()
{
    CInterfaceElement::DrawSurfaces();
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i]->IsVisible())
            m_Children[i]->DrawSurfaces();
}

// A walk separate from DrawSurfaces, so that a caller can put the tooltips of one child above the
// surfaces of all the others.
void CInterfaceScreen::DrawTooltips()
{
    CInterfaceElement::DrawTooltips();
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i]->IsVisible())
            m_Children[i]->DrawTooltips();
}

// Hidden children tick as well, unlike in the draw passes. The size is read anew at each step, so
// a child may be removed during its Tick; the one that moves into its slot then waits for the next
// round.
void CInterfaceScreen::Tick()
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->Tick();
}
