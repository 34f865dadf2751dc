// Materials give figures, terrain and interface elements their reflectance. The material manager
// reads the parameters of the fixed materials from "materials.res" once, falling back to a plain
// grey when the archive or an entry is missing, and hands a copy to every material it creates.
//
//   CMaterialManager materials;
//   materials.Create(world);                      // reads "materials.res" from the resources path
//   CMaterial* wood = materials.CreateMaterial(MATERIAL_WOOD);
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/resources/ResourceManager.h"

// 17 floats in the order the device's material record keeps them: 68 bytes in a ".mat" entry.
struct CMaterialParams {
    static constexpr size_t kBytes = 68;

    float diffuse[4] = {0, 0, 0, 1.0f};
    float ambient[4] = {0, 0, 0, 0};
    float specular[4] = {0, 0, 0, 0};
    float emissive[4] = {0, 0, 0, 0};
    float power = 0;

    // The grey that stands in for a material whose entry is missing.
    static CMaterialParams Default();
    // Reads the 68 little-endian bytes at bytes.
    static CMaterialParams FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* out) const;
    bool operator==(const CMaterialParams&) const = default;
};

// The material ids of the fixed files; 25 shares the metal file.
enum MaterialId : int32_t {
    MATERIAL_LEATHER = 17,
    MATERIAL_WOOD = 18,
    MATERIAL_METAL = 19,
    MATERIAL_CLOTH = 20,
    MATERIAL_SKIN = 21,
    MATERIAL_STONE = 22,
    MATERIAL_MAGIC = 23,
    MATERIAL_METAL2 = 25,
};

class CMaterial : public CBaseObject {
public:
    int Init() override;
    void Done() override { colourStack.clear(); }
    const char* GetClassName() const override { return "CMaterial"; }
    ClassId GetClassId() const override { return ClassId::CMaterial; }
    // The material id is the type number it was registered with.
    int32_t GetMaterialId() const { return GetType(); }

    std::string name = "none";
    CMaterialParams params;
    // The colour (the diffuse red, green, blue and alpha) as it was before each push: a figure that
    // carries its own light shows its materials in full colour under it, and gets its own back when
    // the light goes.
    std::vector<std::array<float, 4>> colourStack;
    // Keeps the colour on the stack and makes its red, green and blue full (1.0).
    void PushColour();
    // Takes the last kept colour back; nothing when none is kept.
    void PopColour();
    // Scene loading keeps the material's texture name and its third string here.
    std::string secondName = "none";
    int32_t secondValue = 0;
    std::string thirdName = "none";
    int32_t thirdValue = 0;
};

class CMaterialManager : public CResourceManager {
public:
    static constexpr const char* kArchiveName = "materials.res";

    // The base Init, then the fixed materials from the archive in the resources path; answers 1.
    int Init() override;
    const char* GetClassName() const override { return "CMaterialManager"; }
    ClassId GetClassId() const override { return ClassId::CMaterialManager; }
    const char* GetTableName() const override { return "materials"; }
    CBaseObject* CreateInstance(int32_t type) override;

    // A new registered material of the id, flagged changed, with the id's parameters.
    CMaterial* CreateMaterial(int32_t id);
    // 0 for a null material, else 1 after copying the id's parameters into it.
    int ApplyMaterialParams(CMaterial* material, int32_t id);
    // The id's parameters; an id that no fixed file defines gets an all-zero record on first use.
    const CMaterialParams& GetParams(int32_t id);

    // The parameters of one ".mat" entry: a 16-bit length, that many bytes of its own, then the 68
    // bytes of parameters. False for an entry too short to hold them.
    static bool ParseEntry(const uint8_t* data, size_t size, CMaterialParams& out);

private:
    void ReadFixedMaterials();

    std::unordered_map<int32_t, CMaterialParams> m_Params;
};
