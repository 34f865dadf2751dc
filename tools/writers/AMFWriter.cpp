/*
 * Turns a scene description into the bytes of an AMF scene, and makes such a description from a
 * small text language of frames, materials and boxes. ParseAMFSceneText reads the text line by
 * line and has MakeAMFBox build each box; WriteAMFScene then writes the header, the objects and
 * the materials in that order. Counts and name lengths are written ahead of the data they
 * describe, so the order of the write calls is the file format and must not be changed on its own.
 */
#include "writers/AMFWriter.h"

#include <cstring>
#include <sstream>

namespace {

// Growing byte buffer that puts the low byte first whatever the host's own byte order.
class CAMFBytes {
public:
    // Keeps only the low 16 bits: 0x12345 is written as 45 23.
    void U16(uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Copies the float's bit pattern rather than converting its value: 1.0 is written as 00 00 80
    // 3F.
    void F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Vec(const CVector& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    // Writes neither a length nor a terminator; the caller has to write the length beforehand.
    void Text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }

    std::vector<uint8_t> bytes;
};

// Writes one object: lengths and counts, names, mesh data, then the keys. For a key-only object
// the texture coordinate, face and group counts are 0 and the mesh block is left out. scaleKeys
// must follow the scene's version, as nothing in the object itself tells that scale keys are
// present.
void WriteAMFObject(CAMFBytes& out, const CAMFSourceObject& object, bool scaleKeys)
{
    const bool mesh = !object.keyOnly;
    out.U16(static_cast<uint32_t>(object.name.size()));
    out.U16(static_cast<uint32_t>(object.parent.size()));
    out.U32(static_cast<uint32_t>(object.vertices.size()));
    out.U32(mesh ? static_cast<uint32_t>(object.texCoords.size()) : 0);
    out.U32(mesh ? static_cast<uint32_t>(object.faces.size()) : 0);
    out.U32(mesh ? static_cast<uint32_t>(object.groups.size()) : 0);
    out.Vec(object.pivot);
    out.U32(static_cast<uint32_t>(object.positionKeys.size()));
    out.U32(static_cast<uint32_t>(object.rotationKeys.size()));
    // The base shape counts as a frame, so an object without morph frames writes 1.
    out.U32(static_cast<uint32_t>(object.morphFrames.size() + 1));
    out.Text(object.name);
    out.Text(object.parent);
    if (mesh) {
        for (const CVector& v : object.vertices)
            out.Vec(v);
        // Each coordinate takes three floats, the third being 0.
        for (const CTexCoord& t : object.texCoords) {
            out.F32(t.s);
            out.F32(t.t);
            out.F32(0.0f);
        }
        // A face is its three vertex numbers, its three texture coordinate numbers and a closing
        // 0, seven 32-bit values or 28 bytes.
        for (const auto& face : object.faces) {
            for (uint32_t n : face)
                out.U32(n);
            out.U32(0);
        }
        for (const CAMFGroup& group : object.groups) {
            out.U16(static_cast<uint32_t>(group.material.size()));
            out.U32(static_cast<uint32_t>(group.faces.size()));
            out.Text(group.material);
            for (uint32_t f : group.faces)
                out.U32(f);
        }
    }
    for (const CAMFPositionKey& key : object.positionKeys) {
        // The 16-bit frame and 6 zeros make 8 bytes in front of the vector, so a position key
        // takes 20 bytes and a rotation key 24.
        out.U16(static_cast<uint32_t>(key.frame));
        out.Zeros(6);
        out.Vec(key.position);
    }
    for (const CAMFRotationKey& key : object.rotationKeys) {
        out.U16(static_cast<uint32_t>(key.frame));
        out.Zeros(6);
        out.Vec(key.axis);
        out.F32(key.angle);
    }
    if (scaleKeys) {
        // Scale keys have no count of their own, so exactly as many are written as there are
        // rotation keys. With three rotation keys and one scale key, the second and third get
        // scale 1 at their rotation key's frame; surplus scale keys are dropped.
        for (size_t i = 0; i < object.rotationKeys.size(); ++i) {
            const CAMFScaleKey key = i < object.scaleKeys.size()
                                         ? object.scaleKeys[i]
                                         : CAMFScaleKey{object.rotationKeys[i].frame, {1.0f, 1.0f, 1.0f}};
            out.U16(static_cast<uint32_t>(key.frame));
            out.Zeros(6);
            out.Vec(key.scale);
        }
    }
    // No vertex count is written here, so each morph frame needs as many vertices as the object's
    // header states.
    for (const CAMFMorphFrame& frame : object.morphFrames) {
        out.U32(static_cast<uint32_t>(frame.frame));
        out.U32(0);
        for (const CVector& v : frame.vertices)
            out.Vec(v);
    }
}

} // namespace

std::vector<uint8_t> WriteAMFScene(const CAMFSourceScene& scene)
{
    CAMFBytes out;
    // The header holds meshes and key-only objects as separate counts, so they are counted before
    // anything is written.
    uint32_t meshCount = 0;
    for (const CAMFSourceObject& object : scene.objects)
        meshCount += object.keyOnly ? 0 : 1;
    out.U32(scene.version);
    out.U32(meshCount);
    out.U32(static_cast<uint32_t>(scene.objects.size()) - meshCount);
    out.U32(static_cast<uint32_t>(scene.materials.size()));
    out.U16(scene.frameCount);
    out.U16(0);
    const bool scaleKeys = scene.version == kAMFScaleKeysVersion;
    // Two passes put the meshes before the key-only objects, in the order of the two header
    // counts, while each kind keeps its order from the scene.
    for (bool keyOnly : {false, true}) {
        for (const CAMFSourceObject& object : scene.objects) {
            if (object.keyOnly == keyOnly)
                WriteAMFObject(out, object, scaleKeys);
        }
    }
    for (const CAMFMaterial& material : scene.materials) {
        for (float c : material.ambient)
            out.F32(c);
        for (float c : material.diffuse)
            out.F32(c);
        for (float c : material.specular)
            out.F32(c);
        out.F32(material.power);
        out.Zeros(8);
        out.F32(material.alpha);
        out.Zeros(4);
        // All three lengths come first, then the three texts in the same order.
        out.U16(static_cast<uint32_t>(material.name.size()));
        out.U16(static_cast<uint32_t>(material.texture.size()));
        out.U16(static_cast<uint32_t>(material.third.size()));
        out.Text(material.name);
        out.Text(material.texture);
        out.Text(material.third);
    }
    return out.bytes;
}

// The vertices are already moved by position, and each position key carries the same position.
CAMFSourceObject MakeAMFBox(const std::string& name, const std::string& parent, const std::string& material,
                            const CVector& low, const CVector& high, const CVector& position, int frames)
{
    CAMFSourceObject box;
    box.name = name;
    box.parent = parent;
    // The bits of the corner's number choose low or high for x, y and z: corner 5 is binary 101,
    // so high x, low y, high z.
    for (int i = 0; i < 8; ++i) {
        box.vertices.push_back({position.x + ((i & 1) ? high.x : low.x), position.y + ((i & 2) ? high.y : low.y),
                                position.z + ((i & 4) ? high.z : low.z)});
    }
    box.texCoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // Each side as two triangles, counter-clockwise seen from outside.
    static constexpr uint32_t kSides[6][4] = {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5},
    };
    CAMFGroup group;
    group.material = material;
    for (const auto& side : kSides) {
        // Splits the side along the diagonal from its first to its third corner: {0, 2, 3, 1}
        // gives the triangles 0, 2, 3 and 0, 3, 1. The last three numbers pick the matching
        // corners of the texture, which all sides share.
        box.faces.push_back({side[0], side[1], side[2], 0, 1, 2});
        box.faces.push_back({side[0], side[2], side[3], 0, 2, 3});
    }
    // One group takes all 12 triangles, so the whole box has one material.
    for (uint32_t f = 0; f < box.faces.size(); ++f)
        group.faces.push_back(f);
    box.groups.push_back(group);
    // A key for each frame with the same position and a zero angle, so the box stands still.
    for (int frame = 0; frame < frames; ++frame) {
        box.positionKeys.push_back({frame, position});
        box.rotationKeys.push_back({frame, {0.0f, 0.0f, 1.0f}, 0.0f});
    }
    return box;
}

