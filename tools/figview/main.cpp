// figview [options] <archive.res> <model> | <entry.fig>: renders a figure to a BMP picture, headless,
// through the game's figure classes, its animation classes and the software device.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/ReportError.h"
#include "core/resources/MappedViewResource.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationOwner.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"
#include "models/fig/LinkEntry.h"
#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "platform/DDraw.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/PixelFormat.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "rendertest/RenderScenes.h"
#include "runtime/Settings.h"
#include "writers/AnimWriter.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
        "usage: figview [options] <archive.res> <model>\n"
        "       figview [options] <entry.fig>\n"
        "Renders a model of a figure archive (its model set, placed on its skeleton, or its loose\n"
        "\".lnk\" part list) or one mesh entry into a BMP picture, headless, through the game's\n"
        "figure and animation classes and the software device. Parts are lit by one sun and\n"
        "coloured by their material type (wood brown, stone grey, cloth blue...).\n"
        "options:\n"
        "  -o <file.bmp>          the picture (figview.bmp)\n"
        "  --size <w> <h>         its size in pixels (320 240)\n"
        "  --morph <p1> <p2> <p3> morph parameters (0.5 0.5 0.5)\n"
        "  --light <x> <y> <z>    the direction the sunlight travels, in the model's frame (-1 -0.5 -1)\n"
        "  --turn <degrees>       turns the model about its vertical axis (30); 0 shows its front\n"
        "  --anim <name> <time>   poses a model set at a time (key frames) of one of its animations\n"
        "  --parts <a,b,...>      shows only the parts named (a unit's look: its body with the\n"
        "                         armour and weapon variants it wears); all of them by default\n");
}

// The least world a figure's client half needs here: a clock standing at zero and no bounds
// display, so that only the parts themselves are drawn.
class CViewWorld : public IFigureClientWorld {
public:
    float GetFigureClock() const override { return 0.0f; }
    bool IsBoundsDisplayOn() const override { return false; }
};

// The colour a part is shown in, by its material type code.
CVector MaterialColour(uint32_t type)
{
    switch (type) {
    case 17: return {0.45f, 0.3f, 0.18f};  // leather
    case 18: return {0.55f, 0.38f, 0.2f};  // wood
    case 19: return {0.7f, 0.72f, 0.75f};  // metal
    case 20: return {0.3f, 0.38f, 0.6f};   // cloth
    case 21: return {0.85f, 0.65f, 0.5f};  // skin
    case 22: return {0.55f, 0.55f, 0.52f}; // stone
    case 23: return {1.0f, 0.85f, 0.3f};   // magic
    case 24: return {0.25f, 0.45f, 0.7f};  // water
    case 25: return {0.6f, 0.8f, 0.9f};    // crystal
    default: return {0.7f, 0.7f, 0.7f};
    }
}

// Expects i on the option (or on the last argument used) and leaves it on the last value read, so
// that the caller's own ++i moves to the next argument. With "--size 640 480" at i = 1 and argc 4,
// 1 + 2 is below 4 and i ends at 3. On failure i and out may be partly advanced, which is harmless
// only because the caller then exits. The isfinite test is needed because strtof accepts "inf" and
// "nan".
bool ReadFloats(char** argv, int& i, int argc, float* out, int count)
{
    if (i + count >= argc)
        return false;
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        out[k] = std::strtof(argv[++i], &end);
        if (end == argv[i] || *end != '\0' || !std::isfinite(out[k]))
            return false;
    }
    return true;
}

// One drawable part. The figure is given a plain pointer to the half, and the draw call takes the
// material's address, so the three are kept together, on the heap, until drawing is over.
struct SViewPart {
    std::unique_ptr<CMorphFigure> figure;
    std::unique_ptr<CFigureClientSpecific> half;
    CMaterial material;
};

} // namespace

