// A counted holder of one DirectDraw surface with its size and depth.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/DDraw.h"
#include "render/DXRefCounted.h"

class CDXDirectDraw;

class CDXDirectDrawSurface : public CDXRefCounted {
public:
    CDXDirectDrawSurface() = default;
    // Wraps an existing surface (one more reference); an empty one is a fatal error.
    CDXDirectDrawSurface(CDXDirectDraw* owner, IDirectDrawSurface7* surface);
    ~CDXDirectDrawSurface() override;

    // An off-screen system-memory surface in the primary surface's format.
    void CreateDDSurface(CDXDirectDraw* owner, int width, int height);
    void CreateDDSurfaceFromDesc(CDXDirectDraw* owner, DDSURFACEDESC2& desc);
    // A surface holding an 8888 MMP picture; throws when it cannot be loaded.
    void CreateFromPicture(CDXDirectDraw* owner, const uint8_t* picture, size_t size, bool inVideoMemory);
    int LoadPicture(const uint8_t* picture, size_t size, bool inVideoMemory);
    int RefreshDesc();

    CDXDirectDraw* m_Owner = nullptr;
    IDirectDrawSurface7* m_Surface = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_BitsPerPixel = 0;

private:
    void Adopt(IDirectDrawSurface7* surface);
};
