/*
 * Parses the bytes of a scene file into mesh objects, tree records and materials, and turns
 * material names into type codes. ReadAMFScene walks the file once, front to back, with one cursor
 * that its helpers share: header, mesh objects, key-only objects, materials. No section stores its
 * position, so each helper must consume its records exactly, even data that is dropped, or
 * everything after it is misread. Counts are held against the bytes left before a list is sized by
 * them. Each mesh object is split by texture coordinate and checked again before it is kept.
 */
#include "models/scenes/AMFFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/base/ReportError.h"
#include "models/scenes/SceneMesh.h"
#include "platform/NoCase.h"

namespace {

// A bounds-checked cursor over the file's bytes: once a read would leave them, every later read
// gives zeros and the cursor stays failed.
class CAMFCursor {
public:
    // Keeps only the pointer, so the bytes must outlive the cursor.
    CAMFCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return m_failed; }
    size_t Left() const { return m_failed ? 0 : m_size - m_offset; }
    // Whether count records of recordBytes each are still there, without moving.
    bool Holds(uint64_t count, uint64_t recordBytes) const
    {
        // Dividing instead of multiplying keeps a huge count from wrapping round. With 119 bytes
        // left and 20-byte records the quotient is 5, so 5 records fit and 6 do not.
        return !m_failed && (recordBytes == 0 || count <= Left() / recordBytes);
    }

