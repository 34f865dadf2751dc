/*
 * Keeps the lists behind one interface area and decides how long the pieces live: textures and
 * figures are counted references, while surfaces, hot regions and model views are owned and
 * deleted. Filling order matters, because AddFigure and AddEmptyFigure take the first texture in
 * the list, so it has to be there before them. Pictures travel to an atlas as 32-bit pixels:
 * ReadInterfacePicture decodes, LoadMmpToTexture fits them to the expected size and
 * WriteTexturePixels converts them to the texture's format. Mouse points come in as screen pixels
 * and are scaled by the owner before a hit test.
 */
#include "ui/framework/InterfaceElement.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "core/objects/ClassIds.h"
#include "models/interface/I3DFigure.h"
#include "models/manager/FigureManager.h"
#include "platform/DDraw.h"
#include "render/RenderLock.h"
#include "render/Visualizator.h"
#include "render/materials/Material.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceSurface.h"

namespace {
constexpr int32_t kInterfaceMaterial = 22;

// An interface material of the given grey, with one reference for the element; null while the
// client world has no material manager (the rules run without graphics).
CMaterial* MakeInterfaceMaterial(float value)
{
    CMaterialManager* materials = g_worldClient.GetMaterialManager();
    if (materials == nullptr)
        return nullptr;
    CMaterial* material = materials->CreateMaterial(kInterfaceMaterial);
    if (material == nullptr)
        return nullptr;
    materials->ApplyMaterialParams(material, kInterfaceMaterial);
    // The grey goes in after the stock parameters, so that it is what remains in the diffuse
    // colour. Only the first three components are written; the fourth keeps its stock value.
    material->params.diffuse[0] = material->params.diffuse[1] = material->params.diffuse[2] = value;
    material->AddRef();
    return material;
}
} // namespace

CInterfaceElement::CInterfaceElement(CInterface3D* owner) : CInputHandler(owner)
{
    m_FigureMaterial = MakeInterfaceMaterial(0.0f);
    m_WhiteMaterial = MakeInterfaceMaterial(1.0f);
    // The qualified name spells out that no override of a derived class can run from this
    // constructor.
    CInterfaceElement::Activate(true);
}

CInterfaceElement::~CInterfaceElement()
{
    ReleaseObjectRef(m_FigureMaterial);
    ReleaseObjectRef(m_WhiteMaterial);
    // Not set by the methods here: a derived class that fills this member hands its reference over
    // to this destructor.
    ReleaseObjectRef(m_ExtraMaterial);
    ClearFigures();
    ClearSurfaces();
    ClearHotRegions();
    ClearTextures();
    m_ModelViews.clear();
}

const char* CInterfaceElement::GetClassName() const { return kInterfaceWindowClassName; }
ClassId CInterfaceElement::GetClassId() const { return ClassId::InterfaceWindow; }

// Deactivating takes residency from the whole list, hidden surfaces included. Activating gives it
// back only to those shown at that moment.
void CInterfaceElement::Activate(bool active)
{
    for (CInterfaceSurface* surface : m_Surfaces) {
        if (!active)
            surface->SetResident(false);
        else if (surface->IsShown())
            surface->SetResident(true);
    }
}

// Answers true even without a visualizator, when nothing is drawn, so the result says nothing
// about whether figures appeared.
bool CInterfaceElement::Draw3D(CD3DVisualizator* visualizator)
{
    if (visualizator != nullptr) {
        for (CI3DFigure* figure : m_Figures)
            figure->Draw(*visualizator);
        for (const std::unique_ptr<CModelView>& view : m_ModelViews)
            view->Draw(*visualizator);
    }
    return true;
}

void CInterfaceElement::UpdateTooltips(int) { TrackTooltips(false); }

void CInterfaceElement::DrawSurfaces()
{
    for (CInterfaceSurface* surface : m_Surfaces)
        if (surface->IsShown())
            surface->Draw();
}

void CInterfaceElement::DrawTooltips() { TrackTooltips(true); }

