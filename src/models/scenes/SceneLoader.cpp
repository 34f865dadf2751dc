/*
 * Turns the bytes of an ".amf" scene into figures, materials, slots and a placed node tree. The
 * bytes are parsed and checked first, because later steps read keys by number and recurse through
 * the tree. Texture coordinates are then mapped and the meshes welded, each mesh is moved into the
 * frame of its record, and only then are blocks, normals, corners and bounds made, since these
 * read the final positions and face numbers. Objects and records are matched partly by index and
 * partly by name, so neither list may be reordered on the way. Results gather in a local scene
 * that is moved to the caller at the end.
 */
#include "models/scenes/SceneLoader.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "core/base/ReportError.h"
#include "core/base/StringHelpers.h"
#include "core/resources/FileRegistry.h"
#include "models/scenes/SceneMesh.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/WinDefs.h"
#include "runtime/ConsoleStream.h"
#include "platform/NoCase.h"

namespace {

// Counted with the top-level object at depth 0, so a record at depth 256 still passes and one at
// 257 is refused.
constexpr int kMaxSceneDepth = 256;

// Keeps the order in which values were first seen, which later becomes the order of the texture
// and material slots. The search is linear and needs only operator== of T.
template <class T>
void AddOnce(std::vector<T>& list, const T& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// The checks the format leaves to the reader: keys for every frame, morph frames that rise to the
// last key, and a tree that each record is reached once in. False with the reason.
bool CheckSceneKeys(const CAMFScene& scene, std::string& error)
{
    // The loader passes frameCount - 1 to ResolveNodesAMF, which sizes the frame lists with it and
    // writes entry 0. A scene of one frame would leave those lists empty.
    if (scene.frameCount < 2) {
        error = "the scene has " + std::to_string(scene.frameCount) + " key frames; it needs at least 2";
        return false;
    }
    const size_t frames = static_cast<size_t>(scene.frameCount);
    for (const CSceneNodeRecord& node : scene.nodes) {
        // The hierarchy is built for frames 0 to frameCount - 1 and needs a key of both kinds for
        // each: a scene of 10 frames needs 10 position and 10 rotation keys. Surplus keys are
        // accepted.
        if (node.positionKeys.size() < frames || node.rotationKeys.size() < frames) {
            error = "object \"" + node.name + "\" lacks keys: the scene has " + std::to_string(frames) +
                    " frames, the object " + std::to_string(node.positionKeys.size()) + " position and " +
                    std::to_string(node.rotationKeys.size()) + " rotation keys";
            return false;
        }
        for (size_t i = 0; i < node.morphFrames.size(); ++i) {
            // Equal neighbours are refused too: 0, 5, 9 passes, 0, 5, 5 does not.
            if (i > 0 && node.morphFrames[i].frame <= node.morphFrames[i - 1].frame) {
                error = "the morph frames of \"" + node.name + "\" are not in rising order";
                return false;
            }
        }
        // With 10 rotation keys, numbered 0 to 9, the last morph frame must be 9 or later. An
        // object without morph frames passes.
        if (!node.morphFrames.empty() &&
            static_cast<size_t>(node.morphFrames.back().frame) + 1 < node.rotationKeys.size()) {
            error = "the morph frames of \"" + node.name + "\" end before its last key";
            return false;
        }
    }
    // A loop of parent names, or two parents of one name, would reach a record twice and build
    // without end; the hierarchy below the top-level object must be a tree.
    int top = -1;
    // With several top-level records the last one wins, as in ResolveNodesAMF, so the tree walked
    // here is the one built there.
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        if (scene.nodes[i].parentName.empty())
            top = static_cast<int>(i);
    }
    if (top < 0)
        return true; // the game's own error follows
    // The walk keeps its own stack instead of recursing, so a tree that is too deep is reported
    // before it can exhaust the call stack. Records that the top-level one does not lead to are
    // not visited.
    std::vector<bool> reached(scene.nodes.size());
    std::vector<std::pair<int, int>> pending{{top, 0}}; // record, depth
    while (!pending.empty()) {
        const auto [index, depth] = pending.back();
        pending.pop_back();
        // The tree is built and placed recursively.
        if (depth > kMaxSceneDepth) {
            error = "the hierarchy is deeper than " + std::to_string(kMaxSceneDepth) + " levels";
            return false;
        }
        // Children are found by name, so two reached records of one name both push the same
        // children. A top-level record with an empty name is also caught here: its empty parent
        // name matches itself. As no record is expanded twice, the walk ends even on a loop.
        if (reached[index]) {
            error = "object \"" + scene.nodes[index].name + "\" is reached twice in the hierarchy";
            return false;
        }
        reached[index] = true;
        for (size_t j = 0; j < scene.nodes.size(); ++j) {
            if (scene.nodes[j].parentName == scene.nodes[index].name)
                pending.push_back({static_cast<int>(j), depth + 1});
        }
    }
    return true;
}

} // namespace

