/*
 * Loads a small fixed set of material parameters into a table keyed by id and copies them into
 * material objects. The manager's Init adds the archive first, then fills the table, starting each
 * record from the default grey so that a missing or short entry still leaves usable values.
 * Creating a material registers an object and copies its id's record into it. Each material
 * therefore owns its values, and pushing or popping its colour never touches the table.
 */
#include "render/materials/Material.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "platform/FileSystem.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"

namespace {

struct SFixedMaterial {
    int32_t id;
    const char* entry;
};

// Read in this order; a later record of an id replaces an earlier one.
constexpr SFixedMaterial kFixedMaterials[] = {
    {MATERIAL_LEATHER, "leather.mat"}, {MATERIAL_WOOD, "wood.mat"},   {MATERIAL_METAL, "metal.mat"},
    {MATERIAL_CLOTH, "cloth.mat"},     {MATERIAL_SKIN, "skin.mat"},   {MATERIAL_STONE, "stone.mat"},
    {MATERIAL_MAGIC, "magic.mat"},     {MATERIAL_METAL2, "metal.mat"},
};

float ReadMaterialFloat(const uint8_t* bytes)
{
    // Assembling the bits by shifts makes the result independent of the host's byte order and of
    // the alignment of bytes: 00 00 80 3F gives 0x3F800000, which is 1.0.
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void WriteMaterialFloat(uint8_t* out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The 17 floats in file order.
template <class Params, class Visit>
void ForEachMaterialFloat(Params& params, Visit visit)
{
    int index = 0;
    for (auto* group : {params.diffuse, params.ambient, params.specular, params.emissive})
        for (int i = 0; i < 4; ++i)
            visit(index++, group[i]);
    // The four groups have used indices 0 to 15, so power gets 16 and lies at byte offset 64, the
    // last four of the 68.
    visit(index, params.power);
}

} // namespace

CMaterialParams CMaterialParams::Default()
{
    CMaterialParams p;
    p.diffuse[0] = p.diffuse[1] = p.diffuse[2] = 0.3f;
    p.diffuse[3] = 1.0f;
    p.ambient[0] = p.ambient[1] = p.ambient[2] = 0.7f;
    p.specular[0] = p.specular[1] = p.specular[2] = 0.2f;
    p.power = 5.0f;
    return p;
}

CMaterialParams CMaterialParams::FromBytes(const uint8_t* bytes)
{
    CMaterialParams p;
    ForEachMaterialFloat(p, [bytes](int index, float& value) { value = ReadMaterialFloat(bytes + 4 * index); });
    return p;
}

void CMaterialParams::ToBytes(uint8_t* out) const
{
    ForEachMaterialFloat(*this, [out](int index, const float& value) { WriteMaterialFloat(out + 4 * index, value); });
}

int CMaterial::Init()
{
    name = secondName = thirdName = "none";
    secondValue = thirdValue = 0;
    params.diffuse[3] = 1.0f;
    colourStack.clear();
    return 1;
}

void CMaterial::PushColour()
{
    // Pushes nest: with red at 0.3, a second push keeps 1.0, so two pops are needed to get 0.3
    // back. Alpha is kept too, though the push leaves it unchanged.
    colourStack.push_back({params.diffuse[0], params.diffuse[1], params.diffuse[2], params.diffuse[3]});
    params.diffuse[0] = params.diffuse[1] = params.diffuse[2] = 1.0f;
}

void CMaterial::PopColour()
{
    if (colourStack.empty())
        return;
    std::copy(colourStack.back().begin(), colourStack.back().end(), params.diffuse);
    colourStack.pop_back();
}

int CMaterialManager::Init()
{
    CResourceManager::Init();
    // The first prime of the table's list not below 100.
    m_Params.clear();
    m_Params.reserve(101);
    const std::string archive = g_settings.resourcesPath + kArchiveName;
    // Without the archive every fixed material keeps the default grey; a broken one is fatal.
    if (platform::FileExists(archive))
        AddResource(archive.c_str());
    ReadFixedMaterials();
    return 1;
}

bool CMaterialManager::ParseEntry(const uint8_t* data, size_t size, CMaterialParams& out)
{
    if (data == nullptr || size < 2)
        return false;
    // The skip covers the length field and the bytes it counts: a length of 3 gives 5, so the
    // entry needs at least 73 bytes.
    const size_t skip = 2 + (size_t(data[0]) | size_t(data[1]) << 8);
    // Testing size < skip first keeps the unsigned subtraction from wrapping to a huge value. On
    // failure out is untouched, and bytes after the parameters are ignored.
    if (size < skip || size - skip < CMaterialParams::kBytes)
        return false;
    out = CMaterialParams::FromBytes(data + skip);
    return true;
}

void CMaterialManager::ReadFixedMaterials()
{
    for (const SFixedMaterial& fixed : kFixedMaterials) {
        CMaterialParams params = CMaterialParams::Default();
        int size = 0;
        if (const void* data = GetResource(fixed.entry, &size)) {
            if (!ParseEntry(static_cast<const uint8_t*>(data), size_t(size < 0 ? 0 : size), params)) {
                params = CMaterialParams::Default();
                GraphicsOut() << kArchiveName << ": entry \"" << fixed.entry
                              << "\" is too short for its parameters; the default is used" << std::endl;
            }
            // The parameters are already copied out of data here, so nothing refers to it after
            // the close.
            CloseFile(data);
        }
        // The magic material glows whatever its file says.
        if (fixed.id == MATERIAL_MAGIC)
            params.emissive[0] = params.emissive[1] = params.emissive[2] = 1.0f;
        m_Params[fixed.id] = params;
    }
}

CBaseObject* CMaterialManager::CreateInstance(int32_t)
{
    return new CMaterial;
}

// The reference stays valid while other ids are added, since the map never moves its elements, but
// Init clears the map and ends it.
const CMaterialParams& CMaterialManager::GetParams(int32_t id)
{
    auto found = m_Params.find(id);
    if (found == m_Params.end()) {
        CMaterialParams zero;
        // A fresh record starts with a diffuse alpha of 1, so it must be cleared to make the
        // record all zero.
        zero.diffuse[3] = 0;
        found = m_Params.emplace(id, zero).first;
    }
    return found->second;
}

CMaterial* CMaterialManager::CreateMaterial(int32_t id)
{
    auto* material = static_cast<CMaterial*>(RegisterInstant(id, -1));
    if (material == nullptr)
        return nullptr;
    material->SetState(material->GetState() | 0x8);
    ApplyMaterialParams(material, id);
    return material;
}

int CMaterialManager::ApplyMaterialParams(CMaterial* material, int32_t id)
{
    if (material == nullptr)
        return 0;
    // Only the parameters are replaced: colours pushed earlier stay on the stack, and a later pop
    // overwrites the new diffuse with the old one.
    material->params = GetParams(id);
    return 1;
}