// Shared by the update and the draw pass, so the tooltips' Update runs in both. The mouse position
// is read once and scaled to the layout, then tested against each region that has a tooltip; with
// overlapping regions more than one tooltip can be active.
void CInterfaceElement::TrackTooltips(bool draw)
{
    int x = m_Owner->GetMouseX(), y = m_Owner->GetMouseY();
    m_Owner->ScalePointToLayout(x, y);
    for (CHotRegion* region : m_HotRegions) {
        CTooltip* tip = region->GetTooltip();
        if (tip == nullptr)
            continue;
        const bool inside = region->HitTest(x, y);
        const int state = tip->GetState();
        // Under the mouse, only an idle or waiting tooltip is put into waiting; one that is
        // further along, or already leaving, keeps its state.
        if (inside && (state == TOOLTIP_IDLE || state == TOOLTIP_WAITING))
            tip->SetState(TOOLTIP_WAITING);
        else if (!inside && state != TOOLTIP_IDLE && state != TOOLTIP_WAITING)
            tip->SetState(TOOLTIP_LEAVING);
        tip->Update(x, y);
        if (draw)
            tip->CInterfaceElement::DrawSurfaces();
    }
}

CModelView* CInterfaceElement::AddModelView()
{
    m_ModelViews.push_back(std::make_unique<CModelView>());
    // The list holds pointers, so this address stays valid when later views make the vector grow.
    return m_ModelViews.back().get();
}

// Null passes straight through, which lets CreateTexture hand over its result unchecked. There is
// no test for duplicates: a texture added twice is listed twice with two references and needs two
// removals.
CTexture* CInterfaceElement::AddTexture(CTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->AddRef();
    m_Textures.push_back(texture);
    return texture;
}

CTexture* CInterfaceElement::LoadTexture(const char* name, int format, const char* folder)
{
    CTextureManager* textures = g_worldClient.GetTextureManager();
    if (textures == nullptr || name == nullptr)
        return nullptr;
    CTexture* texture = textures->RequestTexture(format, name);
    if (texture == nullptr)
        return nullptr;
    // Without a folder the manager looks in its usual places. Zero means failure, and the texture
    // then stays out of the list with no reference taken.
    const int loaded = folder != nullptr ? textures->LoadTextureFromFolder(texture, folder) : textures->LoadTexture(texture);
    if (!loaded)
        return nullptr;
    return AddTexture(texture);
}

// The texture state bit of an empty texture that an element made for its own pictures.
constexpr uint32_t kInterfaceTextureFlag = 0x40000;

CTexture* CInterfaceElement::CreateTexture(int width, int height, int format)
{
    CTextureManager* textures = g_worldClient.GetTextureManager();
    // Sizes are checked while still signed, as a width of -1 would turn into 4294967295 in the
    // cast below.
    if (textures == nullptr || width <= 0 || height <= 0)
        return nullptr;
    CTexture* texture = textures->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format);
    // Marked as the interface's own canvas.
    if (texture != nullptr)
        texture->SetState(texture->GetState() | kInterfaceTextureFlag);
    return AddTexture(texture);
}

