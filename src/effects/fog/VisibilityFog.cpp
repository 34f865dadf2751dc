/*
 * Keeps a keyed set of fog cells and turns it into textured sprites. UpdateFromGrid marks which
 * cells are seen and adds new ones, Segment then moves each alpha towards full or nothing and
 * erases the faded cells, and Draw fills the manager's shared sprite arrays from what is left. The
 * manager holds one count on each fog in its list until Segment reports the fog finished or Clear
 * empties the list.
 */
#include "effects/fog/VisibilityFog.h"

#include <algorithm>
#include <cmath>

#include "core/math/IsaacRandom.h"
#include "effects/particles/ParticleWorld.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"

namespace {

constexpr size_t kSpriteMinimum = 4096;
constexpr float kPuffSize = 0.4f;
// Unseen cells halve their alpha each segment, so a full puff falls to 0.0078 and is erased on the
// seventh.
constexpr float kGoneAlpha = 0.01f;

std::array<CSpriteFrame, 16> MakeFogFrames()
{
    std::array<CSpriteFrame, 16> frames{};
    for (int i = 0; i < 16; ++i) {
        const float u = static_cast<float>(i % 4) * 0.25f;
        const float v = 1.0f - static_cast<float>(i / 4 + 1) * 0.25f;
        frames[static_cast<size_t>(i)] = {u, v + 0.25f, u + 0.25f, v};
    }
    return frames;
}

} // namespace

void CVisibilityFog::UpdateFromGrid(const SFogGrid& grid)
{
    // The marks are cleared before the grid is checked, so an empty or null grid makes the whole
    // fog fade out.
    for (auto& [key, cell] : m_Cells)
        cell.seen = 0;
    if (grid.cells == nullptr || grid.width <= 0 || grid.height <= 0)
        return;
    IParticleWorld& world = m_Manager->GetWorld();
    CIsaacRandom& random = world.GetRandom();
    for (int32_t i = 0; i < grid.height; ++i) {
        for (int32_t j = 0; j < grid.width; ++j) {
            if (grid.cells[static_cast<size_t>(i) * static_cast<size_t>(grid.width) + static_cast<size_t>(j)] == 0)
                continue;
            // Cell coordinates are 16-bit, as the key packs them.
            const auto x = static_cast<int16_t>(static_cast<uint32_t>(grid.originX) + static_cast<uint32_t>(j));
            const auto y = static_cast<int16_t>(static_cast<uint32_t>(grid.originY) + static_cast<uint32_t>(i));
            const int32_t key = CellKey(x, y);
            auto found = m_Cells.find(key);
            // A known cell keeps its place, phase and alpha, so one marked again while fading
            // brightens from where it stands.
            if (found != m_Cells.end()) {
                found->second.seen = 1;
                continue;
            }
            SCell cell;
            cell.seen = 1;
            cell.x = x;
            cell.y = y;
            const uint32_t r1 = random.Next();
            const uint32_t r2 = random.Next();
            // Each puff sits at the cell's middle moved by up to an eighth of a unit either way.
            cell.position.x = static_cast<float>((r1 * 0.5 / 4294967295.0 + x - 0.25) * 0.5);
            // For cell 10 the result runs from 4.875 to 5.125, around the middle at 5.
            cell.position.y = static_cast<float>((r2 * 0.5 / 4294967295.0 + y - 0.25) * 0.5);
            cell.position.z =
                world.GetBridgeHeight({cell.position.x, cell.position.y, 0.0f},
                                      world.SampleHeight(cell.position.x, cell.position.y)) +
                0.5f;
            // Segment raises a seen cell to 0.5 before testing for removal, so starting at zero
            // does not get a new cell erased.
            cell.alpha = 0.0f;
            // A random start between 0 and 14 keeps neighbouring puffs from animating in step.
            cell.phase = static_cast<int8_t>(random.Next() % kPhases);
            m_Cells.emplace(key, cell);
            m_BoundsValid = false;
        }
    }
}

int CVisibilityFog::Segment()
{
    // Keys are collected first because erasing inside the range loop would invalidate its
    // iterator.
    std::vector<int32_t> gone;
    for (auto& [key, cell] : m_Cells) {
        // Each segment covers half the remaining distance: a seen cell goes 0, 0.5, 0.75, an
        // unseen one 1, 0.5, 0.25.
        cell.alpha = cell.seen ? 1.0f - (1.0f - cell.alpha) * 0.5f : cell.alpha * 0.5f;
        if (cell.alpha < kGoneAlpha)
            gone.push_back(key);
        cell.phase = static_cast<int8_t>((cell.phase + 1) % kPhases);
    }
    for (int32_t key : gone)
        m_Cells.erase(key);
    // One count belongs to the manager's list, so a higher one means somebody may still feed this
    // fog, even while it is empty.
    return GetRefCount() > 1 || !m_Cells.empty() ? 1 : 0;
}