// Works in stages: read the options, collect mesh entries with their placements, drop the parts
// not asked for, load each entry into a figure while measuring the total extent, place the camera
// from that extent, draw, then copy the render target into a picture. Exit status is 2 for bad
// arguments, 1 for a failure and 0 otherwise.
int main(int argc, char** argv)
{
    std::string output = "figview.bmp", animation;
    std::vector<std::string> only;
    float size[2] = {320, 240}, morph[3] = {0.5f, 0.5f, 0.5f}, light[3] = {-1.0f, -0.5f, -1.0f}, turn = 30.0f,
          time = 0.0f;
    std::vector<std::string> args;
    // Options and plain arguments may be mixed in any order. Negative values such as "-1" are
    // consumed by ReadFloats and so never reach the test for a leading dash. An option lacking its
    // value, such as a final "-o", does reach it and is refused.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool ok = true;
        if (a == "--help") {
            Usage(stdout);
            return 0;
        } else if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "--size") {
            ok = ReadFloats(argv, i, argc, size, 2) && size[0] >= 16 && size[1] >= 16 && size[0] <= 4096 &&
                 size[1] <= 4096;
        } else if (a == "--morph") {
            ok = ReadFloats(argv, i, argc, morph, 3);
        } else if (a == "--light") {
            ok = ReadFloats(argv, i, argc, light, 3);
        } else if (a == "--turn") {
            ok = ReadFloats(argv, i, argc, &turn, 1);
        } else if (a == "--anim" && i + 2 < argc) {
            animation = argv[++i];
            // i already stands on the animation's name, so ReadFloats takes the argument after it.
            // The upper limit equals the end of the record built for the pose below.
            ok = ReadFloats(argv, i, argc, &time, 1) && time >= 0.0f && time <= 1e6f;
        } else if (a == "--parts" && i + 1 < argc) {
            const std::string list = argv[++i];
            // Splits at commas and skips empty names: "a,,b" gives a and b. Without a further
            // comma, find's npos is cut to the list's length, so start becomes size + 1 and the
            // loop ends. A list of commas alone leaves nothing and is refused.
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start)
                    only.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
            ok = !only.empty();
        } else if (!a.empty() && a[0] == '-') {
            ok = false;
        } else {
            args.push_back(a);
        }
        if (!ok) {
            Usage(stderr);
            return 2;
        }
    }
    if (args.empty() || args.size() > 2) {
        Usage(stderr);
        return 2;
    }
    // Fatal reports must arrive as exceptions for the two catch blocks below to turn them into a
    // message and an exit status.
    SetFatalReportsThrow(true);
    // Both hooks answer at once in place of a dialog, so a run without a screen does not wait for
    // someone to press a button.
    SetErrorBoxFunction([](const char*, uint32_t) { return 0; });
    platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });

    // The meshes: (part name, entry bytes), and where each part sits.
    struct SEntry {
        // The name is what --parts is compared with: a skeleton node's name, a part name from the
        // list without the model's prefix, or, for a single entry, its path as given.
        std::string name;
        std::vector<uint8_t> bytes;
        CVector position;
        CQuaternion orientation{1, 0, 0, 0};
    };
    std::vector<SEntry> entries;
    CFigureManager manager;
    manager.CBaseManager::Init();
    try {
        if (args.size() == 1) {
            SEntry entry;
            entry.name = args[0];
            if (!platform::ReadWholeFile(args[0], entry.bytes, 64u << 20)) {
                std::fprintf(stderr, "figview: %s: cannot be read\n", args[0].c_str());
                return 1;
            }
            entries.push_back(std::move(entry));
        } else {
            const std::string& model = args[1];
            manager.AddResource(args[0].c_str());
            CModelSet* set = manager.GetModelSet(model.c_str());
            if (set != nullptr) {
                // A model set is posed by its skeleton. Skeleton, morph parameters, animation and
                // time are all set before Update, and the nodes' world placements are read only
                // after it.
                CPosedModelOwner owner(model, morph[2]);
                auto* system = static_cast<CAnimationSystem2*>(manager.RegisterInstant(kAnimationSystemType, -1));
                system->AddRef();
                system->SetAnimationOwner(&owner);
                system->LoadSkeleton(model.c_str());
                system->SetMorphParameters(morph[0], morph[1], morph[2]);
                CAnimationRecord record(animation, 0, 1000000u);
                // Without --anim the system gets a null record, so no animation is chosen.
                system->SetAnimation(animation.empty() ? nullptr : &record);
                system->SetTime(time);
                system->Update();
                for (CAnimationNode* node : system->GetNodes()) {
                    uint32_t bytes = 0;
                    // A node whose name has no mesh in the set is passed over; it adds nothing to
                    // the picture.
                    const uint8_t* data = set->GetMeshArchive().GetResource(node->GetName(), &bytes);
                    if (data == nullptr)
                        continue;
                    // The bytes are copied, so the entries do not depend on the animation system,
                    // which is released below, or on the archive's memory.
                    entries.push_back({node->GetName(), std::vector<uint8_t>(data, data + bytes),
                        node->GetWorldPosition(), node->GetWorldOrientation()});
                }
                // The owner is a local of this block, so the system is made to let go of it before
                // it goes out of scope.
                system->SetAnimationOwner(nullptr);
                system->Release();
            } else {
                // Without a model set the loose part list is used. It brings no skeleton, so these
                // parts get a zero position and the identity orientation and appear where their
                // own vertices put them. A part whose entry is not found is left out without a
                // message.
                int bytes = 0;
                auto* data = static_cast<const uint8_t*>(manager.GetResource((model + ".lnk").c_str(), &bytes));
                std::vector<CLinkPair> parts;
                if (data == nullptr || !ReadLinkEntry(data, bytes, parts)) {
                    std::fprintf(stderr, "figview: %s has no model set and no part list in %s\n", model.c_str(),
                        args[0].c_str());
                    return 1;
                }
                for (const CLinkPair& part : parts) {
                    data = static_cast<const uint8_t*>(manager.GetResource((model + part.part + ".fig").c_str(), &bytes));
                    if (data != nullptr)
                        entries.push_back({part.part, std::vector<uint8_t>(data, data + bytes), {}, {1, 0, 0, 0}});
                }
            }
        }
    } catch (const CFatalReport& report) {
        std::fprintf(stderr, "figview: %s", report.what());
        return 1;
    }
    if (!only.empty()) {
        // Names must match exactly, including case. A requested name that matches nothing is
        // ignored as long as another one does.
        std::erase_if(entries, [&only](const SEntry& entry) {
            return std::find(only.begin(), only.end(), entry.name) == only.end();
        });
        if (entries.empty()) {
            std::fprintf(stderr, "figview: the model has none of the parts named\n");
            return 1;
        }
    }

    CSettings settings;
    settings.fullScreen = 0;
    // The size was read as floats, so a fraction is cut off here: 320.9 becomes 320.
    settings.videoWidth = static_cast<int>(size[0]);
    settings.videoHeight = static_cast<int>(size[1]);
    CD3DVisualizator visualizator;
    if (!visualizator.Create(settings)) {
        std::fprintf(stderr, "figview: the software device could not be made\n");
        return 1;
    }
    CViewWorld world;
    std::vector<std::unique_ptr<SViewPart>> parts;
    // The bounds start inside out, so that the first position sets both ends on each axis.
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (SEntry& entry : entries) {
        auto part = std::make_unique<SViewPart>();
        part->figure = std::make_unique<CMorphFigure>();
        part->figure->Init();
        part->half = std::make_unique<CFigureClientSpecific>();
        part->half->Init();
        part->half->SetClientWorld(&world);
        part->figure->SetClientSpecific(part->half.get());
        const uint8_t* cursor = entry.bytes.data();
        if (!part->figure->LoadMesh(cursor, entry.bytes.size(), {morph[0], morph[1], morph[2]})) {
            std::fprintf(stderr, "figview: %s: the game's reader refuses the entry\n", entry.name.c_str());
            // A refused figure never enters parts, whose figures are closed at the end, so it has
            // to be closed here. The other parts are still drawn.
            part->figure->Done();
            continue;
        }
        part->figure->SetName(entry.name);
        part->figure->SetPartPlacement(entry.position, entry.orientation);
        part->material.Init();
        const CVector c = MaterialColour(part->figure->m_MaterialType);
        part->material.params.diffuse[0] = c.x;
        part->material.params.diffuse[1] = c.y;
        part->material.params.diffuse[2] = c.z;
        // The emissive share does not depend on the light, so faces turned away from the sun keep
        // some colour: wood's red of 0.55 adds 0.1375.
        part->material.params.emissive[0] = 0.25f * c.x;
        part->material.params.emissive[1] = 0.25f * c.y;
        part->material.params.emissive[2] = 0.25f * c.z;
        // The extent of the placed positions frames the picture.
        const CFigureMeshView& view = part->figure->m_View;
        // Positions are stored in blocks of four, one lane for each vertex. Each is rotated and
        // then moved, the same order the placement matrix applies when drawing, so the frame fits
        // what is shown.
        for (int b = 0; b < view.positionBlockCount; ++b)
            for (int lane = 0; lane < 4; ++lane) {
                const CVector p = entry.orientation.Rotate(
                    {view.positions[b].x[lane], view.positions[b].y[lane], view.positions[b].z[lane]});
                const float v[3] = {p.x + entry.position.x, p.y + entry.position.y, p.z + entry.position.z};
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], v[k]);
                    high[k] = std::max(high[k], v[k]);
                }
            }
        parts.push_back(std::move(part));
    }
    if (parts.empty()) {
        std::fprintf(stderr, "figview: nothing to draw\n");
        // The device exists by now, so this early way out has to release it.
        visualizator.Release();
        return 1;
    }

    // The camera looks along +z (x right, y down); the model (x forward, y left, z up) faces it,
    // turned about its vertical axis, and stands far enough away for its whole extent to show.
    const float centre[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    // Half the longest side of the extent, with a fifth added as margin; the floor of 0.05 keeps a
    // tiny or empty extent from putting the camera inside the model.
    float radius = 0.0f;
    for (int k = 0; k < 3; ++k)
        radius = std::max(radius, (high[k] - low[k]) / 2);
    radius = std::max(radius * 1.2f, 0.05f);
    const float aspect = size[0] / size[1];
    // A picture taller than wide has less room across, so the camera moves back by the aspect. A
    // longest side of 2 gives radius 1.2: at 320 x 240 the distance is 1.2 * 1.7 + 1.2 = 3.24, at
    // 240 x 320 it is 1.2 / 0.75 * 1.7 + 1.2 = 3.92.
    const float distance = radius / std::min(1.0f, aspect) * 1.7f + radius;
    // At turn 0 the model's forward (1, 0, 0) becomes (0, 0, -1), pointing at the camera. At 90
    // degrees its left side (0, 1, 0) does.
    const float a = turn * 3.14159265f / 180.0f, ca = std::cos(a), sa = std::sin(a);
    // Model to view for column vectors: turn about z, then (x, y, z) -> (y, -z, -x), then move.
    const float r[3][3] = {{-sa, ca, 0}, {0, 0, -1}, {-ca, -sa, 0}};
    float object[16] = {0};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            object[4 * row + col] = r[row][col];
        // The fourth column is the rotated centre negated, which brings the middle of the extent
        // to the origin, so the model turns about its own middle and not about its frame's origin.
        object[4 * row + 3] = -(r[row][0] * centre[0] + r[row][1] * centre[1] + r[row][2] * centre[2]);
    }
    // Element 11 is the z translation in this row by row layout; adding the distance moves the
    // centred model straight away from the camera.
    object[11] += distance;
    object[15] = 1.0f;

    CLightManager lights;
    lights.Create(nullptr);
    CLight* sun = lights.CreateInstant('.');
    const float lv[3] = {light[0], light[1], light[2]};
    // The light is given in the model's frame, so it goes through the same rotation, without the
    // translation because it is a direction. The default (-1, -0.5, -1) at turn 0 becomes (-0.5,
    // 1, 1): leftwards, down and away from the camera.
    CVector direction{r[0][0] * lv[0] + r[0][1] * lv[1] + r[0][2] * lv[2], r[1][0] * lv[0] + r[1][1] * lv[1] + r[1][2] * lv[2],
        r[2][0] * lv[0] + r[2][1] * lv[1] + r[2][2] * lv[2]};
    sun->SetDirection({1, 1, 1}, direction);
    visualizator.SetLight(sun);
    visualizator.clearColor = 0xFF8CA8C0;
    CTransformPipeline* pipeline = visualizator.GetPipeline();
    int result = 0;
    try {
        visualizator.BeginScene();
        visualizator.Clear();
        for (auto& part : parts) {
            const CQuaternion& q = part->figure->m_LocalOrientation;
            const CVector& t = part->figure->m_LocalPosition;
            const float w = q.w, x = q.x, y = q.y, z = q.z;
            // The part's quaternion and position as a matrix in the same layout as object. The
            // formula holds for a unit quaternion; the identity (1, 0, 0, 0) leaves just the
            // translation.
            const float placement[16] = {
                1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),     t.x,
                2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),     t.y,
                2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y), t.z,
                0,                       0,                       0,                       1,
            };
            // The model's view matrix goes on first and the part's placement on top, so a vertex
            // is placed within the model before the whole is turned. All three stacks get the same
            // pair, to stay in step.
            for (int stack : {STACK_TO_CLIP, STACK_TO_SCREEN, STACK_MODEL})
                pipeline->PushMatrix(stack, object)->PushMatrix(stack, placement);
            visualizator.DrawFigureLit(part->figure->GetClientSpecific(), nullptr, 0, &part->material, 255, nullptr,
                nullptr, nullptr);
            // Two pops for the two pushes on each stack; a leftover matrix would shift the parts
            // drawn after this one.
            for (int stack : {STACK_TO_CLIP, STACK_TO_SCREEN, STACK_MODEL}) {
                pipeline->PopMatrix(stack);
                pipeline->PopMatrix(stack);
            }
        }
        visualizator.EndScene();
    } catch (const CFatalReport& report) {
        std::fprintf(stderr, "figview: %s", report.what());
        // No return here: the clean-up below must still run, and the result keeps the picture from
        // being written.
        result = 1;
    }

    rendertest::SceneImage image;
    image.width = settings.videoWidth;
    image.height = settings.videoHeight;
    IDirectDrawSurface7* target = visualizator.GetDevice()->m_RenderTarget->m_Surface;
    const PixelLayout layout(target->Format());
    for (int yy = 0; yy < image.height; ++yy)
        for (int xx = 0; xx < image.width; ++xx) {
            // Starts at zero because a pixel may fill fewer than four bytes. Rows are found by the
            // pitch, which can be larger than width times pixel size.
            uint32_t pixel = 0;
            std::memcpy(&pixel, target->Bits() + target->Pitch() * yy + xx * layout.bytes, layout.bytes);
            // Alpha is forced to full, so the picture is opaque whatever the target's format or
            // the drawing left there.
            image.argb.push_back(layout.ToArgb(pixel) | 0xFF000000u);
        }
    if (result == 0 && !rendertest::WriteBmp(output, image)) {
        std::fprintf(stderr, "figview: %s: cannot be written\n", output.c_str());
        result = 1;
    }
    // Taken down from user to used: figures are closed before their client halves are freed, and
    // the visualizator lets go of the sun before the light manager that made it is done.
    for (auto& part : parts)
        part->figure->Done();
    parts.clear();
    visualizator.SetLight(nullptr);
    visualizator.Release();
    lights.Done();
    manager.DestroyAll();
    if (result == 0)
        std::printf("%s: %zu parts, %d x %d\n", output.c_str(), entries.size(), image.width, image.height);
    return result;
}
