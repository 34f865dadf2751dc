/*
 * Packs key frames, bone points and meshes into the nested archives of a model. TrackBlock turns
 * one part's keys into bytes, BuildAnimationEntry gathers such blocks into an archive, and
 * BuildModelSet puts finished animation entries into the model's ".anm" beside its ".mod" and
 * ".bon". BuildArchive does the packing for both and refuses duplicate names.
 */
#include "writers/AnimWriter.h"

#include <set>

#include "writers/FigWriter.h"
#include "writers/ResWriter.h"

// Each list is preceded by its count, so an empty one still writes a 0 and the reader can find the
// next.
std::vector<uint8_t> TrackBlock(const SAnimKeys& keys)
{
    SAnimBytes b;
    b.U32(static_cast<uint32_t>(keys.rotations.size()));
    for (const CQuaternion& q : keys.rotations)
        b.F(q.w).F(q.x).F(q.y).F(q.z);
    b.U32(static_cast<uint32_t>(keys.positions.size()));
    for (const CVector& p : keys.positions)
        b.V(p.x, p.y, p.z);
    b.U32(static_cast<uint32_t>(keys.frames.size()));
    // One vertex count serves all the morph frames: the first frame's size, unless vertexCount is
    // 0 or more and replaces it.
    const size_t first = keys.frames.empty() ? 0 : keys.frames[0].size();
    b.U32(static_cast<uint32_t>(keys.vertexCount >= 0 ? static_cast<size_t>(keys.vertexCount) : first));
    for (const auto& frame : keys.frames)
        for (const CVector& p : frame)
            b.V(p.x, p.y, p.z);
    return b.bytes;
}

// The record carries no count, so the number of points shows only in its size.
std::vector<uint8_t> BoneRecord(const std::vector<CVector>& points)
{
    SAnimBytes b;
    for (const CVector& p : points)
        b.V(p.x, p.y, p.z);
    return b.bytes;
}

namespace {

bool BuildArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries, const std::string& what,
    std::vector<uint8_t>& out, std::string& error)
{
    CResWriter writer;
    std::set<std::string> names;
    for (const auto& [name, bytes] : entries) {
        if (!names.insert(name).second) {
            error = what + ": \"" + name + "\" is named twice";
            return false;
        }
        writer.Add(name, bytes);
    }
    if (!writer.Build(out)) {
        error = what + ": " + writer.GetError();
        return false;
    }
    return true;
}

} // namespace

bool BuildAnimationEntry(const std::vector<std::pair<std::string, SAnimKeys>>& tracks, std::vector<uint8_t>& out,
    std::string& error)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
    for (const auto& [node, keys] : tracks)
        blocks.emplace_back(node, TrackBlock(keys));
    return BuildArchive(blocks, "animation entry", out, error);
}

// Appends to entries only after all the archives are built, so a failure leaves the caller's list
// as it was.
bool BuildModelSet(const SModelSetSource& set, std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries,
    std::string& error)
{
    std::set<std::string> listed;
    for (const auto& [node, parent] : set.skeleton) {
        // A parent must already be listed, which also rules out rings and a node that is its own
        // parent.
        if (!parent.empty() && listed.count(parent) == 0) {
            error = set.name + ": the node \"" + node + "\" comes before its parent \"" + parent + "\"";
            return false;
        }
        listed.insert(node);
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> meshes;
    // The skeleton goes in first under the model's own name, so a part of the same name would be
    // refused as a duplicate.
    meshes.emplace_back(set.name, BuildLnk(set.skeleton));
    meshes.insert(meshes.end(), set.parts.begin(), set.parts.end());
    std::vector<uint8_t> mod, bon, anm;
    if (!BuildArchive(meshes, set.name + ".mod", mod, error))
        return false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bones;
    for (const auto& [node, points] : set.bones) {
        if (points.size() != 6 && points.size() != 8) {
            error = set.name + ".bon: the bone record of \"" + node + "\" has 6 or 8 points";
            return false;
        }
        bones.emplace_back(node, BoneRecord(points));
    }
    // A model without bones or animations gets no ".bon" or ".anm" entry at all, rather than an
    // empty archive.
    if (!bones.empty() && !BuildArchive(bones, set.name + ".bon", bon, error))
        return false;
    if (!set.animations.empty() && !BuildArchive(set.animations, set.name + ".anm", anm, error))
        return false;
    entries.emplace_back(set.name + ".mod", std::move(mod));
    if (!bones.empty())
        entries.emplace_back(set.name + ".bon", std::move(bon));
    if (!set.animations.empty())
        entries.emplace_back(set.name + ".anm", std::move(anm));
    return true;
}
