/*
 * Turns a flat list of scene records into a tree of nodes whose keys are relative to their
 * parents, and places the figures tied to the nodes. Build works in a fixed order: the old tree
 * goes, the pivots are checked, BuildNode copies the records top down, and ConvertKeys rewrites
 * the keys frame by frame from the leaves up. AttachFigures ties nodes to figures by name, and
 * Reset puts the tree at its first key and passes the placements on. The root owns the nodes
 * through their child lists; the nodes list only points at them.
 */
#include "models/scenes/SceneHierarchy.h"

#include <cmath>
#include <cstdio>

#include "core/base/ReportError.h"
#include "models/figures/Figure.h"
#include "models/scenes/AMFFile.h"

namespace {

// This is the inverse only for a quaternion of unit length, which the callers rely on.
CQuaternion SceneConjugate(const CQuaternion& q)
{
    return {q.w, -q.x, -q.y, -q.z};
}

// The quaternion of a turn by angle about axis; a zero axis turns nothing.
CQuaternion SceneAxisAngle(const CVector& axis, float angle)
{
    CQuaternion q;
    if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f)
        CQuaternion::SetAngleAxis(q, angle, axis);
    return q;
}

// The axis and angle of a unit quaternion; a turn too small to have an axis is (1, 0, 0) and 0.
void SceneTurnOf(const CQuaternion& r, CVector& axis, float& angle)
{
    const CVector v{r.x, r.y, r.z};
    const float squared = v.Dot(v);
    // The length of v is the sine of half the angle, so turns below about 0.0002 radians count as
    // none; dividing by so small a length would magnify rounding noise.
    if (squared > 1e-8f) {
        angle = 2.0f * std::acos(ClampUnit(r.w));
        CVector::Scaled(axis, v, 1.0f / std::sqrt(squared));
    } else {
        angle = 0.0f;
        axis = {1.0f, 0.0f, 0.0f};
    }
}

CVector SceneSub(const CVector& a, const CVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// A scene loads only when every object turns about its own origin; checked over the whole tree
// before anything is built, the children before their parent.
void CheckScenePivots(const std::vector<CSceneNodeRecord>& records, int index)
{
    const CSceneNodeRecord& record = records[index];
    for (int child : record.children)
        CheckScenePivots(records, child);
    const CVector& p = record.pivot;
    if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) {
        // The reporter formats no floats; the values go in as text.
        char values[128];
        std::snprintf(values, sizeof(values), "x = %g\ty = %g\tz = %g\n", p.x, p.y, p.z);
        ReportError("node %s have NONULL pivot\n%s", record.name.c_str(), values);
    }
}

} // namespace

// The Hamilton product, where order matters: the conjugate of a parent's turn stands on the left
// to give the child's turn relative to it.
CQuaternion QuaternionProduct(const CQuaternion& a, const CQuaternion& b)
{
    CQuaternion out;
    out.w = a.w * b.w - (a.z * b.z + a.y * b.y + a.x * b.x);
    out.x = a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y;
    out.y = a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z;
    out.z = a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x;
    return out;
}

// Deletes the whole subtree; the attached figures are left alone.
CSceneNode::~CSceneNode()
{
    for (CSceneNode* child : children)
        delete child;
}

void CSceneHierarchy::DeleteTree()
{
    delete root;
    root = nullptr;
    // These are plain pointers into the tree just deleted, so they must go with it.
    nodes.clear();
}

// Leaves an empty hierarchy that keeps its owner; Destroy instead lets go of the owner and leaves
// name, time and value2 alone.
int CSceneHierarchy::Clear()
{
    DeleteTree();
    time = 0.0;
    name = "none";
    names.clear();
    value2 = 0;
    return 1;
}

void CSceneHierarchy::Destroy()
{
    DeleteTree();
    owner = nullptr;
    names.clear();
}

// Moves the nodes without copying, and clears the other root so that only one hierarchy deletes
// them. The other must not be this hierarchy, whose tree the first step deletes.
void CSceneHierarchy::TakeTree(CSceneHierarchy& other)
{
    DeleteTree();
    root = other.root;
    nodes = std::move(other.nodes);
    time = other.time;
    other.root = nullptr;
    other.nodes.clear();
}

