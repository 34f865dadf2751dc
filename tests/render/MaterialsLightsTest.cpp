/*
 * Checks the numbers that materials and lights are built from. The material tests compose entries
 * in memory, write them as res/materials.res in a temporary folder and let a material manager load
 * them, or run the entry writer and parse its bytes back. The manager finds its archive through
 * the global g_settings.resourcesPath, so the path has to be set and the archive written before
 * Create; each test that changes the path puts it back. The light tests fill in a light by hand or
 * through its manager and compare the results with values worked out on paper.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "runtime/Settings.h"
#include "support/TempDir.h"
#include "writers/MaterialWriter.h"
#include "writers/ResWriter.h"

namespace {

// Points the resources path at a temporary folder while it lives.
class MaterialsResources {
public:
    MaterialsResources() : m_old(g_settings.resourcesPath) { g_settings.resourcesPath = m_dir.Path() + "/res/"; }
    // The path goes back before m_dir is destroyed, because a destructor's body runs ahead of its
    // members' destructors.
    ~MaterialsResources() { g_settings.resourcesPath = m_old; }
    void WriteArchive(const CResWriter& writer) const
    {
        m_dir.Write("res/keep", "");
        // A failed ASSERT returns from this function alone, so the calling test carries on and
        // shows the failure again in its own checks.
        ASSERT_TRUE(writer.Write(m_dir.File("res/materials.res")));
    }

private:
    TempDir m_dir;
    std::string m_old;
};

// Copies the float's bytes as they lie in memory, which matches the little-endian entry format on
// a little-endian machine.
void AppendMaterialFloat(std::vector<uint8_t>& out, float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

// A ".mat" entry: the length, that many bytes the reader skips, the 17 floats, and a trailer.
std::vector<uint8_t> MaterialEntry(const std::string& header, const float (&values)[17], size_t trailer = 0)
{
    // The length takes two bytes, low byte first. "oak, polished" has 13 characters, so its entry
    // starts 0D 00 and its floats begin at byte 15.
    std::vector<uint8_t> out = {uint8_t(header.size()), uint8_t(header.size() >> 8)};
    out.insert(out.end(), header.begin(), header.end());
    for (float v : values)
        AppendMaterialFloat(out, v);
    // The filler is not zero, so trailing bytes wrongly read as parameters would show up in the
    // values.
    out.resize(out.size() + trailer, 0xEE);
    return out;
}

// Compares as many channels as the list holds, from red on; a list of more than four would read
// past the array. The tolerance is that of EXPECT_FLOAT_EQ, four units in the last place.
void ExpectColour(const float (&actual)[4], std::initializer_list<float> expected)
{
    int i = 0;
    for (float e : expected) {
        EXPECT_FLOAT_EQ(actual[i], e) << "channel " << i;
        ++i;
    }
}

// The run has a gap at 24. Ids 19 and 25 are separate entries here although both take their values
// from metal.mat.
const int32_t kFixedIds[] = {17, 18, 19, 20, 21, 22, 23, 25};

} // namespace

TEST(MaterialParams, BytesAreSeventeenLittleEndianFloatsInDeviceOrder)
{
    CMaterialParams p = CMaterialParams::Default();
    uint8_t bytes[CMaterialParams::kBytes];
    p.ToBytes(bytes);
    // diffuse r = 0.3 (0x3E99999A), diffuse a = 1.0, ambient r = 0.7 (0x3F333333), power = 5.0.
    const uint8_t diffuseR[] = {0x9A, 0x99, 0x99, 0x3E}, diffuseA[] = {0, 0, 0x80, 0x3F};
    // Four colours of four floats come before the power, so ambient starts at byte 4 x 4 = 16 and
    // power at 16 x 4 = 64.
    const uint8_t ambientR[] = {0x33, 0x33, 0x33, 0x3F}, power[] = {0, 0, 0xA0, 0x40};
    EXPECT_EQ(0, std::memcmp(bytes + 0, diffuseR, 4));
    EXPECT_EQ(0, std::memcmp(bytes + 12, diffuseA, 4));
    EXPECT_EQ(0, std::memcmp(bytes + 16, ambientR, 4));
    EXPECT_EQ(0, std::memcmp(bytes + 64, power, 4));
    EXPECT_EQ(CMaterialParams::FromBytes(bytes), p);
}

TEST(MaterialManager, WithoutArchiveEveryFixedIdHasTheDefaultAndMagicGlows)
{
    // Declared before the manager and so destroyed after it: the path stays redirected for the
    // manager's whole life. No archive is written here, and Create must still return 1.
    MaterialsResources resources;
    CMaterialManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    for (int32_t id : kFixedIds) {
        CMaterialParams expected = CMaterialParams::Default();
        if (id == MATERIAL_MAGIC)
            expected.emissive[0] = expected.emissive[1] = expected.emissive[2] = 1.0f;
        EXPECT_EQ(manager.GetParams(id), expected) << "id " << id;
    }
    // The glow sets red, green and blue only; the emissive alpha keeps its default of 0.
    EXPECT_EQ(manager.GetParams(MATERIAL_MAGIC).emissive[3], 0.0f);
    EXPECT_FLOAT_EQ(manager.GetParams(MATERIAL_STONE).diffuse[0], 0.3f);
    EXPECT_FLOAT_EQ(manager.GetParams(MATERIAL_STONE).ambient[0], 0.7f);
    EXPECT_FLOAT_EQ(manager.GetParams(MATERIAL_STONE).specular[2], 0.2f);
    EXPECT_FLOAT_EQ(manager.GetParams(MATERIAL_STONE).power, 5.0f);
    manager.Done();
}

TEST(MaterialManager, ReadsEntriesSkippingTheirHeaderAndFallsBackPerEntry)
{
    MaterialsResources resources;
    // The order is diffuse, ambient, specular and emissive with four values each, then the power.
    const float wood[17] = {0.5f, 0.4f, 0.25f, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 0, 0, 0.01f, 0.02f, 0.03f, 0, 12.5f};
    const float metal[17] = {0.6f, 0.6f, 0.65f, 1, 0.5f, 0.5f, 0.5f, 0, 0.9f, 0.9f, 0.9f, 0, 0, 0, 0, 0, 40};
    const float magic[17] = {0.2f, 0.1f, 0.8f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 1};
    CResWriter writer;
    // The nine trailing bytes must be ignored: an entry may be longer than its parameters need,
    // but not shorter.
    writer.Add("wood.mat", MaterialEntry("oak, polished", wood, 9));
    writer.Add("metal.mat", MaterialEntry("", metal));
    writer.Add("magic.mat", MaterialEntry("glow", magic));
    // One byte short of its parameters: the default stands in.
    std::vector<uint8_t> shortSkin = MaterialEntry("skin", wood);
    // The entry needs 2 + 4 + 68 = 74 bytes and now has 73. Only the last float is damaged, yet
    // the whole entry is given up and none of the wood values may come through.
    shortSkin.pop_back();
    writer.Add("skin.mat", shortSkin);
    // A length that runs past the entry.
    writer.Add("cloth.mat", std::vector<uint8_t>{0xFF, 0xFF, 1, 2, 3});
    resources.WriteArchive(writer);

    CMaterialManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    const CMaterialParams& w = manager.GetParams(MATERIAL_WOOD);
    ExpectColour(w.diffuse, {0.5f, 0.4f, 0.25f, 1});
    ExpectColour(w.ambient, {0.1f, 0.2f, 0.3f, 0.4f});
    ExpectColour(w.emissive, {0.01f, 0.02f, 0.03f, 0});
    EXPECT_FLOAT_EQ(w.power, 12.5f);
    // Ids 19 and 25 share the metal file.
    EXPECT_EQ(manager.GetParams(MATERIAL_METAL), manager.GetParams(MATERIAL_METAL2));
    EXPECT_FLOAT_EQ(manager.GetParams(MATERIAL_METAL2).power, 40.0f);
    // Magic keeps its file's values but its emissive colour becomes white.
    ExpectColour(manager.GetParams(MATERIAL_MAGIC).diffuse, {0.2f, 0.1f, 0.8f, 0.5f});
    ExpectColour(manager.GetParams(MATERIAL_MAGIC).emissive, {1, 1, 1, 0.4f});
    EXPECT_EQ(manager.GetParams(MATERIAL_SKIN), CMaterialParams::Default());
    EXPECT_EQ(manager.GetParams(MATERIAL_CLOTH), CMaterialParams::Default());
    // Leather has no entry in this archive, the third way to the default after the short entry and
    // the overlong length.
    EXPECT_EQ(manager.GetParams(MATERIAL_LEATHER), CMaterialParams::Default());

    // A material carries a copy of its id's parameters and the id as its type.
    CMaterial* material = manager.CreateMaterial(MATERIAL_WOOD);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetMaterialId(), MATERIAL_WOOD);
    EXPECT_NE(material->GetState() & 0x8, 0u);
    EXPECT_EQ(material->params, w);
    EXPECT_EQ(material->name, "none");
    EXPECT_EQ(material->secondName, "none");
    // Without a material to fill, the call reports 0.
    EXPECT_EQ(manager.ApplyMaterialParams(nullptr, MATERIAL_WOOD), 0);
    EXPECT_EQ(manager.ApplyMaterialParams(material, MATERIAL_METAL), 1);
    EXPECT_EQ(material->params, manager.GetParams(MATERIAL_METAL));
    // An id no file defines reads as all zero.
    EXPECT_EQ(manager.ApplyMaterialParams(material, 77), 1);
    // The default has a diffuse alpha of 1 and a power of 5, so these zeros show that an unknown
    // id does not fall back to the default, although the call returns 1.
    EXPECT_EQ(material->params.diffuse[3], 0.0f);
    EXPECT_EQ(material->params.power, 0.0f);
    manager.Done();
}

TEST(MaterialWriter, EntryIsLengthNoteAndSeventeenFloats)
{
    float params[17] = {};
    params[0] = 1.0f;   // diffuse r
    params[16] = -2.0f; // power
    std::vector<uint8_t> entry;
    ASSERT_TRUE(BuildMaterialEntry("ab", params, entry));
    std::vector<uint8_t> expected = {2, 0, 'a', 'b', 0, 0, 0x80, 0x3F};
    // Length and note take 4 bytes and the sixteen colour floats 64, so the power occupies bytes
    // 68 to 71.
    expected.resize(4 + 64, 0);
    expected.insert(expected.end(), {0, 0, 0, 0xC0});
    EXPECT_EQ(entry, expected);
    CMaterialParams read;
    ASSERT_TRUE(CMaterialManager::ParseEntry(entry.data(), entry.size(), read));
    EXPECT_EQ(read.diffuse[0], 1.0f);
    EXPECT_EQ(read.diffuse[3], 0.0f);
    EXPECT_EQ(read.power, -2.0f);
}

TEST(MaterialWriter, RefusesMistakesInTheSource)
{
    // In turn: a colour with three values, a power declared as int, and a key that names no
    // parameter.
    const char* const sources[] = {
        "[wood.mat]\nfloat[] Diffuse = 1, 2, 3\n",
        "[wood.mat]\nint Power = 4\n",
        "[wood.mat]\nfloat Shine = 4\n",
    };
    for (const char* text : sources) {
        CRegDocument document;
        std::string error;
        // The text itself has to parse, so that the refusal below comes from the material builder
        // and not from the parser.
        ASSERT_TRUE(ParseRegSource(text, "m.txt", document, error)) << error;
        CResWriter archive;
        EXPECT_FALSE(BuildMaterialArchive(document, "m.txt", archive, error)) << text;
        EXPECT_EQ(error.rfind("m.txt:1: [wood.mat] ", 0), 0u) << error;
    }
}

#ifdef BRANTOVELLE_GAME_DIR
TEST(MaterialManager, SampleInstallationDefinesEveryFixedMaterial)
{
    const std::string old = g_settings.resourcesPath;
    g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    CMaterialManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    for (int32_t id : kFixedIds) {
        const char* entry = nullptr;
        switch (id) {
        case 17: entry = "leather.mat"; break;
        case 18: entry = "wood.mat"; break;
        case 19: case 25: entry = "metal.mat"; break;
        case 20: entry = "cloth.mat"; break;
        case 21: entry = "skin.mat"; break;
        case 22: entry = "stone.mat"; break;
        default: entry = "magic.mat"; break;
        }
        // This check matters most for id 23: its white emissive colour makes it differ from the
        // default below even when no entry is read.
        EXPECT_EQ(manager.HasResource(entry), 1) << entry;
        EXPECT_NE(manager.GetParams(id), CMaterialParams::Default()) << entry;
    }
    // data/materials/materials.txt
    EXPECT_FLOAT_EQ(manager.GetParams(MATERIAL_WOOD).diffuse[0], 0.55f);
    EXPECT_FLOAT_EQ(manager.GetParams(MATERIAL_METAL2).power, 40.0f);
    manager.Done();
    // The setting is global, so tests that run later in the same process would otherwise read from
    // the sample installation.
    g_settings.resourcesPath = old;
}
#endif

TEST(LightManager, BuildsLightsOnlyForTheTwoTypeCharacters)
{
    CLightManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    CLight* sun = manager.CreateInstant('.');
    CLight* torch = manager.CreateInstant('1');
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(sun->GetLightType(), '.');
    EXPECT_EQ(torch->GetLightType(), '1');
    EXPECT_EQ(manager.CreateInstant('2'), nullptr);
    EXPECT_EQ(manager.CreateInstant(0), nullptr);
    // The two refused characters leave no instance behind.
    EXPECT_EQ(manager.GetInstanceCount(), 2);

    // Comparing raw bits pins the exact value, with no rounding tolerance.
    uint32_t bits;
    std::memcpy(&bits, &torch->limit, 4);
    EXPECT_EQ(bits, 0x5F7FFFFFu);
    std::memcpy(&bits, &torch->attenuation, 4);
    EXPECT_EQ(bits, 0x00200000u);
    EXPECT_EQ(torch->squaredRange, 3.4028235e38f);
    EXPECT_EQ(torch->kind, LIGHT_KIND_NONE);

    EXPECT_EQ(torch->SetPosition({1, 0.5f, 0.25f}, {10, 20, 3}), 1);
    EXPECT_EQ(torch->kind, LIGHT_KIND_POINT);
    EXPECT_EQ(torch->m_WorldPosition.y, 20.0f);
    EXPECT_EQ(torch->lightPosition.x, 10.0f);
    EXPECT_NE(torch->GetState() & 0x8, 0u);
    // The direction is stored as given, not normalised: z is still -8 below.
    EXPECT_EQ(sun->SetDirection({1, 1, 1}, {5, 5, -8}), 1);
    EXPECT_EQ(sun->kind, LIGHT_KIND_DIRECTIONAL);
    EXPECT_EQ(sun->direction.z, -8.0f);
    manager.Done();
}

TEST(LightArithmetic, ApplyMaterialScalesByIntensityAndLightColour)
{
    CLight light;
    light.colour = {1.0f, 0.5f, 0.25f};
    CMaterialParams m;
    m.diffuse[0] = 0.8f, m.diffuse[1] = 0.4f, m.diffuse[2] = 0.2f, m.diffuse[3] = 0.75f;
    m.specular[0] = 0.5f, m.specular[1] = 1.0f, m.specular[2] = 0.4f;
    light.ApplyMaterial(m, 0.5f);
    // Each channel is material x light colour x intensity: green is 0.4 x 0.5 x 0.5 = 0.1. The
    // diffuse alpha passes through unscaled.
    ExpectColour(light.litDiffuse, {0.4f, 0.1f, 0.025f, 0.75f});
    EXPECT_FLOAT_EQ(light.litSpecular[0], 0.25f);
    EXPECT_FLOAT_EQ(light.litSpecular[1], 0.25f);
    EXPECT_FLOAT_EQ(light.litSpecular[2], 0.05f);
    EXPECT_EQ(light.one, 1.0f);
}

TEST(LightArithmetic, DirectionalBrightensOnlyNormalsFacingTheLight)
{
    CLight light;
    light.colour = {1.0f, 0.5f, 0.2f};
    // The direction is the way the light travels, so a normal faces the light when its dot product
    // with it is negative; c is that product with the sign turned.
    light.direction = {0, 0, -1};
    const float base[4] = {0.2f, 0.3f, 0.9f, 0.6f};
    float out[4];
    // c = 0.6, k = 0.5: weight 0.3. Blue saturates at 1.0, alpha becomes 0.
    light.LightDirectional(out, 0.5f, base, {0, 0.8f, 0.6f});
    // Each channel is base + weight x light colour: 0.2 + 0.3 = 0.5, 0.3 + 0.15 = 0.45 and 0.9 +
    // 0.06 = 0.96, which stays just under the limit.
    ExpectColour(out, {0.5f, 0.45f, 0.96f, 0});
    light.LightDirectional(out, 2.0f, base, {0, 0, 1});
    // Here c = 1 and k = 2, so the weight of 2 would give 2.2, 1.3 and 1.3; all three are cut to
    // 1.
    ExpectColour(out, {1.0f, 1.0f, 1.0f, 0});
    // Facing away (c < 0) and edge-on (c = 0): the base colour with its own alpha.
    light.LightDirectional(out, 0.5f, base, {0, 0, -1});
    ExpectColour(out, {0.2f, 0.3f, 0.9f, 0.6f});
    light.LightDirectional(out, 0.5f, base, {1, 0, 0});
    ExpectColour(out, {0.2f, 0.3f, 0.9f, 0.6f});
}

TEST(LightArithmetic, PointFadesWithDistanceAndFacing)
{
    CLight light;
    light.colour = {1.0f, 0.5f, 0.0f};
    // With 0.01 per squared unit, c reaches 0 at a distance of 10.
    light.attenuation = 0.01f;
    const float base[4] = {0.1f, 0.2f, 0.3f, 0.7f};
    float out[4];
    struct Case {
        float d, distance;
        float expected[4];
    };
    // c = 1 - distance^2 / 100; w = (1 when d > 0, else d + 1) x c x k with k = 0.5.
    const Case cases[] = {
        {0.5f, 5, {0.475f, 0.3875f, 0.3f, 0}},  // c 0.75, w 0.375
        {-0.5f, 5, {0.2875f, 0.29375f, 0.3f, 0}}, // w 0.1875
        {-1.0f, 5, {0.1f, 0.2f, 0.3f, 0}},      // opposite the light: w 0, alpha still 0
        {1.0f, 10, {0.1f, 0.2f, 0.3f, 0}},      // at the range: c 0
        {1.0f, 11, {0.1f, 0.2f, 0.3f, 0.7f}},   // beyond: the base colour untouched
    };
    for (const Case& c : cases) {
        // The last vector has unit length and z = d, so its dot product with the normal (0, 0, 1)
        // is exactly d.
        light.LightPoint(out, 0.5f, base, {0, 0, 1}, {0, std::sqrt(1 - c.d * c.d), c.d}, c.distance);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << "d " << c.d << " distance " << c.distance << " channel " << i;
    }
    // Saturates at 1.0.
    light.LightPoint(out, 10.0f, base, {0, 0, 1}, {0, 0, 1}, 0);
    // The weight is 10, which saturates red and green; blue keeps its base value because the light
    // has none.
    ExpectColour(out, {1.0f, 1.0f, 0.3f, 0});
    // Not a number: the base colour.
    light.LightPoint(out, 0.5f, base, {0, 0, 1}, {0, 0, 1}, std::nanf(""));
    ExpectColour(out, {0.1f, 0.2f, 0.3f, 0.7f});
}

TEST(LightArithmetic, IntensityOfPointLightsFallsOffAndOfTheSunDoesNot)
{
    CLightManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    CLight* torch = manager.CreateInstant('1');
    CLight* sun = manager.CreateInstant('.');
    ASSERT_NE(torch, nullptr);
    ASSERT_NE(sun, nullptr);
    // brightness 0.3 x 1 + 0.6 x 0.5 + 0.1 x 0 = 0.6.
    torch->SetPosition({1, 0.5f, 0}, {1, 2, 3});
    torch->squaredRange = 100;
    // Half of 1 / squaredRange on purpose of the check at s = 100: the falloff alone would still
    // give 0.6 x 0.5 = 0.3 there, so the 0 expected below can only come from the range test.
    torch->attenuation = 0.005f;
    EXPECT_FLOAT_EQ(torch->GetIntensityAt({1, 2, 3}), 0.6f);
    // The offset (3, 4, 0) gives s = 9 + 16 = 25, and 0.6 x 0.875 = 0.525.
    EXPECT_FLOAT_EQ(torch->GetIntensityAt({4, 6, 3}), 0.6f * (1 - 25 * 0.005f)); // s = 25
    EXPECT_EQ(torch->GetIntensityAt({11, 2, 3}), 0.0f);                          // s = 100: the range
    sun->SetDirection({1, 0.5f, 0}, {5, 5, -8});
    // A directional light has no position to measure from, so a far point gets the full
    // brightness.
    EXPECT_FLOAT_EQ(sun->GetIntensityAt({1000, -1000, 50}), 0.6f);
    manager.Done();
}
