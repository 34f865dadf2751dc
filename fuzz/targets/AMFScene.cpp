// ".amf" scenes: the reader, then the whole load as a scene-model unit makes it, once without the
// mapping step and once with the sample camp's mapping file.
#include "FuzzTarget.h"
#include "models/scenes/SceneLoader.h"
#include "writers/AMFWriter.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CAMFScene parsed;
    std::string error;
    ReadAMFScene(data, size, parsed, error);

    const std::vector<uint8_t> bytes(data, data + size);
    const std::string mapping = std::string(BRANTOVELLE_GAME_DIR) + "/Ini's/camp.reg";
    for (const char* path : {"scenes\\fuzz.scn", "scenes\\fuzz.amf"}) {
        CLoadedScene scene;
        if (LoadAMFSceneBytes(bytes, path, mapping, scene) == 0)
            continue;
        // Touch every corner the way drawing does.
        float sum = 0.0f;
        for (const auto& figure : scene.figures) {
            for (int i = 0; i < figure->m_Indices.GetSize(); ++i) {
                const CCorner& c = figure->m_Corners[figure->m_Indices[i]];
                sum += figure->m_Positions[c.position / 4].x[c.position % 4];
                sum += figure->m_Normals[c.colour / 4].y[c.colour % 4];
                sum += figure->m_TexCoords[c.texCoord].s;
            }
        }
        (void)sum;
    }
}

CAMFSourceScene FuzzSeedScene()
{
    CAMFSourceScene scene;
    scene.objects.push_back(MakeAMFBox("base", "", "base.um.st", {0, 0, 0}, {1, 1, 1}, {}, 2));
    scene.objects.push_back(MakeAMFBox("top", "base", "top.nn.wo", {0, 0, 1}, {1, 1, 2}, {0.5f, 0, 0}, 2));
    scene.objects[1].morphFrames = {{0, scene.objects[1].vertices}, {1, scene.objects[1].vertices}};
    CAMFSourceObject keys = MakeAMFBox("keys", "base", "", {0, 0, 0}, {1, 1, 1}, {}, 2);
    keys.keyOnly = true;
    scene.objects.push_back(keys);
    CAMFMaterial material;
    material.name = "top.nn.wo";
    material.texture = "bark.bmp";
    scene.materials.push_back(material);
    return scene;
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    seeds.Add("camp", seeds.GameFile("scenes/camp.amf"));
    seeds.Add("room", seeds.GameFile("scenes/room.amf"));
    CAMFSourceScene scene = FuzzSeedScene();
    seeds.Add("morph", WriteAMFScene(scene));
    scene.version = 1; // the layout without scale keys
    seeds.Add("no-scale", WriteAMFScene(scene));
    // An object whose name holds a zero byte: its figure's name finds no key record.
    CAMFSourceScene zeroName = FuzzSeedScene();
    zeroName.objects[1].name = std::string("to\0p", 4);
    seeds.Add("zero-in-name", WriteAMFScene(zeroName));
    FuzzBytes cut = WriteAMFScene(FuzzSeedScene());
    cut.resize(cut.size() / 2);
    seeds.Add("cut", cut);
}

const CFuzzTarget target("AMFScene", Run, Seeds);

} // namespace
