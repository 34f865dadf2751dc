/*
 * Turns sections of key poses into complete animation entries with a rotation for every part at
 * every key frame. BuildAnimText first sorts the model's parts so that parents come before
 * children, then reads each section's poses, closes a loop by repeating the first pose, and blends
 * neighbouring poses frame by frame. The blended turns are relative to the parent and are
 * rewritten into the model's frame before BuildAnimationEntry packs the tracks. Results are
 * appended to animations and info in step, so sections finished before a failure stay in both.
 */
#include "writers/AnimText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

constexpr float kAnimPi = 3.14159265358979f;
// Limits both pose numbers and "Length", and with them the number of keys generated for each part.
constexpr int kAnimMaxLength = 10000;

// The Hamilton product, with w first. The order matters: the result turns by b first and then by
// a.
CQuaternion AnimProduct(const CQuaternion& a, const CQuaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// For a quaternion of unit length this is the inverse turn, which is why BuildAnimText normalises
// the blended turns before relying on it.
CQuaternion AnimConjugate(const CQuaternion& q)
{
    return {q.w, -q.x, -q.y, -q.z};
}

// One key pose. Parts missing from turns stand unturned relative to their parents, and a pose
// without a move leaves the root at its rest place.
struct SAnimPose {
    int frame = 0;
    int line = 0;
    std::map<std::string, CQuaternion> turns;
    CVector move;
};

std::string AnimLower(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

} // namespace

// The rightmost factor acts first, which gives x, then y, then z. Quaternions take half the angle,
// hence 360 instead of 180: 90 degrees about z gives a half angle of pi / 4 and (0.7071, 0, 0,
// 0.7071).
CQuaternion AnimTurn(float ax, float ay, float az)
{
    auto about = [](float degrees, float x, float y, float z) {
        const float half = degrees * kAnimPi / 360.0f;
        const float s = std::sin(half);
        return CQuaternion{std::cos(half), x * s, y * s, z * s};
    };
    return AnimProduct(about(az, 0, 0, 1), AnimProduct(about(ay, 0, 1, 0), about(ax, 1, 0, 0)));
}

bool BuildAnimText(const CRegDocument& document, const SFigModel& model, const std::string& source,
    std::vector<std::pair<std::string, std::vector<uint8_t>>>& animations, std::vector<SAnimTextInfo>& info,
    std::string& error)
{
    auto at = [&](int line) { return source + ":" + std::to_string(line) + ": "; };
    if (!model.animated) {
        error = source + ": the model \"" + model.name + "\" is not animated";
        return false;
    }
    // A turned model (FigText.h) moves as described: every turn and move follows it round.
    float turnCos = 1.0f, turnSin = 0.0f;
    FigTurnCosSin(model.turn, turnCos, turnSin);
    // Turns a point about the z axis and leaves its height alone: with cosine 0 and sine 1, (1, 0,
    // 0) becomes (0, 1, 0).
    auto turned = [&](const CVector& p) {
        return CVector{turnCos * p.x - turnSin * p.y, turnSin * p.x + turnCos * p.y, p.z};
    };
    // The parts in skeleton order (every parent before its children), with their rest joints.
    std::vector<const SFigModelPart*> order;
    // Sweeps over the parts until all are placed, adding those whose parent is already in order. A
    // sweep that adds nothing means that a parent is missing or that parents form a ring, and
    // without that test the loop wouldn't end.
    while (order.size() < model.parts.size()) {
        const size_t before = order.size();
        for (const SFigModelPart& part : model.parts) {
            bool done = false, parentDone = part.parent.empty();
            for (const SFigModelPart* p : order) {
                done = done || p == &part;
                parentDone = parentDone || p->name == part.parent;
            }
            if (!done && parentDone)
                order.push_back(&part);
        }
        if (order.size() == before) {
            error = source + ": the parts of \"" + model.name + "\" form no tree";
            return false;
        }
    }
    for (const CRegSection& section : document.sections) {
        SAnimTextInfo what;
        what.name = section.name;
        if (what.name.empty() || what.name.size() > 15) {
            error = at(section.line) + "an animation's name has 1 to 15 characters";
            return false;
        }
        // -1 stands for no "Length" key: a looping animation then fails the check below, and any
        // other ends on its last pose.
        int length = -1;
        std::vector<SAnimPose> poses;
        for (const CRegKey& key : section.keys) {
            // Key names are compared in lower case, but the part names inside a pose must match
            // the model's exactly.
            const std::string name = AnimLower(key.name);
            if (name == "loop" || name == "length") {
                if (key.value.type != ERegType::Int) {
                    error = at(key.line) + "\"" + key.name + "\" is int";
                    return false;
                }
                if (name == "loop")
                    what.loop = key.value.ints.front() != 0;
                else
                    length = key.value.ints.front();
                continue;
            }
            if (name.rfind("pose ", 0) != 0 || key.value.type != ERegType::String) {
                error = at(key.line) + "an animation holds \"Loop\", \"Length\" and string \"Pose N\" keys";
                return false;
            }
            SAnimPose pose;
            pose.line = key.line;
            char* end = nullptr;
            // The number starts behind the five characters of "pose ". Frames must rise strictly,
            // since the blending below divides by the distance between two poses.
            const long frame = std::strtol(name.c_str() + 5, &end, 10);
            if (end == name.c_str() + 5 || *end != '\0' || frame < 0 || frame > kAnimMaxLength ||
                (!poses.empty() && frame <= poses.back().frame)) {
                error = at(key.line) + "poses are numbered by their key frames, rising from 0";
                return false;
            }
            pose.frame = static_cast<int>(frame);
            // A pose is a run of clauses of one word and three numbers, as in "move 0 0 0.5 head 0
            // 0 30". If a word is repeated, its last clause wins.
            std::istringstream clauses(key.value.strings.front());
            std::string word;
            while (clauses >> word) {
                float v[3];
                for (float& f : v)
                    if (!(clauses >> f) || std::fabs(f) > 10000.0f) {
                        error = at(key.line) + "\"" + word + "\" takes three numbers";
                        return false;
                    }
                if (word == "move") {
                    pose.move = turned({v[0], v[1], v[2]});
                    continue;
                }
                bool known = false;
                for (const SFigModelPart& part : model.parts)
                    known = known || part.name == word;
                if (!known) {
                    error = at(key.line) + "\"" + word + "\" is no part of \"" + model.name + "\"";
                    return false;
                }
                // Read in the frame the model is described in, given in the frame it was turned to.
                const CQuaternion turn = AnimTurn(v[0], v[1], v[2]);
                // Turning the model changes the axis of a rotation but not its angle, so x, y, z
                // are turned like a point while w stays.
                const CVector axis = turned({turn.x, turn.y, turn.z});
                pose.turns[word] = {turn.w, axis.x, axis.y, axis.z};
            }
            poses.push_back(std::move(pose));
        }
        if (poses.empty() || poses.front().frame != 0) {
            error = at(section.line) + "an animation starts with \"Pose 0\"";
            return false;
        }
        if (what.loop) {
            // The first pose comes round again at "Length", so the last key blends back into it.
            if (length <= poses.back().frame || length > kAnimMaxLength) {
                error = at(section.line) + "a looping animation's \"Length\" lies past its last pose";
                return false;
            }
            // With poses at 0 and 10 and a "Length" of 20, this copy at 20 makes frames 10 to 20
            // lead back to the first pose.
            SAnimPose again = poses.front();
            again.frame = length;
            poses.push_back(again);
        } else if (length >= 0 && length != poses.back().frame) {
            error = at(section.line) + "an animation that doesn't loop ends on its last pose";
            return false;
        }
        what.length = static_cast<uint32_t>(poses.back().frame);

        std::vector<std::pair<std::string, SAnimKeys>> tracks;
        for (const SFigModelPart* part : order)
            tracks.emplace_back(part->name, SAnimKeys());
        // Carries over from frame to frame, as k only rises. The search stops one short of the
        // end, so that b still exists at the last frame.
        size_t next = 0;
        // The last frame is included, so a length of 20 gives 21 keys per part.
        for (int k = 0; k <= poses.back().frame; ++k) {
            // a is the last pose at or before k, b the one after it (the last frame blends fully into b).
            while (next + 2 < poses.size() && poses[next + 1].frame <= k)
                ++next;
            // With poses at 0, 10 and 20, frame 10 takes the second pose as a with f = 0, and
            // frame 20 keeps it with f = 1. A single pose is both a and b, and f stays 0 instead
            // of dividing by zero.
            const SAnimPose& a = poses[next];
            const SAnimPose& b = poses[next + 1 < poses.size() ? next + 1 : next];
            const float f = b.frame > a.frame ? float(k - a.frame) / float(b.frame - a.frame) : 0.0f;
            // The whole orientation of each part at this frame. Reading a parent's value below
            // works only because order puts parents first.
            std::map<std::string, CQuaternion> world;
            for (size_t n = 0; n < order.size(); ++n) {
                const SFigModelPart& part = *order[n];
                auto turn = [&](const SAnimPose& pose) {
                    auto found = pose.turns.find(part.name);
                    return found != pose.turns.end() ? found->second : CQuaternion{1, 0, 0, 0};
                };
                CQuaternion local;
                CQuaternion::Slerp(local, turn(a), turn(b), f);
                const float size = std::sqrt(local.w * local.w + local.x * local.x + local.y * local.y + local.z * local.z);
                local = {local.w / size, local.x / size, local.y / size, local.z / size};
                SAnimKeys& keys = tracks[n].second;
                // Only a part without a parent gets position keys; the others get rotations alone.
                if (part.parent.empty()) {
                    world[part.name] = local;
                    keys.rotations.push_back(local);
                    // The root stands where it does at the middle of the morph cube (the mean of
                    // the variants); the game moves it, not the morph parameters.
                    SFigVec3 rest{0, 0, 0};
                    for (const SFigVec3& j : part.joints)
                        rest = {rest.x + j.x / part.joints.size(), rest.y + j.y / part.joints.size(),
                            rest.z + j.z / part.joints.size()};
                    keys.positions.push_back({rest.x + a.move.x + f * (b.move.x - a.move.x),
                        rest.y + a.move.y + f * (b.move.y - a.move.y), rest.z + a.move.z + f * (b.move.z - a.move.z)});
                } else {
                    const CQuaternion parent = world[part.parent];
                    // The turn is relative to the parent, so the parent's orientation goes on the
                    // left. The key is then whole x inverse(parent), because multiplying that by
                    // the parent's orientation gives whole again; under an unturned parent it is
                    // simply local.
                    const CQuaternion whole = AnimProduct(parent, local);
                    world[part.name] = whole;
                    // The game gives the part the orientation (sampled) x (parent's).
                    keys.rotations.push_back(AnimProduct(whole, AnimConjugate(parent)));
                }
            }
        }
        std::vector<uint8_t> entry;
        if (!BuildAnimationEntry(tracks, entry, error)) {
            error = at(section.line) + error;
            return false;
        }
        // Also compares with entries the caller already had in animations, since the list isn't
        // cleared at the start.
        for (const auto& done : animations)
            if (done.first == what.name) {
                error = at(section.line) + "the animation \"" + what.name + "\" is given twice";
                return false;
            }
        animations.emplace_back(what.name, std::move(entry));
        info.push_back(what);
    }
    return true;
}