// Turns "scenes\camp.amf" into "Ini's\camp.reg". Both searches are case-sensitive; a path without
// the prefix keeps its folder, and one without ".amf" keeps its ending.
std::string SceneMappingPath(const std::string& path, const std::string& mappingPath)
{
    if (!mappingPath.empty())
        return mappingPath;
    std::string result = path;
    const std::string prefix = "scenes\\";
    if (result.compare(0, prefix.size(), prefix) == 0)
        result = "Ini's\\" + result.substr(prefix.size());
    // The first ".amf" counts, and everything from there on is dropped, not just the four
    // characters.
    const size_t extension = result.find(".amf");
    if (extension != std::string::npos)
        result = result.substr(0, extension) + ".reg";
    return result;
}

// Each face group leads through its material to a texture name, and that name to a section holding
// a rectangle in pixels. The group's coordinates, which span the single texture, are squeezed into
// that rectangle of the shared sheet. This has to run before welding: two equal coordinates under
// different rectangles must still be separate entries to receive different values.
void CorrectMappings(std::vector<std::unique_ptr<CSceneObject>>& objects, const std::vector<CAMFMaterial>& materials,
                     const std::string& mappingPath, std::vector<CSceneTypePair>& typePairs,
                     std::vector<CSceneTextureName>& textures, bool warnBadMappings)
{
    CFileRegistry mapping;
    // Checked first: the registry's own report of a file it can't map would hide the scene's.
    if (!platform::FileExists(mappingPath) || mapping.Open(mappingPath) == 0) {
        ReportError("Can't open .reg file \"%s\".\n", mappingPath.c_str());
        return;
    }
    CStringArray sections;
    mapping.GetSectionNames(sections);
    int width = mapping.GetInt("Dimentions", "Width", 256);
    int height = mapping.GetInt("Dimentions", "Height", 256);
    // A texture without size would put every coordinate at infinity.
    if (width <= 0)
        width = 256;
    if (height <= 0)
        height = 256;
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);

    for (std::unique_ptr<CSceneObject>& object : objects) {
        // One flag per coordinate, because faces share them. A second pass would shrink a
        // coordinate again, so the first group that reaches it decides its rectangle.
        std::vector<bool> corrected(object->texCoords.size());
        std::string mainTexture;
        for (const CAMFGroup& group : object->groups) {
            auto material = std::find_if(materials.begin(), materials.end(),
                                         [&](const CAMFMaterial& m) { return m.name == group.material; });
            if (material == materials.end())
                continue;
            std::string section = material->texture;
            // Finds the section regardless of case and goes on with the spelling of the mapping
            // file. Without a match the material's own spelling is used for the lookups below.
            for (const std::string& name : sections) {
                if (platform::EqualNoCase(name, material->texture)) {
                    section = name;
                    break;
                }
            }
            // Overwritten by each group whose material is found, so the object ends up with the
            // main texture of the last such group.
            mainTexture = mapping.GetString(section, "Main Texture Name", "none");
            int x = 0, y = 0, w = 0, h = 0;
            if (!section.empty()) {
                x = mapping.GetInt(section, "X", -1);
                y = mapping.GetInt(section, "Y", -1);
                w = mapping.GetInt(section, "Width", -1);
                h = mapping.GetInt(section, "Height", -1);
                // -1 is the default handed to GetInt, so it marks a missing value; one missing
                // value discards the other three.
                if (x == -1 || y == -1 || w == -1 || h == -1) {
                    if (warnBadMappings) {
                        platform::MessageBox(FormatWin("CorrectMappings.\n Incorrect mapping values\n Material \"%s\"\n Texture \"%s\"\n",
                                                       material->name.c_str(), section.c_str()),
                                             "Warning", MB_OK | MB_ICONWARNING);
                    }
                    // With all four at 0 the formulas below put the group's coordinates at (0, 1).
                    x = y = w = h = 0;
                }
            }
            for (uint32_t f : group.faces) {
                for (uint32_t t : object->faces[f].t) {
                    // The range test also covers a mesh without texture coordinates, whose faces
                    // still carry numbers.
                    if (t >= corrected.size() || corrected[t])
                        continue;
                    CTexCoord& c = object->texCoords[t];
                    // With W = 256, x = 64 and w = 128, s = 0 becomes 0.25 and s = 1 becomes 0.75.
                    c.s = c.s * static_cast<float>(w) / W + static_cast<float>(x) / W;
                    // The rectangle's y counts down from t = 1, so t is flipped, scaled and
                    // flipped back. With H = 256, y = 32 and h = 64, t = 1 becomes 0.875 and t = 0
                    // becomes 0.625.
                    c.t = 1.0f - ((1.0f - c.t) * static_cast<float>(h) / H + static_cast<float>(y) / H);
                    corrected[t] = true;
                }
            }
        }
        // An object has one pair of types, taken from the material name of its last group, even
        // when its groups use several materials.
        const std::string lastName = object->groups.empty() ? std::string() : object->groups.back().material;
        ParseMaterialName(lastName, object->textureType, object->materialType);
        AddOnce(typePairs, CSceneTypePair{object->textureType, object->materialType});
        AddOnce(textures, CSceneTextureName{object->textureType, mainTexture});
    }
}

