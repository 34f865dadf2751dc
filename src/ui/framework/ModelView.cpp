#include "ui/framework/ModelView.h"

#include <cmath>
#include <optional>
#include <string>

#include "client/WorldClient.h"
#include "models/animation/AnimationSystem2.h"
#include "models/figures/Figure.h"
#include "models/interface/I3DFigure.h"
#include "platform/Time.h"
#include "render/Visualizator.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/units/Unit.h"

namespace {

// An interface object: not part of any world's lists.
constexpr uint32_t kInterfaceObjectBit = 0x4000000;
// Drawn as an interface object: no fading at the map's border.
constexpr uint32_t kDrawnAsInterfaceBit = 0x800;
// The request word of a model's resting animation.
constexpr uint32_t kRestingRequest = 0x80590000;

// Plays a database entry of the unit's model at once; false when there is none to play.
bool PlayEntry(CUnit& unit, const uint8_t* entry)
{
    CAnimationSystem2* animation = unit.GetAnimationSystem();
    const CAnimationDatabase* database = entry != nullptr && animation != nullptr ? unit.GetAnimationDatabase() : nullptr;
    const CAnimationRecord* record = database != nullptr ? database->GetRecordOf(entry) : nullptr;
    if (record == nullptr)
        return false;
    animation->SetAnimation(record);
    return true;
}

} // namespace

CModelView::~CModelView() { Clear(); }

void CModelView::Clear()
{
    if (m_Object != nullptr)
        m_Object->Release();
    m_Object = nullptr;
    m_Drawn = false;
}

void CModelView::LayoutToView(float x, float y, float scale, float out[3])
{
    out[0] = (x * 0.0025f - 1.0f) * kInterfaceViewFactor * scale;
    out[1] = (y * 0.0025f - 0.75f) * kInterfaceViewFactor * scale;
    out[2] = scale;
}

bool CModelView::Load(const char* model, const char* texture, const char* secondTexture)
{
    Clear();
    // Without the client world's figures (no installation) there is nothing to show a model with.
    if (model == nullptr || g_worldClient.GetAnimationManager() == nullptr)
        return false;
    // A unit of the client's own keys, held by the view and in none of the world's lists.
    CMapObject* object = g_worldClient.CreateClientOnlyObject(TypeNumber(ObjectKind::Unit));
    auto* unit = dynamic_cast<CUnit*>(object);
    if (unit == nullptr) {
        if (object != nullptr)
            object->Release();
        return false;
    }
    m_Object = unit;
    unit->SetState(unit->GetState() | kInterfaceObjectBit);
    unit->m_LocalPosition = {0.0f, 0.0f, 3.0f};
    unit->m_WorldPosition = unit->m_LocalPosition;
    const std::vector<std::string> noParts;
    // A model the archives do not hold gives no parts: nothing to show.
    if (unit->SetModel(model, &noParts, true) == 0 ||
        (unit->GetParts().GetSize() == 0 && unit->GetPendingParts().GetSize() == 0)) {
        Clear();
        return false;
    }
    auto* half = dynamic_cast<CObject3DClientSpecific*>(unit->GetHalf3D());
    if (half != nullptr)
        half->LoadTextures();
    unit->SetStartAnimation(model, nullptr);
    unit->ResetAnimation();
    if (half != nullptr)
        half->SetTextures(texture != nullptr ? texture : "none", secondTexture);
    return true;
}

void CModelView::SetPosition(float x, float y, float scale)
{
    if (m_Object == nullptr)
        return;
    float at[3];
    LayoutToView(x, y, scale, at);
    m_Object->m_LocalPosition = {at[0], at[1], at[2]};
    m_Object->m_WorldPosition = m_Object->m_LocalPosition;
}

void CModelView::Rotate(float angle, float x, float y, float z)
{
    if (m_Object == nullptr)
        return;
    CQuaternion turn;
    CQuaternion::SetAngleAxis(turn, angle, {x, y, z});
    CQuaternion orientation = m_Object->m_LocalOrientation;
    orientation.Multiply(turn);
    m_Object->m_LocalOrientation = orientation;
    m_Object->m_WorldOrientation = orientation;
}

bool CModelView::SetAnimation(int n)
{
    return m_Object != nullptr && n >= 0 &&
           PlayEntry(*m_Object, m_Object->FindAnimationEntry(static_cast<uint32_t>(n + 1)));
}

bool CModelView::SetAnimationByMask()
{
    if (m_Object == nullptr)
        return false;
    auto* manager = dynamic_cast<CMapObjectManager*>(m_Object->GetManager());
    if (manager == nullptr)
        return false;
    const char* model = m_Object->GetModelName().c_str();
    const std::optional<std::string> name = manager->FindAnimation(model, kRestingRequest);
    return name && PlayEntry(*m_Object, manager->FindAnimationEntry(model, name->c_str()));
}

CFigure* CModelView::ShowNode(const char* part, bool show)
{
    CFigure* figure = m_Object != nullptr && part != nullptr ? m_Object->FindPart(part) : nullptr;
    if (figure != nullptr)
        figure->SetState(show ? figure->GetState() & ~FIGURE_HIDDEN : figure->GetState() | FIGURE_HIDDEN);
    return figure;
}

void CModelView::ShowAllNodes(bool show)
{
    if (m_Object == nullptr)
        return;
    for (CFigure* figure : m_Object->GetParts())
        if (figure != nullptr)
            figure->SetState(show ? figure->GetState() & ~FIGURE_HIDDEN : figure->GetState() | FIGURE_HIDDEN);
}

CFullAmbientLight::CFullAmbientLight(CD3DVisualizator& visualizator)
    : m_Visualizator(visualizator), m_Saved(visualizator.GetAmbientColor())
{
    m_Visualizator.SetAmbientColor(0xFFFFFFFFu);
}

CFullAmbientLight::~CFullAmbientLight() { m_Visualizator.SetAmbientColor(m_Saved); }

int CModelView::Draw(CD3DVisualizator& visualizator)
{
    if (m_Object == nullptr)
        return 1;
    const CFullAmbientLight light(visualizator);
    m_Object->SetState(m_Object->GetState() | kDrawnAsInterfaceBit);
    // The animation runs on the wall clock in its own units (67 ms each); a newly chosen
    // animation starts from its beginning.
    const uint32_t now = platform::TimeGetTime();
    if (CAnimationSystem2* animation = m_Object->GetAnimationSystem()) {
        if (m_Drawn)
            animation->AdvanceTime(static_cast<float>(static_cast<double>(now - m_LastDraw) * kAnimationRate));
        animation->Update();
    }
    m_LastDraw = now;
    m_Drawn = true;
    const int result = m_Object->Draw(&visualizator);
    m_Object->SetState(m_Object->GetState() & ~kDrawnAsInterfaceBit);
    return result;
}