void CVisibilityFog::ComputeBounds()
{
    CVector low{1e30f, 1e30f, 1e30f};
    CVector high{-1e30f, -1e30f, -1e30f};
    for (const auto& [key, cell] : m_Cells) {
        const CVector& p = cell.position;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    // The margin covers the puffs, which reach beyond the cell positions measured above.
    low = {low.x - 0.5f, low.y - 0.5f, low.z - 0.5f};
    high = {high.x + 0.5f, high.y + 0.5f, high.z + 0.5f};
    const CVector centre{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    m_Bounds = {};
    m_Bounds.flags = BOUNDING_SPHERE | BOUNDING_BOX;
    m_Bounds.centre = centre;
    m_Bounds.boxMin = {low.x - centre.x, low.y - centre.y, low.z - centre.z};
    m_Bounds.boxMax = {high.x - centre.x, high.y - centre.y, high.z - centre.z};
    // The box is symmetric about its centre, so the length of its upper corner is half the
    // diagonal and the sphere encloses the box.
    m_Bounds.radius = m_Bounds.boxMax.Length();
    m_BoundsValid = true;
}

int CVisibilityFog::Draw(CD3DVisualizator& visualizator)
{
    if (m_Cells.empty())
        return 1;
    if (m_Cells.size() > kBoundsCellCount && !m_BoundsValid)
        ComputeBounds();
    // Bounds never computed count as partly in view.
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    if (m_Bounds.flags != 0 && pipeline != nullptr && pipeline->TestBox(m_Bounds) == 2)
        return 1;
    std::vector<CSprite>& sprites = m_Manager->sprites;
    std::vector<CSpriteStyle>& styles = m_Manager->styles;
    if (sprites.capacity() < kSpriteMinimum)
        sprites.reserve(kSpriteMinimum);
    if (styles.capacity() < kSpriteMinimum)
        styles.reserve(kSpriteMinimum);
    sprites.resize(m_Cells.size());
    styles.resize(m_Cells.size());
    const std::array<CSpriteFrame, 16>& frames = CVisFogManager::GetFrames();
    size_t i = 0;
    for (const auto& [key, cell] : m_Cells) {
        sprites[i] = {cell.position.x, cell.position.y, cell.position.z, kPuffSize};
        // An alpha of 0.5 gives 127.5, rounded to 128, hence the colour 0x80FFFFFF.
        const auto alpha = static_cast<uint32_t>(std::lround(std::clamp(cell.alpha, 0.0f, 1.0f) * 255.0f));
        styles[i] = {alpha << 24 | 0xFFFFFFu, &frames[static_cast<size_t>(cell.phase) % frames.size()]};
        ++i;
    }
    return visualizator.DrawSprites(false, {sprites.data(), static_cast<int>(i)}, {styles.data(), static_cast<int>(i)});
}

CVisFogManager::~CVisFogManager()
{
    DestroyAll();
}

const std::array<CSpriteFrame, 16>& CVisFogManager::GetFrames()
{
    // Sprite styles store pointers into this table, so it must outlive every draw.
    static const std::array<CSpriteFrame, 16> frames = MakeFogFrames();
    return frames;
}

int CVisFogManager::Init()
{
    m_Texture.Request(kTextureType, "VisionFog");
    GetFrames();
    return CBaseManager::Init();
}

void CVisFogManager::DestroyAll()
{
    // The list's counts are given back before the base class takes down its objects.
    Clear();
    CBaseManager::DestroyAll();
}

CBaseObject* CVisFogManager::CreateInstance(int32_t)
{
    return new CVisibilityFog(*this);
}

CVisibilityFog* CVisFogManager::CreateFog()
{
    auto* fog = dynamic_cast<CVisibilityFog*>(RegisterInstant(0, -1));
    if (fog == nullptr)
        return nullptr;
    // This count belongs to m_Fogs; Segment or Clear releases it.
    fog->AddRef();
    m_Fogs.push_back(fog);
    return fog;
}

int CVisFogManager::Segment()
{
    for (size_t i = 0; i < m_Fogs.size();) {
        CVisibilityFog* fog = m_Fogs[i];
        if (fog->Segment() != 0) {
            ++i;
            continue;
        }
        // The entry leaves the list before the release, which may destroy the fog. The index stays
        // put because the next fog moves into this slot.
        m_Fogs.erase(m_Fogs.begin() + static_cast<std::ptrdiff_t>(i));
        fog->Release();
    }
    if (m_Fogs.empty())
        m_Fogs.shrink_to_fit();
    return 1;
}

bool CVisFogManager::Draw(CD3DVisualizator& visualizator)
{
    if (m_Fogs.empty())
        return true;
    if (m_Texture.Get() == nullptr || m_Texture.FinalLoad() == 0 || visualizator.SetTexture(0, m_Texture.Get()) == 0)
        return false;
    for (CVisibilityFog* fog : m_Fogs)
        fog->Draw(visualizator);
    return true;
}

void CVisFogManager::Clear()
{
    m_Texture.Reset();
    // The list is detached first, so nothing run by a release can find a half-released fog in
    // m_Fogs.
    std::vector<CVisibilityFog*> fogs = std::move(m_Fogs);
    m_Fogs.clear();
    for (CVisibilityFog* fog : fogs)
        fog->Release();
}