void CSceneHierarchy::Build(const std::vector<CSceneNodeRecord>& records, int top, int frameCount)
{
    DeleteTree();
    CheckScenePivots(records, top);
    root = BuildNode(records, top, nullptr, frameCount);
    // Both ends are included: a frame count of 10 converts keys 0 to 10. Frames must go upwards,
    // because the pass for frame n overwrites the axis and angle of key n - 1.
    for (int frame = 0; frame <= frameCount; ++frame)
        ConvertKeys(*root, frame);
}

CSceneNode* CSceneHierarchy::BuildNode(const std::vector<CSceneNodeRecord>& records, int index, CSceneNode* parent,
                                       int frameCount)
{
    const CSceneNodeRecord& record = records[index];
    auto* node = new CSceneNode;
    node->parent = parent;
    // Added before the children are built, so a parent stands ahead of its children in the list.
    nodes.push_back(node);
    if (parent != nullptr)
        parent->children.push_back(node);
    node->name = record.name;
    node->frameCount = static_cast<uint16_t>(frameCount);

    node->positionKeys.resize(record.positionKeys.size());
    for (size_t i = 0; i < record.positionKeys.size(); ++i) {
        CScenePositionKey& key = node->positionKeys[i];
        key.startFrame = record.positionKeys[i].frame;
        key.endFrame = key.startFrame + 1;
        key.position = record.positionKeys[i].position;
        // A step can be filled in only when the next key is known: x of 2 and then 5 gives the
        // earlier key a step of 3. The last key keeps its default.
        if (i > 0)
            node->positionKeys[i - 1].step = SceneSub(key.position, node->positionKeys[i - 1].position);
    }
    node->rotationKeys.resize(record.rotationKeys.size());
    for (size_t i = 0; i < record.rotationKeys.size(); ++i) {
        CSceneRotationKey& key = node->rotationKeys[i];
        key.startFrame = record.rotationKeys[i].frame;
        key.endFrame = key.startFrame + 1;
        key.axis = record.rotationKeys[i].axis;
        key.angle = record.rotationKeys[i].angle;
    }
    for (const CAMFScaleKey& key : record.scaleKeys)
        node->scaleKeys.push_back(key.scale);
    node->sceneOrientation = record.worldOrientation;
    node->scenePosition = record.worldPosition;

    // Spreads the sparse morph frames over a table with one entry for each rotation key, so entry
    // f serves frame f.
    if (!record.morphFrames.empty()) {
        const std::vector<CAMFMorphFrame>& frames = record.morphFrames;
        node->baseOffsets.assign(frames[0].vertices.size(), CVector{});
        node->currentOffsets = node->baseOffsets;
        size_t next = 0; // the first morph frame numbered at or after f
        for (int f = 0; f < static_cast<int>(record.rotationKeys.size()); ++f) {
            while (next < frames.size() && frames[next].frame < f)
                ++next;
            CSceneMorphEntry entry;
            entry.startFrame = f;
            entry.endFrame = f + 1;
            if (next == 0 || (next < frames.size() && frames[next].frame == f)) {
                entry.offsets = frames[next < frames.size() ? next : frames.size() - 1].vertices;
            } else if (next < frames.size()) {
                const CAMFMorphFrame& a = frames[next - 1];
                const CAMFMorphFrame& b = frames[next];
                // Here a.frame < f < b.frame, so the divisor is at least 2. Between morph frames 0
                // and 10, f = 4 gives t = 0.4.
                const float t = static_cast<float>(f - a.frame) / static_cast<float>(b.frame - a.frame);
                entry.offsets.resize(a.vertices.size());
                for (size_t v = 0; v < a.vertices.size() && v < b.vertices.size(); ++v) {
                    entry.offsets[v] = {a.vertices[v].x + (b.vertices[v].x - a.vertices[v].x) * t,
                                        a.vertices[v].y + (b.vertices[v].y - a.vertices[v].y) * t,
                                        a.vertices[v].z + (b.vertices[v].z - a.vertices[v].z) * t};
                }
            } else {
                entry.offsets = frames.back().vertices; // the loader rejects frames past the last one
            }
            node->morphTable.push_back(std::move(entry));
        }
    }

    for (int child : record.children)
        BuildNode(records, child, node, frameCount);

    return node;
}