    void Skip(size_t n)
    {
        // Take only tests and sets the failed flag; moving the offset is left to its callers.
        if (!Take(n))
            return;
        m_offset += n;
    }
    uint16_t U16()
    {
        uint8_t b[2] = {};
        Bytes(b, 2);
        // Low byte first, whatever the machine's own order: the bytes 34 12 give 0x1234. The
        // buffer starts as zeros, which is what a failed read returns.
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
               (static_cast<uint32_t>(b[3]) << 24);
    }
    float F32()
    {
        uint32_t bits = U32();
        float value;
        // Copies the bit pattern; a plain cast would convert the integer's value instead.
        std::memcpy(&value, &bits, 4);
        return value;
    }
    CVector Vec()
    {
        CVector v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    std::string Text(size_t n)
    {
        std::string text;
        // A length past the end gives an empty string, which only Failed tells apart from a stored
        // length of 0.
        if (!Take(n))
            return text;
        text.assign(reinterpret_cast<const char*>(m_data + m_offset), n);
        m_offset += n;
        return text;
    }

private:
    bool Take(size_t n)
    {
        // The offset never passes the size, so this subtraction cannot wrap, where m_offset + n
        // could.
        if (m_failed || n > m_size - m_offset) {
            m_failed = true;
            return false;
        }
        return true;
    }
    void Bytes(uint8_t* out, size_t n)
    {
        if (!Take(n))
            return;
        std::memcpy(out, m_data + m_offset, n);
        m_offset += n;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
    bool m_failed = false;
};

struct CAMFObjectHead {
    uint16_t nameLength = 0;
    uint16_t parentLength = 0;
    uint32_t vertexCount = 0;
    uint32_t texCoordCount = 0;
    uint32_t faceCount = 0;
    uint32_t groupCount = 0;
    CVector pivot;
    uint32_t positionKeyCount = 0;
    uint32_t rotationKeyCount = 0;
    uint32_t morphCount = 0; // morph records plus one
};

// Takes kAMFObjectHeaderBytes bytes without testing for failure; both callers check Failed once
// they have read the names, before they size any list.
CAMFObjectHead ReadObjectHead(CAMFCursor& in)
{
    CAMFObjectHead head;
    head.nameLength = in.U16();
    head.parentLength = in.U16();
    head.vertexCount = in.U32();
    head.texCoordCount = in.U32();
    head.faceCount = in.U32();
    head.groupCount = in.U32();
    head.pivot = in.Vec();
    head.positionKeyCount = in.U32();
    head.rotationKeyCount = in.U32();
    head.morphCount = in.U32();
    return head;
}

// The keys and morph records that mesh objects and key-only objects share; false with the reason
// when a count runs past the file.
bool ReadKeys(CAMFCursor& in, const CAMFObjectHead& head, bool scaleKeys, CSceneNodeRecord& node, std::string& error)
{
    // A position key is 20 bytes: a 2-byte frame, 6 bytes skipped and three floats.
    if (!in.Holds(head.positionKeyCount, 20)) {
        error = "position keys run past the end of the file";
        return false;
    }
    node.positionKeys.resize(head.positionKeyCount);
    for (CAMFPositionKey& key : node.positionKeys) {
        key.frame = in.U16();
        in.Skip(6);
        key.position = in.Vec();
    }
    // A rotation key is 24 bytes, and a scale key adds 20. Scale keys have no count of their own:
    // there is one for each rotation key, in a block after all the rotation keys, so one test
    // covers both.
    if (!in.Holds(head.rotationKeyCount, scaleKeys ? 44 : 24)) {
        error = "rotation keys run past the end of the file";
        return false;
    }
    node.rotationKeys.resize(head.rotationKeyCount);
    for (CAMFRotationKey& key : node.rotationKeys) {
        key.frame = in.U16();
        in.Skip(6);
        key.axis = in.Vec();
        key.angle = in.F32();
    }
    if (scaleKeys) {
        node.scaleKeys.resize(head.rotationKeyCount);
        for (CAMFScaleKey& key : node.scaleKeys) {
            key.frame = in.U16();
            in.Skip(6);
            key.scale = in.Vec();
        }
    }
    // The stored count is one more than the records present, so 0 and 1 both mean none; testing
    // for 0 keeps the subtraction from wrapping.
    const uint32_t morphRecords = head.morphCount == 0 ? 0 : head.morphCount - 1;
    // 8 bytes of lead, then 12 for each vertex: 10 vertices make 128. The sum is done in 64 bits
    // because key-only objects arrive with a vertex count that no limit was applied to.
    const uint64_t recordBytes = 8 + static_cast<uint64_t>(head.vertexCount) * 12;
    if (!in.Holds(morphRecords, recordBytes)) {
        error = "morph frames run past the end of the file";
        return false;
    }
    node.morphFrames.resize(morphRecords);
    for (CAMFMorphFrame& frame : node.morphFrames) {
        // Only the low 16 bits are the frame, so a word of 0x00020005 gives frame 5.
        frame.frame = static_cast<int32_t>(in.U32() & 0xFFFF);
        in.Skip(4);
        frame.vertices.resize(head.vertexCount);
        for (CVector& v : frame.vertices)
            v = in.Vec();
    }
    return !in.Failed();
}

// Fills the object's geometry and the node's names and keys. The lists come in a fixed order
// (vertices, texture coordinates, faces, groups, keys), and each is tested for size before it is
// read. After false both outputs may be half filled, and the caller drops them.
bool ReadMeshObject(CAMFCursor& in, bool scaleKeys, CSceneObject& object, CSceneNodeRecord& node, std::string& error)
{
    const CAMFObjectHead head = ReadObjectHead(in);
    object.m_Name = in.Text(head.nameLength);
    node.name = object.m_Name;
    node.parentName = in.Text(head.parentLength);
    node.pivot = head.pivot;
    if (in.Failed()) {
        error = "an object header runs past the end of the file";
        return false;
    }
    // Bounds the counts as stored; CheckSplitObject tests the vertices again, because the split
    // can add some.
    if (head.vertexCount > kAMFMaxVertices || head.texCoordCount > kAMFMaxVertices) {
        error = "object \"" + node.name + "\" has more than 65535 vertices or texture coordinates";
        return false;
    }
    if (!in.Holds(head.vertexCount, 12)) {
        error = "the vertices of \"" + node.name + "\" run past the end of the file";
        return false;
    }
    object.positions.resize(head.vertexCount);
    for (CVector& v : object.positions)
        v = in.Vec();
    if (!in.Holds(head.texCoordCount, 12)) {
        error = "the texture coordinates of \"" + node.name + "\" run past the end of the file";
        return false;
    }
    object.texCoords.resize(head.texCoordCount);
    for (CTexCoord& t : object.texCoords) {
        t.s = in.F32();
        t.t = in.F32();
        in.Skip(4);
    }
    // A face is 28 bytes: three vertex numbers, three texture numbers and 4 bytes skipped.
    if (!in.Holds(head.faceCount, 28)) {
        error = "the faces of \"" + node.name + "\" run past the end of the file";
        return false;
    }
    object.faces.resize(head.faceCount);
    for (size_t i = 0; i < object.faces.size(); ++i) {
        CAMFFace& face = object.faces[i];
        for (uint32_t& p : face.p)
            p = in.U32();
        for (uint32_t& t : face.t)
            t = in.U32();
        in.Skip(4);
        for (int k = 0; k < 3; ++k) {
            // The record carries no normal numbers, so each corner starts out with its position
            // number for the normal too.
            face.n[k] = face.p[k];
            // Without texture coordinates every corner takes coordinate 0.
            if (face.p[k] >= head.vertexCount || (head.texCoordCount != 0 && face.t[k] >= head.texCoordCount)) {
                error = "face " + std::to_string(i) + " of \"" + node.name + "\" names a vertex or texture coordinate past its list";
                return false;
            }
        }
    }
    // 6 bytes is the least a group can take: a name length and a face count with nothing behind
    // them. The name and the face list are tested below, once their lengths are known.
    if (!in.Holds(head.groupCount, 6)) {
        error = "the material groups of \"" + node.name + "\" run past the end of the file";
        return false;
    }
    object.groups.resize(head.groupCount);
    for (CAMFGroup& group : object.groups) {
        const uint16_t nameLength = in.U16();
        const uint32_t faceCount = in.U32();
        group.material = in.Text(nameLength);
        if (!in.Holds(faceCount, 4)) {
            error = "a material group of \"" + node.name + "\" runs past the end of the file";
            return false;
        }
        group.faces.resize(faceCount);
        for (uint32_t& f : group.faces) {
            f = in.U32();
            if (f >= head.faceCount) {
                error = "a material group of \"" + node.name + "\" names face " + std::to_string(f) + " past its list";
                return false;
            }
        }
    }
    // The morph records are sized by the vertex count as stored, so they have to be read before
    // the caller splits the object.
    return ReadKeys(in, head, scaleKeys, node, error);
}

// Reads an object that has a header, names and keys but no mesh lists, and throws the result away.
// The walk is still needed: the record's length depends on its counts, and the materials begin
// right after the last such object.
bool ReadKeyOnlyObject(CAMFCursor& in, bool scaleKeys, std::string& error)
{
    const CAMFObjectHead head = ReadObjectHead(in);
    CSceneNodeRecord dropped;
    dropped.name = in.Text(head.nameLength);
    in.Skip(head.parentLength);
    if (in.Failed()) {
        error = "a key-only object runs past the end of the file";
        return false;
    }
    return ReadKeys(in, head, scaleKeys, dropped, error);
}

// The three lengths stand together ahead of the three strings, so all of them are read before the
// first string. One test at the end is enough, because a failed cursor stays failed.
bool ReadMaterial(CAMFCursor& in, CAMFMaterial& material)
{
    for (float& c : material.ambient)
        c = in.F32();
    for (float& c : material.diffuse)
        c = in.F32();
    for (float& c : material.specular)
        c = in.F32();
    material.power = in.F32();
    in.Skip(8);
    material.alpha = in.F32();
    in.Skip(4);
    const uint16_t nameLength = in.U16();
    const uint16_t textureLength = in.U16();
    const uint16_t thirdLength = in.U16();
    material.name = in.Text(nameLength);
    material.texture = in.Text(textureLength);
    material.third = in.Text(thirdLength);
    return !in.Failed();
}

// After the split every face must still name vertices of the object: a face that no group lists
// keeps its old numbers, which may leave the new lists.
bool CheckSplitObject(const CSceneObject& object, std::string& error)
{
    if (object.positions.size() > kAMFMaxVertices) {
        error = "object \"" + object.m_Name + "\" has more than 65535 vertices once split by texture coordinate";
        return false;
    }
    for (size_t i = 0; i < object.faces.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (object.faces[i].p[k] >= object.positions.size() || object.faces[i].t[k] >= object.texCoords.size()) {
                error = "face " + std::to_string(i) + " of \"" + object.m_Name + "\" is in no material group";
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Everything goes into a local scene that is moved out only at the end, so a failure at any step
// leaves the caller's scene as it was. On success error is not written.
bool ReadAMFScene(const uint8_t* data, size_t size, CAMFScene& scene, std::string& error)
{
    CAMFCursor in(data, size);
    CAMFScene read;
    read.version = in.U32();
    const uint32_t meshCount = in.U32();
    const uint32_t keyOnlyCount = in.U32();
    const uint32_t materialCount = in.U32();
    read.frameCount = in.U16();
    in.Skip(2);
    if (in.Failed()) {
        error = "the header runs past the end of the file";
        return false;
    }
    // Any other version word is read as the layout without scale keys; none is refused.
    const bool scaleKeys = read.version == kAMFScaleKeysVersion;
    // No object is shorter than its header, so this turns away impossible counts early; each
    // object then tests its own lists.
    if (!in.Holds(meshCount, kAMFObjectHeaderBytes)) {
        error = "the mesh objects run past the end of the file";
        return false;
    }
    for (uint32_t i = 0; i < meshCount; ++i) {
        auto object = std::make_unique<CSceneObject>();
        CSceneNodeRecord node;
        if (!ReadMeshObject(in, scaleKeys, *object, node, error))
            return false;
        // Morph frames hold one position for each vertex, so they go through the split together
        // with the object.
        SplitByTexCoord(*object, node.morphFrames);
        if (!CheckSplitObject(*object, error))
            return false;
        // Pushed as a pair, so objects[i] and nodes[i] belong to the same mesh.
        read.objects.push_back(std::move(object));
        read.nodes.push_back(std::move(node));
    }
    if (!in.Holds(keyOnlyCount, kAMFObjectHeaderBytes)) {
        error = "the key-only objects run past the end of the file";
        return false;
    }
    for (uint32_t i = 0; i < keyOnlyCount; ++i) {
        if (!ReadKeyOnlyObject(in, scaleKeys, error))
            return false;
    }
    if (!in.Holds(materialCount, kAMFMaterialBytes)) {
        error = "the materials run past the end of the file";
        return false;
    }
    read.materials.resize(materialCount);
    for (CAMFMaterial& material : read.materials) {
        if (!ReadMaterial(in, material)) {
            error = "a material runs past the end of the file";
            return false;
        }
    }
    // The file ends with its last material; what may follow it is not read.
    scene = std::move(read);
    return true;
}

// Cuts the name at its dots and looks up the second and third parts, ignoring case; the first part
// is not looked at. "skin.TM.sk" gives 3 and 21, while "skin" has one part and takes the default
// pair. Two dots in a row make an empty part, so "a..sk" still counts as three parts and is
// reported for its texture type.
int ParseMaterialName(const std::string& name, int32_t& textureType, int32_t& materialType)
{
    textureType = 0;
    materialType = 0;
    struct CTypeCode {
        const char* name;
        int32_t code;
    };
    static constexpr CTypeCode kTextureTypes[] = {
        {"nn", 0},   {"um", 1},   {"uw", 2},   {"tm", 3},   {"hm", 4},   {"hs", 5},   {"spm", 6},  {"sm", 7},
        {"om", 8},   {"wtm", 9},  {"wts", 10}, {"sps", 12}, {"at1", 13}, {"at2", 14}, {"at3", 15}, {"at4", 16},
    };
    static constexpr CTypeCode kMaterialTypes[] = {
        {"le", 17}, {"wo", 18}, {"me", 19}, {"cl", 20}, {"sk", 21}, {"st", 22}, {"mg", 23}, {"wt", 24}, {"cr", 25},
    };

    // Every piece that ends at a "." is a part, with a "." appended to the whole name.
    std::vector<std::string> parts;
    const std::string text = name + ".";
    size_t start = 0;
    for (size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', start)) {
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    if (parts.size() != 3) {
        textureType = 1;
        materialType = 21;
        return 1;
    }
    const std::string texture = platform::LowerCase(parts[1]);
    const std::string material = platform::LowerCase(parts[2]);
    // Writes out only on a match, so an unknown type leaves the 0 set at the top.
    auto find = [](const auto& table, const std::string& key, int32_t& out) {
        for (const CTypeCode& entry : table) {
            if (key == entry.name) {
                out = entry.code;
                return true;
            }
        }
        return false;
    };
    if (!find(kTextureTypes, texture, textureType))
        ReportError("ParseMaterialName.\n Unknown texture type \"%s\" in material \"%s\"\n", texture.c_str(), name.c_str());
    if (!find(kMaterialTypes, material, materialType))
        ReportError("ParseMaterialName.\n Unknown material type \"%s\" in material \"%s\"\n", material.c_str(), name.c_str());
    return 1;
}