// The outputs are reset first, so a failure leaves argb empty. After a failed lock width and
// height still hold the picture's size, so callers must go by the return value.
bool ReadInterfacePicture(const std::string& name, std::vector<uint32_t>& argb, int& width, int& height)
{
    argb.clear();
    width = height = 0;
    // The picture through the texture manager, which finds and decodes it; held only for the copy.
    CTextureManager* textures = g_worldClient.GetTextureManager();
    if (textures == nullptr || name.empty())
        return false;
    CTexture* picture = textures->RequestTexture(CTextureManager::kType5551, name);
    if (picture == nullptr)
        return false;
    // From here on each way out has to give this reference back.
    picture->AddRef();
    // The ".mmp" picture of the archives: a loose ".bmp" of that name does not stand in for it.
    if (textures->LoadMmpTexture(picture) == 0 || picture->GetSurface() == nullptr) {
        picture->Release();
        return false;
    }
    IDirectDrawSurface7* source = picture->GetSurface();
    width = source->Width();
    height = source->Height();
    argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    bool read = false;
    {
        // The guard is taken before the surface lock and outlives the unlock; its block ends
        // before the picture is released.
        CRenderLockGuard lock;
        DDSURFACEDESC2 desc;
        if (const HRESULT hr = source->Lock(nullptr, &desc, 0); hr != DD_OK) {
            ReportDXError(hr, "Can't lock surface.\n");
        } else {
            const PixelLayout layout(source->Format());
            for (int y = 0; y < height; ++y) {
                // Rows are stepped by the pitch, in bytes, which may be larger than width times
                // the pixel size.
                const uint8_t* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
                for (int x = 0; x < width; ++x) {
                    // Cleared first because a 16-bit format fills only two of the four bytes. On a
                    // little-endian machine a stored 0x7C00 then reads as 0x00007C00.
                    uint32_t pixel = 0;
                    std::memcpy(&pixel, row + static_cast<size_t>(x) * layout.bytes, static_cast<size_t>(layout.bytes));
                    argb[static_cast<size_t>(y) * width + x] = layout.ToArgb(pixel);
                }
            }
            source->Unlock(nullptr);
            read = true;
        }
    }
    picture->Release();
    if (!read)
        argb.clear();
    return read;
}

// The rectangle is clipped to the texture on all four sides, so a destination partly or wholly
// outside is allowed and still answers true.
bool WriteTexturePixels(CTexture* texture, const uint32_t* argb, int srcWidth, int srcHeight, int copyWidth, int rows,
                        int dstX, int dstY)
{
    if (texture == nullptr || texture->GetSurface() == nullptr)
        return false;
    IDirectDrawSurface7* target = texture->GetSurface();
    CRenderLockGuard lock;
    DDSURFACEDESC2 desc;
    if (const HRESULT hr = target->Lock(nullptr, &desc, 0); hr != DD_OK) {
        ReportDXError(hr, "Can't lock surface.\n");
        return false;
    }
    const PixelLayout layout(target->Format());
    // With dstX -4, copyWidth 16 and a texture 256 wide, right is 12 and x starts at 0. The first
    // source column used is then 0 - (-4) = 4, so clipping on the left skips source columns and
    // does not shift the picture.
    const int right = std::min(dstX + copyWidth, target->Width());
    const int bottom = std::min(dstY + rows, target->Height());
    for (int y = std::max(dstY, 0); y < bottom; ++y) {
        uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch;
        for (int x = std::max(dstX, 0); x < right; ++x) {
            const int sx = x - dstX, sy = y - dstY;
            uint32_t value = 0xFFFFFFFFu;
            // Three cases: no picture gives opaque white, a point inside the picture gives its
            // pixel, and a point past its right or bottom edge gives 0, which is fully
            // transparent.
            if (argb != nullptr)
                value = sx < srcWidth && sy < srcHeight ? argb[static_cast<size_t>(sy) * srcWidth + sx] : 0;
            value = layout.FromArgb(value);
            std::memcpy(row + static_cast<size_t>(x) * layout.bytes, &value, static_cast<size_t>(layout.bytes));
        }
    }
    // A failed unlock is only reported; the pixels have been written by then, so the answer stays
    // true.
    if (const HRESULT hr = target->Unlock(nullptr); hr != DD_OK)
        ReportDXError(hr, "Can't unlock surface.\n");
    return true;
}