void CSceneHierarchy::ConvertKeys(CSceneNode& node, int frame)
{
    // Children go first: they need this node's position, axis and angle for the frame, and at
    // frame 0 its scene placement, before the code below changes them.
    for (CSceneNode* child : node.children)
        ConvertKeys(*child, frame);

    const size_t a = static_cast<size_t>(frame);
    if (a >= node.rotationKeys.size() || a >= node.positionKeys.size())
        return; // the loader lets no such scene through
    CSceneRotationKey& key = node.rotationKeys[a];
    if (CSceneNode* parent = node.parent) {
        if (frame == 0) {
            const CQuaternion inverse = SceneConjugate(parent->sceneOrientation);
            const CVector difference = SceneSub(node.scenePosition, parent->scenePosition);
            // The offset from the parent, turned into the parent's own axes; ResetNode turns it
            // back. With an unturned parent at x = 10 and the node at x = 13 the pivot is (3, 0,
            // 0).
            node.pivot = inverse.Rotate(difference);
            node.scenePosition = difference;
            node.sceneOrientation = QuaternionProduct(inverse, node.sceneOrientation);
        }
        // The parent's lists are indexed without a test, so it must have keys for each frame its
        // child has.
        const CVector parentPosition = parent->positionKeys[a].position;
        node.positionKeys[a].position = SceneSub(node.positionKeys[a].position, parentPosition);
        const CSceneRotationKey& parentKey = parent->rotationKeys[a];
        const CQuaternion q = SceneAxisAngle(key.axis, key.angle);
        const CQuaternion p = SceneAxisAngle(parentKey.axis, parentKey.angle);
        const CQuaternion r = QuaternionProduct(SceneConjugate(p), q);
        CVector axis;
        float angle;
        SceneTurnOf(r, axis, angle);
        // The orientation takes the turn with its sign reversed, as for the root below. A parent
        // at 30 degrees about z and a child at 90 leave 60, kept as -60.
        key.orientation = SceneAxisAngle(axis, -angle);
    } else {
        key.orientation = SceneAxisAngle(key.axis, -key.angle);
    }
    if (frame >= 1) {
        CSceneRotationKey& previous = node.rotationKeys[a - 1];
        CQuaternion d = QuaternionProduct(SceneConjugate(previous.orientation), key.orientation);
        // A quaternion and its negative are the same turn; a positive w picks the shorter way, 120
        // degrees instead of 240 for w = -0.5.
        if (d.w < 0.0f)
            d = {-d.w, -d.x, -d.y, -d.z};
        // The earlier key now holds the turn that leads to this one: from -60 to -70 degrees about
        // z, that is 10 degrees about (0, 0, -1).
        SceneTurnOf(d, previous.axis, previous.angle);
    }
}

// The first figure with the node's name is taken, and a node without a match keeps the figure it
// had. The placement handed over is whatever the node holds at that moment.
int CSceneHierarchy::AttachFigures(const std::vector<CFigure*>& figures)
{
    for (CSceneNode* node : nodes) {
        for (CFigure* figure : figures) {
            if (figure != nullptr && node->name == figure->GetName()) {
                node->figure = figure;
                figure->SetPartPlacement(node->worldPosition, node->worldOrientation);
                figure->SetVertexOffsets(node->currentOffsets);
                break;
            }
        }
    }
    return 1;
}

void CSceneHierarchy::Reset()
{
    if (root != nullptr)
        ResetNode(*root);
    time = 0.0;
}

// Works out a node's world placement from its parent's, so the node must be finished before its
// children are visited.
void CSceneHierarchy::ResetNode(CSceneNode& node)
{
    node.rotationCursor = node.positionCursor = node.scaleCursor = node.morphCursor = 0;
    const CQuaternion key0 = node.rotationKeys.empty() ? CQuaternion{} : node.rotationKeys[0].orientation;
    if (const CSceneNode* parent = node.parent) {
        node.worldOrientation = QuaternionProduct(parent->worldOrientation, key0);
        CVector::Add(node.worldPosition, parent->worldOrientation.Rotate(node.pivot), parent->worldPosition);
    } else {
        node.worldOrientation = key0;
        node.worldPosition = key0.Rotate(node.pivot);
    }
    node.currentOffsets = node.baseOffsets;
    if (node.figure != nullptr) {
        node.figure->SetPartPlacement(node.worldPosition, node.worldOrientation);
        node.figure->SetVertexOffsets(node.currentOffsets);
    }
    for (CSceneNode* child : node.children)
        ResetNode(*child);
}
