// Writes the animation data of models: track blocks (a node's keys for one animation), bone records
// (a node's offset from its parent, one point per morph corner), animation entries (an archive of
// track blocks named after the nodes) and the three archives of a model set: "<model>.mod" (the
// skeleton under the model's own name and one mesh entry per part), "<model>.bon" (a bone record per
// node) and "<model>.anm" (an animation entry per animation). All little-endian.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "models/animation/AnimationOwner.h"

// Little-endian words and floats, appended one by one.
struct SAnimBytes {
    std::vector<uint8_t> bytes;
    SAnimBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    SAnimBytes& F(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    SAnimBytes& V(float x, float y, float z) { return F(x).F(y).F(z); }
};

// The keys of one node for one animation; key k of each kind belongs to key frame k.
struct SAnimKeys {
    std::vector<CQuaternion> rotations; // (w, x, y, z)
    std::vector<CVector> positions;
    std::vector<std::vector<CVector>> frames; // morph frames of vertex offsets
    int vertexCount = -1;                     // -1: the size of the first frame
};

// R, the rotation keys, P, the position keys, F, V and the frames' offsets. The frames are written as
// given, whatever vertexCount says (the tests make blocks that don't fit their counts that way).
std::vector<uint8_t> TrackBlock(const SAnimKeys& keys);

// The points as they stand: 6 points make the 72-byte record, 8 the 96-byte one.
std::vector<uint8_t> BoneRecord(const std::vector<CVector>& points);

// An animation entry: one track block per node, named after the node. False with a reason when a
// node is named twice or the archive can't be built.
bool BuildAnimationEntry(const std::vector<std::pair<std::string, SAnimKeys>>& tracks, std::vector<uint8_t>& out,
    std::string& error);

struct SModelSetSource {
    std::string name;
    // Node and parent, every parent before its children; the root's parent is empty.
    std::vector<std::pair<std::string, std::string>> skeleton;
    // Mesh entries of the parts, named after the nodes they hang on.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> parts;
    // 6 or 8 points per node.
    std::vector<std::pair<std::string, std::vector<CVector>>> bones;
    // Animation entries (BuildAnimationEntry) by animation name.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> animations;
};

// Appends "<name>.mod", "<name>.bon" (when there are bones) and "<name>.anm" (when there are
// animations). False with a reason when a bone record has other than 6 or 8 points, a node precedes
// its parent, or an archive can't be built.
bool BuildModelSet(const SModelSetSource& set, std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
    std::string& error);

// An owner that holds a model still where the tools and tests pose it: its name, its third morph
// parameter, the offset of its root and the speed scale it answers for every animation.
class CPosedModelOwner : public CAnimationOwner {
public:
    explicit CPosedModelOwner(std::string model, float third = 0.0f, CVector rootOffset = {0.0f, 0.0f, 0.0f},
                              float speedScale = 1.0f)
        : m_Model(std::move(model)), m_Third(third), m_RootOffset(rootOffset), m_SpeedScale(speedScale)
    {
    }
    const char* GetModelName() const override { return m_Model.c_str(); }
    float GetThirdMorphParameter() const override { return m_Third; }
    CVector GetRootOffset() const override { return m_RootOffset; }
    float GetAnimationSpeedScale(float) const override { return m_SpeedScale; }

private:
    std::string m_Model;
    float m_Third;
    CVector m_RootOffset;
    float m_SpeedScale;
};