// Takes key 0 of each record as its placement, links the records by name, moves each mesh into the
// frame of its record and hands the result to the hierarchy. The records are changed in place:
// afterwards those with a mesh hold the reversed orientation.
void ResolveNodesAMF(std::vector<std::unique_ptr<CSceneObject>>& objects, std::vector<CSceneNodeRecord>& records,
                     int frameCount, CSceneHierarchy& hierarchy,
                     std::vector<std::vector<CSceneFrameRecord>>& frameLists)
{
    for (CSceneNodeRecord& record : records) {
        if (record.positionKeys.empty() || record.positionKeys[0].frame != 0)
            ReportError("ResolveNodesAMF.\n This version requires start from position 0 !\n");
        record.localPosition = record.positionKeys[0].position;
        record.localOrientation.SetIdentity();
        if (!record.rotationKeys.empty() && record.rotationKeys[0].frame == 0) {
            const CAMFRotationKey& key = record.rotationKeys[0];
            // A zero axis gives no direction to turn about, so the orientation stays the identity
            // set above.
            if (key.axis.x != 0.0f || key.axis.y != 0.0f || key.axis.z != 0.0f)
                CQuaternion::SetAngleAxis(record.localOrientation, key.angle, key.axis);
        }
    }

    int top = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].children.clear();
        for (size_t j = 0; j < records.size(); ++j) {
            // An unknown parent name leaves a record in no child list, and so outside the tree.
            if (records[j].parentName == records[i].name)
                records[i].children.push_back(static_cast<int>(j));
        }
        if (records[i].parentName.empty())
            top = static_cast<int>(i);
    }
    if (top < 0)
        ReportError("Can't find top-level object in hierarchy\n");

    // The tree below the top-level object takes its local placements. The loader lets no tree
    // through that reaches a record twice; such a record is skipped here all the same.
    std::vector<bool> reached(records.size());
    std::function<void(int)> place = [&](int index) {
        if (reached[index])
            return;
        reached[index] = true;
        // The parent's placement is not multiplied in: key 0 is copied to the world placement as
        // it stands.
        records[index].worldPosition = records[index].localPosition;
        records[index].worldOrientation = records[index].localOrientation;
        for (int child : records[index].children)
            place(child);
    };
    place(top);

    for (std::unique_ptr<CSceneObject>& object : objects) {
        auto record = std::find_if(records.begin(), records.end(),
                                   [&](const CSceneNodeRecord& r) { return r.name == object->m_Name; });
        // An object without a record keeps its vertices as they are; the loader refuses the scene
        // later, when it looks up the frame list by name.
        if (record == records.end())
            continue;
        const CQuaternion& q = record->worldOrientation;
        // The rotation matrix of q, for a unit quaternion and column vectors. A quarter turn about
        // z (w = z = 0.7071) turns (1, 0, 0) into (0, 1, 0).
        const float r[3][3] = {
            {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y - q.w * q.z), 2 * (q.x * q.z + q.w * q.y)},
            {2 * (q.x * q.y + q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z - q.w * q.x)},
            {2 * (q.x * q.z - q.w * q.y), 2 * (q.y * q.z + q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y)},
        };
        // Taken before the loop and subtracted before turning, so the record's position becomes
        // the mesh's origin. With the origin at (10, 0, 0) and the quarter turn above, the vertex
        // (11, 0, 0) ends at (0, 1, 0).
        const CVector origin = record->localPosition;
        for (CVector& v : object->positions) {
            const CVector d{v.x - origin.x, v.y - origin.y, v.z - origin.z};
            v = {r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z, r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
                 r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z};
        }
        // The conjugate undoes the turn just applied to the vertices, so the stored orientation
        // leads from the mesh's new frame back to the scene. This must come after the matrix is
        // made, because q refers to this very field.
        record->worldOrientation = {q.w, -q.x, -q.y, -q.z};
        record->localOrientation = {record->localOrientation.w, -record->localOrientation.x,
                                    -record->localOrientation.y, -record->localOrientation.z};
    }

    // Runs after the loop above, so that the tree is built from the reversed orientations.
    hierarchy.Build(records, top, frameCount);

    // frameCount must be at least 1 here, since entry 0 of each list is written below. The other
    // entries keep their defaults.
    frameLists.assign(records.size(), std::vector<CSceneFrameRecord>(static_cast<size_t>(frameCount)));
    for (size_t i = 0; i < records.size(); ++i) {
        frameLists[i][0].position = records[i].localPosition;
        frameLists[i][0].orientation = records[i].localOrientation;
    }
}

