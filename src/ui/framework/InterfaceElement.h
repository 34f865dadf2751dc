// The base of everything the interface shows: a placed object and an input handler that owns the
// drawable pieces of one area of the screen (interface figures with their textures, sprite
// surfaces, hot regions with tooltips, model views) and draws them in the interface's two passes. Its sprite
// surfaces stay resident only while it is active.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/PlacedObject.h"
#include "platform/DDrawTypes.h"
#include "platform/Text.h"
#include "ui/framework/InputHandler.h"
#include "ui/framework/ModelView.h"

class CD3DVisualizator;
class CHotRegion;
class CI3DFigure;
class CInterfaceSurface;
class CMaterial;
class CTexture;

class CInterfaceElement : public CPlacedObject, public CInputHandler {
public:
    explicit CInterfaceElement(CInterface3D* owner);
    ~CInterfaceElement() override;
    CInterfaceElement(const CInterfaceElement&) = delete;
    CInterfaceElement& operator=(const CInterfaceElement&) = delete;

    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override;
    ClassId GetClassId() const override;

    virtual void Build() {}
    virtual void Activate(bool active);
    virtual bool Draw3D(CD3DVisualizator* visualizator);
    virtual void UpdateTooltips(int value);
    virtual void DrawSurfaces();
    virtual void DrawTooltips();
    virtual void Tick() {}

    // Textures, each kept with one reference.
    CTexture* AddTexture(CTexture* texture);
    CTexture* LoadTexture(const char* name, int format, const char* folder);
    // An empty texture of the texture manager (format 32 is 1-5-5-5), kept; null without one.
    CTexture* CreateTexture(int width, int height, int format);
    // The picture of the name decoded into a rectangle of a 16-bit atlas texture: rows rows of
    // copyWidth pixels from the picture's top left (a picture srcWidth x srcHeight) to (dstX, dstY).
    // A missing picture fills the rectangle with opaque white and answers false.
    bool LoadMmpToTexture(CTexture* texture, const std::string& name, int srcWidth, int srcHeight, int copyWidth,
                          int rows, int dstX, int dstY);
    void DropTexture(CTexture* texture);
    const std::vector<CTexture*>& GetTextures() const { return m_Textures; }
    // Releases and removes the texture at the index; nothing for an index outside the list.
    void RemoveTexture(int index);
    void ClearTextures();
    // Figures, each kept with one reference.
    CI3DFigure* AddFigure(const char* name);
    // An empty interface figure for the builders, kept like a loaded one; null without a figure manager.
    CI3DFigure* AddEmptyFigure();
    bool RemoveFigure(CI3DFigure* figure);
    // Releases and removes the figure at the index; nothing for an index outside the list.
    void RemoveFigureAt(int index);
    // The named figure in the old one's place in the list, where the old one stood and as it looked
    // (position, orientation, texture offset, texture and scale); the old one is released. Null, with
    // the list unchanged, when the old figure is not in the list or the new one cannot be loaded.
    CI3DFigure* ReplaceFigure(CI3DFigure* old, const char* name);
    void ClearFigures();
    const std::vector<CI3DFigure*>& GetFigures() const { return m_Figures; }

    // Owned from now on.
    CInterfaceSurface* AddSurface(CInterfaceSurface* surface);
    void RemoveSurface(int index);
    void ClearSurfaces();
    const std::vector<CInterfaceSurface*>& GetSurfaces() const { return m_Surfaces; }
    CHotRegion* AddHotRegion();
    void RemoveHotRegion(int index);
    void ClearHotRegions();
    const std::vector<CHotRegion*>& GetHotRegions() const { return m_HotRegions; }
    // An empty model view, owned from now on and drawn after the figures.
    CModelView* AddModelView();
    const std::vector<std::unique_ptr<CModelView>>& GetModelViews() const { return m_ModelViews; }

    // Screen pixels against the layout rectangle; right and bottom edges excluded.
    bool ContainsPoint(int x, int y) const;
    // The first hot region under a screen point, or -1.
    int HotRegionAt(int x, int y) const;
    void SetVisible(bool visible, bool activate);
    bool IsVisible() const { return m_Visible != 0; }
    void SetLayoutRect(int left, int top, int right, int bottom) { m_Rect = {left, top, right, bottom}; }
    const RECT& GetLayoutRect() const { return m_Rect; }

protected:
    void TrackTooltips(bool draw);

    RECT m_Rect;
    int m_Visible = 1;
    CMaterial* m_FigureMaterial = nullptr;
    CMaterial* m_WhiteMaterial = nullptr;
    CMaterial* m_ExtraMaterial = nullptr;
    std::vector<CTexture*> m_Textures;
    std::vector<CI3DFigure*> m_Figures;
    std::vector<CInterfaceSurface*> m_Surfaces;
    std::vector<CHotRegion*> m_HotRegions;
    std::vector<std::unique_ptr<CModelView>> m_ModelViews;
};

// The picture of the name (".mmp" in the texture archives) decoded into 8-8-8-8 pixels, rows of
// width from the top of the stored picture; false when there is none.
bool ReadInterfacePicture(const std::string& name, std::vector<uint32_t>& argb, int& width, int& height);
// rows rows of copyWidth pixels of a 32-bit picture (srcWidth x srcHeight, null for opaque white)
// written into the 16-bit texture from (dstX, dstY), converted to its format; pixels beyond the
// picture are clear. A failed lock is reported and answers false.
bool WriteTexturePixels(CTexture* texture, const uint32_t* argb, int srcWidth, int srcHeight, int copyWidth, int rows,
                        int dstX, int dstY);