// Builds into a local scene and hands it over only at the end, so on failure out is unchanged and
// error holds the source name, the line and the reason.
bool ParseAMFSceneText(const std::string& text, const std::string& sourceName, CAMFSourceScene& out,
                       std::string& error)
{
    CAMFSourceScene scene;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& what) {
        error = sourceName + ":" + std::to_string(number) + ": " + what;
        return false;
    };
    bool framesGiven = false;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "frames") {
            int frames = 0;
            // The count has to come before the boxes because each box is given its keys from
            // frameCount as soon as it is read.
            if (framesGiven || !scene.objects.empty() || !(words >> frames) || frames < 2 || frames > 1000)
                return fail("\"frames\" comes once, before the boxes, with a count of 2 to 1000");
            scene.frameCount = static_cast<uint16_t>(frames);
            framesGiven = true;
        } else if (word == "material") {
            CAMFMaterial material;
            if (!(words >> material.name >> material.texture >> material.diffuse[0] >> material.diffuse[1] >>
                  material.diffuse[2]))
                return fail("a material needs a name, a texture and a diffuse colour");
            // Ambient is half the diffuse colour: 0.8 gives 0.4.
            for (int c = 0; c < 3; ++c) {
                material.ambient[c] = material.diffuse[c] * 0.5f;
                material.specular[c] = 0.1f;
            }
            material.power = 8.0f;
            material.alpha = 1.0f;
            scene.materials.push_back(material);
        } else if (word == "box") {
            std::string name, parent, material;
            CVector low, high, position;
            if (!(words >> name >> parent >> material >> low.x >> low.y >> low.z >> high.x >> high.y >> high.z))
                return fail("a box needs a name, a parent (- for none), a material, and two corners");
            // The position is optional; a line that ends after the second corner is complete.
            if (words >> word) {
                if (word != "at" || !(words >> position.x >> position.y >> position.z))
                    return fail("a box ends with \"at x y z\" or nothing");
            }
            // The first corner must be strictly lower on all three axes, so flat boxes and swapped
            // corners are refused.
            if (low.x >= high.x || low.y >= high.y || low.z >= high.z)
                return fail("the box \"" + name + "\" has no volume");
            scene.objects.push_back(
                MakeAMFBox(name, parent == "-" ? "" : parent, material, low, high, position, scene.frameCount));
        } else {
            return fail("unknown word \"" + word + "\"");
        }
    }
    // Checked after the last line, so the error carries the number of lines read, which is 0 for
    // an empty text.
    if (scene.objects.empty())
        return fail("a scene needs at least one box");
    out = std::move(scene);
    return true;
}