int LoadAMFScene(const std::string& path, const std::string& mappingPath, CLoadedScene& out, bool warnBadMappings)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes)) {
        platform::MessageBox(FormatWin("Can't open file %s.\n", path.c_str()), "Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    return LoadAMFSceneBytes(bytes, path, mappingPath, out, warnBadMappings);
}

int LoadAMFSceneBytes(const std::vector<uint8_t>& bytes, const std::string& path, const std::string& mappingPath,
                      CLoadedScene& out, bool warnBadMappings)
{
    CAMFScene scene;
    std::string error;
    // The key check runs only on a scene that was read successfully; whichever step fails supplies
    // the text in error.
    if (!ReadAMFScene(bytes.data(), bytes.size(), scene, error) || !CheckSceneKeys(scene, error)) {
        GraphicsOut() << "Scene \"" << path << "\" is broken: " << error << "\n";
        return 0;
    }

    std::vector<std::string> topLevel;
    for (const CSceneNodeRecord& node : scene.nodes) {
        if (node.parentName.empty())
            topLevel.push_back(node.name);
    }
    if (topLevel.size() >= 2) {
        std::string text = FormatWin("Scene \"%s\" have more then one top-level object!\nCheck links!\n TopLevelObjects:\n", path.c_str());
        for (const std::string& name : topLevel)
            text += name + "\n";
        // The text goes in as an argument, because a percent sign in an object name would act as a
        // format directive if the text were the format itself.
        ReportError("%s", text.c_str());
    }

    std::vector<CSceneTypePair> typePairs;
    std::vector<CSceneTextureName> textures;
    // For a path without ".amf" the mapping and the welding are both skipped, and with no type
    // pairs or texture names gathered the slot lists stay empty.
    if (path.find(".amf") != std::string::npos) {
        CorrectMappings(scene.objects, scene.materials, SceneMappingPath(path, mappingPath), typePairs, textures,
                        warnBadMappings);
        // Pairs object i with record i by index. The morph frames have to be welded along with the
        // mesh, or their vertices would no longer match its positions.
        for (size_t i = 0; i < scene.objects.size(); ++i)
            WeldSceneObject(*scene.objects[i], scene.nodes[i].morphFrames);
    }

    // Filled instead of out, so that a return of 0 further down leaves the caller's scene
    // untouched.
    CLoadedScene loaded;
    // Runs after the mapping, which sets the two types copied here. Figure i belongs to object i,
    // and the loop that copies the mesh data depends on that.
    for (const std::unique_ptr<CSceneObject>& object : scene.objects) {
        auto figure = std::make_unique<CMorphFigure>();
        figure->SetName(object->m_Name);
        figure->m_TextureType = static_cast<uint32_t>(object->textureType);
        figure->m_MaterialType = static_cast<uint32_t>(object->materialType);
        loaded.figures.push_back(std::move(figure));
    }

    std::vector<std::vector<CSceneFrameRecord>> recordFrames;
    // The last frame's number, not the count: 10 key frames give 9, which is also the length of
    // each frame list.
    ResolveNodesAMF(scene.objects, scene.nodes, scene.frameCount - 1, loaded.hierarchy, recordFrames);
    // Must follow ResolveNodesAMF, which moves the positions that the blocks copy.
    for (std::unique_ptr<CSceneObject>& object : scene.objects)
        BuildScenePositionBlocks(*object);

    for (const std::unique_ptr<CMorphFigure>& figure : loaded.figures) {
        auto record = std::find_if(scene.nodes.begin(), scene.nodes.end(),
                                   [&](const CSceneNodeRecord& r) { return r.name == figure->GetName(); });
        // A figure knows its name up to the first zero byte: an object whose name holds one finds
        // no record of its own.
        if (record == scene.nodes.end()) {
            GraphicsOut() << "Scene \"" << path << "\" is broken: object \"" << figure->GetName()
                          << "\" has no record of its keys\n";
            return 0;
        }
        // The lists come in record order and are copied into figure order, so that frames[i] goes
        // with figures[i].
        loaded.frames.push_back(recordFrames[static_cast<size_t>(record - scene.nodes.begin())]);
    }

    for (size_t i = 0; i < scene.objects.size(); ++i) {
        CSceneObject& object = *scene.objects[i];
        // Normals come before corners, because BuildSceneNormals also sets the normal numbers of
        // the faces that BuildSceneCorners reads.
        BuildSceneNormals(object);
        BuildSceneCorners(object);
        BuildSceneBounds(object);
        CMorphFigure& figure = *loaded.figures[i];
        // The size is set first because std::copy only writes into elements that already exist.
        auto copy = [](auto& array, const auto& values) {
            array.SetSize(static_cast<int>(values.size()));
            std::copy(values.begin(), values.end(), array.GetData());
        };
        copy(figure.m_Positions, object.positionBlocks);
        copy(figure.m_Normals, object.normalBlocks);
        // Drawing reads these from the figure's own arrays, so the figure gets them too.
        copy(figure.m_TexCoords, object.texCoords);
        copy(figure.m_Corners, object.corners);
        copy(figure.m_Indices, object.indices);
        copy(figure.m_Extras, object.extras);
        CBoundingVolume volume;
        volume.centre = object.bounds.centre;
        volume.radius = object.bounds.radius;
        volume.boxMin = object.bounds.boxMin;
        volume.boxMax = object.bounds.boxMax;
        figure.SetBoundsFromEntry(volume);
        // Counted in blocks of four normals, not in normals: 9 normals give 3.
        figure.SizeColourLists(static_cast<int>(object.normalBlocks.size()));
    }

    for (const CSceneTextureName& texture : textures) {
        std::string slot = texture.name;
        if (slot.size() >= 4 && platform::EqualNoCase(slot.substr(slot.size() - 4), ".bmp"))
            slot.resize(slot.size() - 4);
        loaded.textureSlots.push_back({texture.textureType, slot});
        // Yields one material slot for each type pair of the same texture type. A texture
        // "camp.BMP" of type 1 with the pairs (1, 2) and (1, 5) gives one texture slot "camp" and
        // two material slots "camp.BMP".
        for (const CSceneTypePair& pair : typePairs) {
            if (pair.textureType == texture.textureType)
                loaded.materialSlots.push_back({pair.textureType, pair.materialType, texture.name});
        }
    }

    for (const CAMFMaterial& source : scene.materials) {
        auto material = std::make_unique<CMaterial>();
        material->name = source.name;
        std::copy(std::begin(source.ambient), std::end(source.ambient), material->params.ambient);
        std::copy(std::begin(source.diffuse), std::end(source.diffuse), material->params.diffuse);
        std::copy(std::begin(source.specular), std::end(source.specular), material->params.specular);
        material->params.power = source.power;
        // Written after the diffuse copy, so that the separate alpha is what remains in the fourth
        // component.
        material->params.diffuse[3] = source.alpha;
        material->secondName = source.texture;
        material->thirdName = source.third;
        loaded.materials.push_back(std::move(material));
    }

    std::vector<CFigure*> figures;
    for (const std::unique_ptr<CMorphFigure>& figure : loaded.figures) {
        figure->RebuildMeshView();
        // A figure with triangles is ready to draw, as a figure read from its file is.
        if (figure->m_View.indexCount > 0)
            figure->SetState(figure->GetState() | FIGURE_MESH_LOADED);
        // Plain pointers without ownership. They stay valid when the figure list moves to out,
        // since moving a unique_ptr does not move the figure itself.
        figures.push_back(figure.get());
    }
    // Attached before Reset, which places the figures along with the nodes.
    loaded.hierarchy.AttachFigures(figures);
    loaded.hierarchy.Reset();
    loaded.objects = std::move(scene.objects);

    out.figures = std::move(loaded.figures);
    out.objects = std::move(loaded.objects);
    out.materials = std::move(loaded.materials);
    out.frames = std::move(loaded.frames);
    // The hierarchy can be neither copied nor moved by assignment, so its tree is handed over by a
    // call.
    out.hierarchy.TakeTree(loaded.hierarchy);
    out.textureSlots = std::move(loaded.textureSlots);
    out.materialSlots = std::move(loaded.materialSlots);
    return 1;
}