bool CInterfaceElement::LoadMmpToTexture(CTexture* texture, const std::string& name, int srcWidth, int srcHeight,
                                         int copyWidth, int rows, int dstX, int dstY)
{
    // WriteTexturePixels makes the same test, but doing it here avoids decoding a picture that has
    // nowhere to go.
    if (texture == nullptr || texture->GetSurface() == nullptr)
        return false;
    std::vector<uint32_t> picture, pixels;
    int pictureWidth = 0, pictureHeight = 0;
    const bool found = ReadInterfacePicture(name, picture, pictureWidth, pictureHeight);
    if (found) {
        // The caller's idea of the picture's size: what lies beyond the real picture is clear.
        pixels.assign(static_cast<size_t>(std::max(srcWidth, 0)) * static_cast<size_t>(std::max(srcHeight, 0)), 0);
        // Only the overlap of both sizes is copied, and each side uses its own row width. For a 64
        // x 64 picture expected as 100 x 50, 50 rows of 64 pixels are copied and columns 64 to 99
        // stay clear.
        for (int y = 0; y < std::min(pictureHeight, srcHeight); ++y)
            for (int x = 0; x < std::min(pictureWidth, srcWidth); ++x)
                pixels[static_cast<size_t>(y) * srcWidth + x] = picture[static_cast<size_t>(y) * pictureWidth + x];
    }
    // False can mean a missing picture, with the rectangle now white, or a failed write, with the
    // texture left as it was.
    if (!WriteTexturePixels(texture, found ? pixels.data() : nullptr, srcWidth, srcHeight, copyWidth, rows, dstX, dstY))
        return false;
    return found;
}

// Removes the first entry that matches and releases one reference. A texture that is not in the
// list is left alone, so its count cannot be lowered by mistake.
void CInterfaceElement::DropTexture(CTexture* texture)
{
    auto found = std::find(m_Textures.begin(), m_Textures.end(), texture);
    if (found == m_Textures.end())
        return;
    m_Textures.erase(found);
    texture->Release();
}

void CInterfaceElement::RemoveTexture(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Textures.size()))
        return;
    CTexture* texture = m_Textures[static_cast<size_t>(index)];
    // Later entries move down by one, so indexes kept by a caller are stale afterwards. Removing
    // index 0 also changes the texture that figures added later receive.
    m_Textures.erase(m_Textures.begin() + index);
    if (texture != nullptr)
        texture->Release();
}

void CInterfaceElement::ClearTextures()
{
    for (CTexture* texture : m_Textures)
        texture->Release();
    m_Textures.clear();
}

CI3DFigure* CInterfaceElement::AddFigure(const char* name)
{
    CFigureManager* figures = g_worldClient.GetFigures();
    if (figures == nullptr || name == nullptr)
        return nullptr;
    CI3DFigure* figure = figures->LoadInterfaceFigure(name);
    if (figure == nullptr)
        return nullptr;
    // A figure that the manager hands back a second time is neither listed nor counted again, so
    // it is drawn once and released once. Its material and texture are still reset below.
    if (std::find(m_Figures.begin(), m_Figures.end(), figure) == m_Figures.end()) {
        figure->AddRef();
        m_Figures.push_back(figure);
    }
    figure->m_Material = m_FigureMaterial;
    figure->m_Texture = m_Textures.empty() ? nullptr : m_Textures.front();
    return figure;
}

CI3DFigure* CInterfaceElement::AddEmptyFigure()
{
    CFigureManager* figures = g_worldClient.GetFigures();
    if (figures == nullptr)
        return nullptr;
    // The cast is unchecked and relies on this figure type yielding a CI3DFigure.
    auto* figure = static_cast<CI3DFigure*>(figures->RegisterInstant(FIGURE_TYPE_INTERFACE, -1));
    if (figure == nullptr)
        return nullptr;
    figure->AddRef();
    figure->m_Material = m_FigureMaterial;
    figure->m_Texture = m_Textures.empty() ? nullptr : m_Textures.front();
    m_Figures.push_back(figure);
    return figure;
}

void CInterfaceElement::RemoveFigureAt(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Figures.size()))
        return;
    CI3DFigure* figure = m_Figures[static_cast<size_t>(index)];
    m_Figures.erase(m_Figures.begin() + index);
    if (figure != nullptr)
        figure->Release();
}

