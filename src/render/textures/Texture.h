// A texture of the client world: a named texture surface with its pixel format, its sizes and the
// extra data of the picture it came from, filled from a loose ".bmp" (with an "a_" alpha companion)
// or from an MMP picture. The texture manager registers, finds, loads, releases and reloads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/BaseObject.h"
#include "platform/DDraw.h"
#include "render/DXDirectDrawSurface.h"
#include "render/MMPHeader.h"

// State word bits of a texture.
constexpr uint32_t kTextureLoaded = 0x8;
constexpr uint32_t kTextureKindOpaque = 0x40;
constexpr uint32_t kTextureKindStatic = 0x80;
constexpr uint32_t kTextureKindDynamic = 0x100;
constexpr uint32_t kTextureKindDynamic2 = 0x200;
constexpr uint32_t kTextureSystemMemory = 0x400;
constexpr uint32_t kTextureAlpha0 = 0x4000;
constexpr uint32_t kTextureAlpha1 = 0x8000;
constexpr uint32_t kTextureAlpha4 = 0x10000;
constexpr uint32_t kTextureAlpha8 = 0x20000;
// The surface priority of a texture in use; a released one drops to 0.
constexpr uint32_t kTexturePriority = 100;

// The byte offset of level k behind the extra data: the total size of levels 0 to k - 1, computed in
// the format's own unsigned arithmetic so that files written by older tools still line up.
uint32_t MMPLevelOffset(const CMMPHeader& header, uint32_t level);

// How the manager wants pictures loaded: the device's small-texture flag and the "Mipmapping" setting.
struct STextureLoadOptions {
    bool smallTextures = false;
    bool mipmapping = true;
};

class CTexture : public CBaseObject {
public:
    ~CTexture() override;

    void Copy(const CBaseObject& other) override;
    int Init() override;
    void Done() override;
    const char* GetName() override { return m_Name.c_str(); }
    const char* GetClassName() const override { return "CTexture"; }
    ClassId GetClassId() const override { return ClassId::CTexture; }

    // A surface without pixels of the header's size and levels in the texture's format.
    int CreateSurface(IDirectDraw7* device, const CMMPHeader& header);
    // Loads a ".bmp" path; the alpha companion is the same path with "a_" before the file name.
    int Load(IDirectDraw7* device, const std::string& path);
    using CBaseObject::Load;
    int FillSurface(IDirectDraw7* device, const std::string& path, const std::string& alphaPath);
    // Loads an MMP picture from the given first level; 0 when the picture's bytes are broken.
    int LoadMmp(IDirectDraw7* device, const uint8_t* picture, size_t size, uint32_t firstLevel,
        const STextureLoadOptions& options);
    // Writes the levels from firstLevel on into the surface chain; answers the bytes written.
    uint32_t FillFromMmp(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
        uint32_t firstLevel);
    uint32_t CopyToSurface(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
        uint32_t firstLevel);
    uint32_t ConvertToSurface(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
        uint32_t firstLevel);
    uint32_t UnpackToSurface(IDirectDrawSurface7* surface, const CMMPHeader& header, const uint8_t* picture,
        uint32_t firstLevel, int mode);

    // For code that writes into the texture: 0 without a surface; otherwise the surface stays locked
    // and the render lock held until UnlockSurface.
    int LockSurface(DDSURFACEDESC2* desc);
    void UnlockSurface();

    void SetName(const std::string& name) { m_Name = name; }
    const std::string& Name() const { return m_Name; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetDataSize() const { return m_DataSize; }
    const std::vector<uint8_t>& GetExtraData() const { return m_ExtraData; }
    const DDPIXELFORMAT& GetPixelFormat() const { return m_PixelFormat; }
    void SetPixelFormat(const DDPIXELFORMAT& format) { m_PixelFormat = format; }
    // The largest level; the smaller ones hang from it as attached mip surfaces.
    IDirectDrawSurface7* GetSurface() const { return m_Surface != nullptr ? m_Surface->m_Surface : nullptr; }
    // Gives the texture a surface made elsewhere (counted).
    void SetSurface(CDXDirectDrawSurface* surface);

    // The surface the device binds (counted), or null.
    CDXDirectDrawSurface* m_Surface = nullptr;

private:
    // Creates a chain of levels surfaces, each hanging from the one above.
    IDirectDrawSurface7* CreateChain(IDirectDraw7* device, uint32_t width, uint32_t height, uint32_t levels,
        bool systemMemory, uint32_t caps2);
    void ReplaceSurface(IDirectDrawSurface7* surface);

    std::string m_Name;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_DataSize = 0;
    std::vector<uint8_t> m_ExtraData;
    DDPIXELFORMAT m_PixelFormat;
    std::vector<uint8_t> m_Scratch;
    uint32_t m_Word = 0;
    IDirectDrawSurface7* m_LockedSurface = nullptr;
};
