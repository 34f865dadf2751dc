// The holder through which scene objects keep a texture: one counted reference, requested by type and
// name once, with the data loaded only when the owner is about to draw it.
#pragma once
#include <cstdint>
#include <string>

class CTexture;

// What a handle needs of the texture manager.
class ITextureSource {
public:
    virtual ~ITextureSource() = default;
    // A registered (or released and revived) texture of the type and name, or a new one registered
    // under the type when there is none; never null.
    virtual CTexture* FindOrRegister(int32_t type, const std::string& name) = 0;
    // Loads the texture's data; the loader's answer.
    virtual int LoadTexture(CTexture& texture) = 0;
};

class CTextureHandle {
public:
    explicit CTextureHandle(ITextureSource& source) : m_Source(&source) {}
    ~CTextureHandle() { Reset(); }
    CTextureHandle(const CTextureHandle&) = delete;
    CTextureHandle& operator=(const CTextureHandle&) = delete;

    void Request(int32_t type, const std::string& name);
    // 1 when the data is loaded, else the loader's answer; fatal without a texture.
    int FinalLoad();
    // Lets go of the texture.
    void Reset();

    CTexture* Get() const { return m_Texture; }

private:
    ITextureSource* m_Source;
    CTexture* m_Texture = nullptr;
};