// All checks and the load come before the first change, which is what leaves the list intact on
// failure. Nothing in between alters the vector, so the iterator found at the start still points
// at the old slot.
CI3DFigure* CInterfaceElement::ReplaceFigure(CI3DFigure* old, const char* name)
{
    auto found = std::find(m_Figures.begin(), m_Figures.end(), old);
    CFigureManager* figures = g_worldClient.GetFigures();
    if (found == m_Figures.end() || old == nullptr || figures == nullptr || name == nullptr)
        return nullptr;
    CI3DFigure* figure = figures->LoadInterfaceFigure(name);
    if (figure == nullptr)
        return nullptr;
    // Taken before the old figure is released: should the manager return the same object, its
    // count goes up and then down and it stays alive.
    figure->AddRef();
    figure->m_Material = m_FigureMaterial;
    figure->m_LocalPosition = old->m_LocalPosition;
    figure->m_LocalOrientation = old->m_LocalOrientation;
    figure->m_TexOffsetU = old->m_TexOffsetU;
    figure->m_TexOffsetV = old->m_TexOffsetV;
    // The texture comes from the old figure, not from the front of the list as in AddFigure.
    figure->m_Texture = old->m_Texture;
    figure->SetScale(old->GetScale());
    *found = figure;
    old->Release();
    return figure;
}

bool CInterfaceElement::RemoveFigure(CI3DFigure* figure)
{
    auto found = std::find(m_Figures.begin(), m_Figures.end(), figure);
    if (found == m_Figures.end())
        return false;
    m_Figures.erase(found);
    // This may drop the last reference, so the caller must not use the figure afterwards unless it
    // holds one of its own.
    figure->Release();
    return true;
}

void CInterfaceElement::ClearFigures()
{
    for (CI3DFigure* figure : m_Figures)
        figure->Release();
    m_Figures.clear();
}

// The surface must come from new and be added only once, because removal and clearing delete each
// entry. Null is returned without being listed.
CInterfaceSurface* CInterfaceElement::AddSurface(CInterfaceSurface* surface)
{
    if (surface != nullptr)
        m_Surfaces.push_back(surface);
    return surface;
}

void CInterfaceElement::RemoveSurface(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Surfaces.size()))
        return;
    // The surface is destroyed here, so pointers obtained from AddSurface or GetSurfaces end with
    // it.
    delete m_Surfaces[static_cast<size_t>(index)];
    m_Surfaces.erase(m_Surfaces.begin() + index);
}

void CInterfaceElement::ClearSurfaces()
{
    for (CInterfaceSurface* surface : m_Surfaces)
        delete surface;
    m_Surfaces.clear();
}

// The element keeps ownership; the returned pointer is for setting the region up and is valid
// until the region is removed or the list cleared.
CHotRegion* CInterfaceElement::AddHotRegion()
{
    auto* region = new CHotRegion(m_Owner);
    m_HotRegions.push_back(region);
    return region;
}

void CInterfaceElement::RemoveHotRegion(int index)
{
    if (index < 0 || index >= static_cast<int>(m_HotRegions.size()))
        return;
    delete m_HotRegions[static_cast<size_t>(index)];
    m_HotRegions.erase(m_HotRegions.begin() + index);
}

void CInterfaceElement::ClearHotRegions()
{
    for (CHotRegion* region : m_HotRegions)
        delete region;
    m_HotRegions.clear();
}

bool CInterfaceElement::ContainsPoint(int x, int y) const
{
    // Scales the local copies, so the caller's point stays in screen pixels. Leaving out the right
    // and bottom edges means that two rectangles sharing an edge never both claim a point, and an
    // empty rectangle contains none.
    m_Owner->ScalePointToLayout(x, y);
    return m_Rect.left <= x && x < m_Rect.right && m_Rect.top <= y && y < m_Rect.bottom;
}

int CInterfaceElement::HotRegionAt(int x, int y) const
{
    m_Owner->ScalePointToLayout(x, y);
    // Where regions overlap, the one added earlier wins.
    for (size_t i = 0; i < m_HotRegions.size(); ++i)
        if (m_HotRegions[i]->HitTest(x, y))
            return static_cast<int>(i);
    return -1;
}

// With activate false only the flag changes and surfaces keep their residency. Otherwise the
// virtual Activate runs, which in a screen also reaches its visible children.
void CInterfaceElement::SetVisible(bool visible, bool activate)
{
    m_Visible = visible ? 1 : 0;
    if (activate)
        Activate(visible);
}
