// animdump [--morph p1 p2 p3] [--length n] [--loop] <archive.res> <model> <animation> <time>...:
// prints where the nodes of a model's skeleton stand at given times of an animation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/ReportError.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationOwner.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "writers/AnimWriter.h"

namespace {

// Resolves an animation against a model's skeleton and prints where its nodes stand at each
// requested time. The command line is checked in full before any game class is created. One
// animation system, registered with a local figure manager, then loads the skeleton, takes the
// morph parameters and the animation, and is stepped through the times with SetTime and Update
// before the nodes are read. The exit code is 2 for bad arguments, 1 for a fatal report or an
// animation without keys, and 0 otherwise.
void Usage(FILE* out)
{
    std::fprintf(out,
        "usage: animdump [--morph p1 p2 p3] [--length n] [--loop] <archive.res> <model> <animation> <time>...\n"
        "Loads the model's skeleton and bones from the archive (its model set, or loose \".lnk\",\n"
        "\".bon\" and \".ast\" entries) through the game's animation classes, binds the animation\n"
        "(\"-\" for none) and prints, for every time in key frames, each node's world position and\n"
        "orientation (w, x, y, z) in the model's frame. The animation's length in key frames (with\n"
        "--loop, a looping one) decides what times past its end show; without --length the times\n"
        "are sampled as given. Morph parameters are 0 0 0 when not given.\n");
}

// Accepts the text only if strtof consumes it to the end: "12.5" passes, "12.5x" stops at the x
// and fails, and an empty text fails because end never moves. The out value is overwritten even on
// failure.
bool ReadFloat(const char* text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    float morph[3] = {0.0f, 0.0f, 0.0f};
    // Negative means that no length was given; the option itself refuses negative values, so the
    // two cannot be confused.
    float length = -1.0f;
    bool loop = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Usage(stdout);
            return 0;
        }
        // The three values are taken by position, so a negative one such as -0.5 is not mistaken
        // for an option.
        if (std::strcmp(argv[i], "--morph") == 0 && i + 3 < argc) {
            for (float& p : morph)
                if (!ReadFloat(argv[++i], p)) {
                    Usage(stderr);
                    return 2;
                }
        } else if (std::strcmp(argv[i], "--length") == 0 && i + 1 < argc) {
            if (!ReadFloat(argv[++i], length) || length < 0.0f || length > 1e6f) {
                Usage(stderr);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--loop") == 0) {
            loop = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    std::vector<float> times;
    // The first three arguments are the archive, model and animation, so times begin at index 3;
    // with fewer than four arguments this loop does nothing and the count check below answers.
    for (size_t i = 3; i < args.size(); ++i) {
        float t = 0.0f;
        if (!ReadFloat(args[i].c_str(), t) || t < 0.0f || t > 1e6f) {
            std::fprintf(stderr, "animdump: \"%s\" is no time in key frames\n", args[i].c_str());
            return 2;
        }
        times.push_back(t);
    }
    if (args.size() < 4) {
        Usage(stderr);
        return 2;
    }
    const std::string& archive = args[0];
    const std::string& model = args[1];
    const std::string& animationName = args[2];

    // A missing skeleton is the game's fatal report; here it ends the command with its text.
    SetFatalReportsThrow(true);
    // The replacement shows nothing and returns 0, so an error box cannot hold up the command.
    SetErrorBoxFunction([](const char*, uint32_t) { return 0; });
    CFigureManager manager;
    // The qualified name runs the base class's Init even if the figure manager has its own.
    manager.CBaseManager::Init();
    manager.AddResource(archive.c_str());
    CPosedModelOwner owner(model, morph[2]);
    auto* system = static_cast<CAnimationSystem2*>(manager.RegisterInstant(kAnimationSystemType, -1));
    // This reference is paired with the Release at the end, which is reached after a caught fatal
    // report too.
    system->AddRef();
    system->SetAnimationOwner(&owner);
    int result = 0;
    try {
        system->LoadSkeleton(model.c_str());
        system->SetMorphParameters(morph[0], morph[1], morph[2]);
        // Without a length the animation gets 1000000 frames, equal to the largest time accepted,
        // so no requested time lies past its end. A given length loses its fraction: 12.7 becomes
        // 12.
        const uint32_t frames = length < 0.0f ? 1000000u : static_cast<uint32_t>(length);
        CAnimationRecord animation(animationName, loop ? kAnimationLoopFlags : 0u, frames);
        system->SetAnimation(animationName == "-" ? nullptr : &animation);
        // "-" counts as bound from the start; otherwise a single rotation or position key on one
        // node is enough. A node may have no track.
        bool bound = animationName == "-";
        for (CAnimationNode* node : system->GetNodes()) {
            const CAnimationTrack* track = node->GetTrack();
            bound = bound || (track != nullptr && track->GetRotationKeyCount() + track->GetPositionKeyCount() > 0);
        }
        // Only a warning: the poses are still printed, and the exit code becomes 1.
        if (!bound)
            std::fprintf(stderr, "animdump: %s has no keys of \"%s\" in %s\n", model.c_str(), animationName.c_str(),
                archive.c_str());
        std::printf("%s: %zu nodes, animation %s\n", model.c_str(), system->GetNodes().size(), animationName.c_str());
        for (float t : times) {
            system->SetTime(t);
            system->Update();
            // Prints the requested time beside the one the system reports, as the two can differ.
            std::printf("time %g (at %g)\n", t, system->GetTime());
            for (CAnimationNode* node : system->GetNodes()) {
                const CVector& p = node->GetWorldPosition();
                const CQuaternion& q = node->GetWorldOrientation();
                std::printf("  %-12s position %8.4f %8.4f %8.4f  orientation %7.4f %7.4f %7.4f %7.4f\n",
                    node->GetName(), p.x, p.y, p.z, q.w, q.x, q.y, q.z);
            }
        }
        result = bound ? 0 : 1;
    } catch (const CFatalReport& report) {
        std::fprintf(stderr, "animdump: %s", report.what());
        result = 1;
    }
    // The owner is a local object, so the system must let go of it before this function returns.
    system->SetAnimationOwner(nullptr);
    system->Release();
    manager.DestroyAll();
    return result;
}
