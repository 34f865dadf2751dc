/*
 * Turns a look-at point, a heading, a pitch and a distance into the eye's position and
 * orientation. The speed setters mostly store wanted speeds; Update eases the current speeds
 * toward them, moves the four quantities within the limits of the settings and lets RebuildView
 * derive the pose, raised over ground and objects where needed. While the locked or the playing
 * bit is set, Update leaves the pose to SetFixedView or PlayPath. InitFromSettings has to come
 * first for steering, since without settings Update stops after placing the sound listener. Stored
 * views, the save block and recorded flights are further sources of the same state.
 */
#include "client/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "core/streams/DataStream.h"
#include "game/server/AppPaths.h"
#include "platform/FileSystem.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "world/objects/MapObject.h"

CCamera g_camera;

namespace {

constexpr float kCameraPi = 3.14159265358979f;
constexpr float kDegree = kCameraPi / 180.0f;
// Radians: pi / 3.5 is about 0.898, or 51.4 degrees.
constexpr float kDefaultViewAngle = kCameraPi / 3.5f;
// A path file larger than this is not a camera flight (about 30 hours of records at 20 a second).
constexpr uint64_t kMaxPathFileBytes = 64u << 20;

// A path name is a plain file name: no folder separator, no drive, no step up, no control
// character.
bool IsPlainPathName(const std::string& name)
{
    // The two dot names hold none of the characters refused below, so they need a test of their
    // own.
    if (name.empty() || name == "." || name == "..")
        return false;
    // Read as unsigned, since a signed char of 0x80 or more would be negative, fall below 0x20 and
    // be refused as a control character.
    for (unsigned char c : name)
        if (c == '\\' || c == '/' || c == ':' || c < 0x20)
            return false;
    return true;
}

CVector CamAdd(const CVector& a, const CVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CVector CamSub(const CVector& a, const CVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVector CamScale(const CVector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Turns the orientation by the shortest arc so that its third axis points along the direction
// (a unit vector).
void AlignViewAxis(CQuaternion& orientation, const CVector& direction)
{
    // The cross product of the present and the wanted axis gives the axis to turn about and, by
    // its length, the sine of the angle; the dot product gives the cosine. Parallel axes leave a
    // cross product near zero, which names no axis, so they are handled apart: same direction
    // needs nothing, opposite needs half a turn.
    CVector z;
    CQuaternion::GetAxisZ(orientation, z);
    const CVector axis = z.Cross(direction);
    const float s = axis.Length();
    const float c = std::clamp(z.Dot(direction), -1.0f, 1.0f);
    if (s < 1e-6f) {
        if (c > 0.0f)
            return;
        // Opposite: half a turn about any axis across the view; the first axis serves.
        CVector x;
        CQuaternion::GetAxisX(orientation, x);
        CQuaternion turn;
        CQuaternion::SetAngleAxis(turn, 3.14159265f, x);
        orientation.Multiply(turn);
        return;
    }
    CQuaternion turn;
    CQuaternion::SetAngleAxis(turn, std::atan2(s, c), axis);
    orientation.Multiply(turn);
}

CQuaternion AboutVertical(float angle)
{
    CQuaternion q;
    CQuaternion::SetAngleAxis(q, angle, {0.0f, 0.0f, 1.0f});
    return q;
}

// The approach rule of the speeds: a share of the difference per tick, snapping when close and
// never passing the wanted magnitude.
void Approach(float& current, float wanted, float response, float dt)
{
    // The snap tests the step rather than the gap: with a response of 0.2 the value snaps once the
    // gap is under 0.005. From 0 toward 10 with that response and dt 1 it goes 2, 3.6, 4.88 and so
    // on.
    const float step = (wanted - current) * response;
    if (std::fabs(step) < 0.001f) {
        current = wanted;
        return;
    }
    // Squares compare magnitudes without regard to sign. A large dt can overshoot: from 0 toward
    // 10 with response 0.5 and dt 3 the value would reach 15, and since 0 < 100 < 225 it is set to
    // 10.
    const float old = current * current;
    current += step * dt;
    const float now = current * current, w = wanted * wanted;
    if ((old < w && now > w) || (old > w && now < w))
        current = wanted;
}

// The same rule for a vector, with squared lengths in place of squared values, so direction and
// speed ease together.
void Approach(CVector& current, const CVector& wanted, float response, float dt)
{
    const CVector step = CamScale(CamSub(wanted, current), response);
    if (step.Length() < 0.001f) {
        current = wanted;
        return;
    }
    const float old = current.Dot(current);
    current = CamAdd(current, CamScale(step, dt));
    const float now = current.Dot(current), w = wanted.Dot(wanted);
    if ((old < w && now > w) || (old > w && now < w))
        current = wanted;
}

// The order w, x, y, z is part of the save format; ReadQuaternion relies on it.
void WriteQuaternion(CDataStream& stream, const CQuaternion& q)
{
    stream.WriteFloat(q.w);
    stream.WriteFloat(q.x);
    stream.WriteFloat(q.y);
    stream.WriteFloat(q.z);
}

CQuaternion ReadQuaternion(CDataStream& stream)
{
    CQuaternion q;
    q.w = stream.ReadFloat();
    q.x = stream.ReadFloat();
    q.y = stream.ReadFloat();
    q.z = stream.ReadFloat();
    return q;
}

void WriteVector3(CDataStream& stream, const CVector& v)
{
    stream.WriteFloat(v.x);
    stream.WriteFloat(v.y);
    stream.WriteFloat(v.z);
}

CVector ReadVector3(CDataStream& stream)
{
    CVector v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

// Copied bytewise because a record's fields need not be aligned for a float inside the byte
// buffer.
float ReadFloatAt(const uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, 4);
    return value;
}

void WriteFloatAt(uint8_t* bytes, float value) { std::memcpy(bytes, &value, 4); }

} // namespace

CCamera::CCamera()
{
    SetState(0);
}

CCamera::~CCamera()
{
    targetKey = -1;
}

// A target key of -1 means that no object is followed; Update looks up an object for other values.
int CCamera::Init()
{
    targetKey = -1;
    nearClip = 1.0f;
    farClip = 2000.0f;
    viewAngle = kDefaultViewAngle;
    return 1;
}

void CCamera::Done()
{
    targetKey = -1;
}

// Fills shortcut slots 0 to 3 from the settings and slots 6 and 7 with the default distance at 45
// degrees; slots 4 and 5 keep what they hold.
int CCamera::InitFromSettings(const CSettings& settings, float nearDistance, float farDistance, float angle)
{
    LoadShortcuts(settings);
    // A pointer, not a copy: Update, Zoom and StoreView go on using it, so the settings must
    // outlive the camera's use of them.
    m_settings = &settings;
    distance = settings.cameraDefaultDistanceToCarrier;
    lookAt = {settings.cameraDefaultXDeploy, settings.cameraDefaultYDeploy, settings.cameraDefaultHeight};
    nearClip = nearDistance;
    farClip = farDistance;
    viewAngle = angle;
    // The camera starts locked, so Update does not steer until this bit is cleared.
    SetStateBit(kLocked, true);
    for (int slot : {7, 6}) {
        m_views[slot].distance = settings.cameraDefaultDistanceToCarrier;
        m_views[slot].pitch = kCameraPi / 4.0f;
    }
    pitch = kCameraPi / 4.0f;
    return 1;
}

void CCamera::LoadShortcuts(const CSettings& settings)
{
    for (int k = 0; k < 4; ++k) {
        const CCameraShortcut& s = settings.cameraShortcuts[k];
        m_views[k].distance = s.distance;
        // The settings keep the pitch in degrees, as every other camera angle there; the view
        // holds radians.
        m_views[k].pitch = s.pitch * kDegree;
        const CVector axis{s.axisX, s.axisY, s.axisZ};
        // A vanishing axis in the settings stands for no turn.
        if (axis.Dot(axis) > 0.0f)
            CQuaternion::FromVectorAngle(m_views[k].orientation, axis, s.angle);
        else
            m_views[k].orientation.SetIdentity();
    }
}

// The inverse of LoadShortcuts: a unit quaternion holds cos(angle / 2) in w and the axis times
// sin(angle / 2) in the rest. For w = z = 0.7071 the length is 0.7071, the angle 2 * acos(0.7071)
// = 1.571 radians and the axis (0, 0, 1). Pitch goes back to degrees, while the turn angle stays
// in radians.
void CCamera::StoreShortcuts(CSettings& settings) const
{
    for (int k = 0; k < 4; ++k) {
        CCameraShortcut& s = settings.cameraShortcuts[k];
        const SView& view = m_views[k];
        s.distance = view.distance;
        s.pitch = view.pitch / kDegree;
        const CQuaternion& q = view.orientation;
        const float squared = q.x * q.x + q.y * q.y + q.z * q.z;
        if (squared > 1e-8f) {
            const float length = std::sqrt(squared);
            s.angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
            s.axisX = q.x / length;
            s.axisY = q.y / length;
            s.axisZ = q.z / length;
        } else {
            // With almost no turn the division by the length would be meaningless, so a fixed unit
            // axis with angle 0 is stored.
            s.angle = 0.0f;
            s.axisX = 1.0f;
            s.axisY = 0.0f;
            s.axisZ = 0.0f;
        }
    }
}

// Slots 0 to 7 are valid. Storing into a slot from 4 up also rewrites the four shortcuts in the
// settings, with unchanged views. The write goes through a const pointer, so the object given to
// InitFromSettings must itself be modifiable.
bool CCamera::StoreView(uint32_t slot)
{
    if (slot > 7)
        return false;
    m_views[slot] = {distance, yaw, pitch};
    // The shortcuts live in the settings, which reach the registry at shut-down.
    if (m_settings != nullptr)
        StoreShortcuts(const_cast<CSettings&>(*m_settings));
    return true;
}

bool CCamera::RestoreView(uint32_t slot)
{
    if (slot > 7)
        return false;
    SetView(m_views[slot]);
    return true;
}

void CCamera::SetView(const SView& view)
{
    // Only the distance and the pitch: the heading stays the player's.
    distance = view.distance;
    // The pose itself follows at the next steering Update, which also applies the distance limits.
    pitch = view.pitch;
    // Both the current and the wanted speeds are cleared; a wanted speed left over would carry the
    // camera off the restored view at once.
    scrollVelocity = wantedScrollVelocity = {};
    turnSpeed = wantedTurnSpeed = 0.0f;
    tiltSpeed = wantedTiltSpeed = 0.0f;
    zoomSpeed = wantedZoomSpeed = 0.0f;
}

// Takes radians and replaces the heading. The pose is rebuilt here at once, without waiting for
// Update.
void CCamera::SetYaw(float angle)
{
    yaw = AboutVertical(angle);
    RebuildView();
}

// Locks first, so that Update does not replace this pose with one derived from the look-at point.
// When the eye and the point coincide, SetDirection refuses and the former orientation stays.
void CCamera::SetFixedView(const CVector& eye, const CVector& lookAtPoint)
{
    SetStateBit(kLocked, true);
    m_LocalPosition = eye;
    const CVector d = CamSub(lookAtPoint, eye);
    SetDirection(d.x, d.y, d.z);
}

// The third axis is the line of sight and points up when nothing is tilted. A quarter turn about
// the heading's right axis brings it level and the angle takes it further down: 0 looks at the
// horizon, pi / 2 straight down.
CQuaternion CCamera::Tilted(float angle) const
{
    CVector right;
    CQuaternion::GetAxisX(yaw, right);
    CQuaternion tilt;
    CQuaternion::SetAngleAxis(tilt, -(kCameraPi / 2.0f + angle), right);
    CQuaternion result = yaw;
    result.Multiply(tilt);
    return result;
}

// Derives heading and tilt from a direction of any length. For (1, 0, -1) the tilt is asin(0.707)
// = 45 degrees down and the heading atan2(-0.707, 0) = -90 degrees, which turns +y to +x. The
// stored pitch is left as it was, so a later RebuildView tilts by that pitch again.
bool CCamera::SetDirection(float dx, float dy, float dz)
{
    const float squared = dx * dx + dy * dy + dz * dz;
    // A direction of no length cannot be normalised; nothing is changed then.
    if (squared <= 1e-18f)
        return false;
    const float length = std::sqrt(squared);
    dx /= length;
    dy /= length;
    dz /= length;
    const float p = std::asin(std::clamp(-dz, -1.0f, 1.0f));
    // A look straight up or down has no heading, so the unturned one is taken.
    if (dx == 0.0f && dy == 0.0f)
        yaw.SetIdentity();
    else
        yaw = AboutVertical(std::atan2(-dx, dy));
    m_LocalOrientation = Tilted(p);
    return true;
}

void CCamera::GetClipParams(float& nearOut, float& farOut, float& angleOut) const
{
    nearOut = nearClip;
    farOut = farClip;
    angleOut = viewAngle;
}

// Under a fixed view or a flight the look-at point does not follow the pose, so the eye stands in
// for it.
CVector CCamera::GetFocusPoint() const
{
    return (GetState() & (kLocked | kPlaying)) != 0 ? m_LocalPosition : lookAt;
}

// Meets the line of sight with the plane z = 0, not with the terrain. From height 10 with an axis
// z of -0.5 the point lies t = 20 along the line. A level look, or one that leads away from the
// plane, yields the eye itself.
void CCamera::GetGroundPoint(CVector& out) const
{
    const CVector z = GetViewAxis();
    if (std::fabs(z.z) > 0.00001f) {
        const float t = -m_LocalPosition.z / z.z;
        if (t > 0.0f) {
            out = CamAdd(m_LocalPosition, CamScale(z, t));
            return;
        }
    }
    out = m_LocalPosition;
}

CVector CCamera::GetViewAxis() const
{
    CVector z;
    CQuaternion::GetAxisZ(m_LocalOrientation, z);
    return z;
}

CVector CCamera::GetRightAxis() const
{
    CVector x;
    CQuaternion::GetAxisX(m_LocalOrientation, x);
    return x;
}

float CCamera::Height(float x, float y) const
{
    return m_world != nullptr ? m_world->SampleHeight(x, y) : 0.0f;
}

// Zero without a world or terrain; SampleTerrainArea then skips its whole grid and Update's right
// edge becomes 0.
float CCamera::TerrainWidth() const
{
    CTerrain* terrain = m_world != nullptr ? m_world->GetTerrain() : nullptr;
    return terrain != nullptr ? terrain->GetWidth() : 0.0f;
}

float CCamera::TerrainHeight() const
{
    CTerrain* terrain = m_world != nullptr ? m_world->GetTerrain() : nullptr;
    return terrain != nullptr ? terrain->GetHeightExtent() : 0.0f;
}

// Averages a grid around the point and finds its extremes. The centre is sampled first and met
// again by the grid: with step 5 and halves of 10 there are 5 x 5 grid samples plus the centre, so
// 26 count and the centre weighs double.
void CCamera::SampleTerrainArea(const CVector& point, float step, float halfX, float halfY, float& average,
                                float& lowest, float& highest) const
{
    float sum = Height(point.x, point.y);
    lowest = highest = sum;
    int count = 1;
    const float width = TerrainWidth(), height = TerrainHeight();
    // A step of zero or less would never end; the point alone answers then.
    // A step too small to move the coordinate (far from the origin) would never end either.
    if (step > 0.0f && point.x + step != point.x && point.y + step != point.y) {
        for (float x = point.x - halfX; x <= point.x + halfX; x += step) {
            // Samples beyond the terrain are left out rather than read as heights, so near an edge
            // the average rests on fewer points.
            if (x < 0.0f || x >= width)
                continue;
            for (float y = point.y - halfY; y <= point.y + halfY; y += step) {
                if (y < 0.0f || y >= height)
                    continue;
                const float h = Height(x, y);
                lowest = std::min(lowest, h);
                highest = std::max(highest, h);
                sum += h;
                ++count;
            }
        }
    }
    // The count starts at 1 for the centre, so this cannot divide by zero.
    average = sum / static_cast<float>(count);
}

// Needs settings; Update calls it after its null check. Beyond a soft limit the distance is drawn
// back gradually, and a hard limit cuts it off.
void CCamera::DistanceLimits(float& hardMin, float& softMin, float& softMax, float& hardMax) const
{
    const CSettings& s = *m_settings;
    if ((GetState() & kBriefing) != 0) {
        hardMin = s.cameraBriefingMinLimitDistanceToCarrier;
        softMin = s.cameraBriefingMinDistanceToCarrier;
        softMax = s.cameraBriefingMaxDistanceToCarrier;
        hardMax = s.cameraBriefingMaxLimitDistanceToCarrier;
    } else {
        hardMin = s.cameraMinLimitDistanceToCarrier;
        softMin = s.cameraMinDistanceToCarrier;
        softMax = s.cameraMaxDistanceToCarrier;
        hardMax = s.cameraMaxLimitDistanceToCarrier;
    }
}

// Turns screen directions into a velocity over the ground. The axes are flattened and brought to
// unit length, so the speed does not depend on the pitch; an axis that stands upright has no
// ground part and contributes nothing. The result is fixed in world directions, so after a turn of
// the camera it takes another call to follow the new heading.
void CCamera::SetMoveSpeed(float right, float down)
{
    CVector r = GetRightAxis(), d;
    CQuaternion::GetAxisY(m_LocalOrientation, d);
    r.z = 0.0f;
    d.z = 0.0f;
    const float rl = r.Length(), dl = d.Length();
    r = rl > 0.0f ? CamScale(r, 1.0f / rl) : CVector{};
    d = dl > 0.0f ? CamScale(d, 1.0f / dl) : CVector{};
    wantedScrollVelocity = CamAdd(CamScale(r, right), CamScale(d, down));
    wantedScrollVelocity.z = 0.0f;
}

// A faster turn takes hold at once and only slowing down is eased: from rest, a speed of 2 applies
// immediately, while a following 0 lets Approach run it out.
void CCamera::SetTurnSpeed(float speed)
{
    wantedTurnSpeed = speed;
    if (std::fabs(turnSpeed) < std::fabs(speed))
        turnSpeed = speed;
}

void CCamera::SetTiltSpeed(float speed)
{
    wantedTiltSpeed = speed;
    if (std::fabs(tiltSpeed) < std::fabs(speed))
        tiltSpeed = speed;
}

// Unlike turning and tilting, zooming eases in as well as out.
void CCamera::SetZoomSpeed(float speed) { wantedZoomSpeed = speed; }

// Clears the wanted speeds alone, so the motion under way runs out through Approach in the next
// updates.
void CCamera::StopMotion()
{
    wantedScrollVelocity = {};
    wantedTurnSpeed = wantedTiltSpeed = wantedZoomSpeed = 0.0f;
}

// Each unit of power changes the distance by a factor of 1.05, so from 20 a power of 1 gives 21
// and -1 gives about 19.05. Positive power moves the eye away.
void CCamera::Zoom(float power)
{
    distance *= std::pow(1.05f, power);
    if (m_settings == nullptr)
        return;
    const bool briefing = (GetState() & kBriefing) != 0;
    const float low = briefing ? m_settings->cameraBriefingMinDistanceToCarrier : m_settings->cameraMinDistanceToCarrier;
    const float high = briefing ? m_settings->cameraBriefingMaxDistanceToCarrier : m_settings->cameraMaxDistanceToCarrier;
    // The upper bound is raised to the lower one if the settings have them crossed, because
    // std::clamp requires ordered bounds.
    distance = std::clamp(distance, low, std::max(low, high));
}

void CCamera::SetTargetId(int32_t key)
{
    targetKey = key;
    // Any scroll velocity left would make Update drop the new target at once.
    if (key != -1)
        scrollVelocity = wantedScrollVelocity = {};
}

// The height of the given point is replaced by the mean ground height around it plus the offset.
// It is set in one step here, where Update would ease toward it.
void CCamera::SetLookAt(const CVector& point)
{
    lookAt = point;
    const float half = m_settings != nullptr ? m_settings->cameraTerrainSensetiveArea : 10.0f;
    float average, lowest, highest;
    SampleTerrainArea(point, half / 2.0f, half, half, average, lowest, highest);
    lookAt.z = average + groundOffset;
}

// Update applies the circle while the camera scrolls; following a target is not held inside it.
void CCamera::SetBounds(const CVector& centre, float radius)
{
    boundsCentre = centre;
    boundsRadius = radius;
    SetStateBit(kBounded, true);
}

// Places the eye back from the look-at point along the line of sight, then lets KeepAboveGround
// lift it. The orientation has to be set first, because GetViewAxis reads it.
void CCamera::RebuildView()
{
    m_LocalOrientation = Tilted(pitch);
    m_LocalPosition = CamSub(lookAt, CamScale(GetViewAxis(), distance));
    const float before = m_LocalPosition.z;
    KeepAboveGround();
    // An exact comparison works, since KeepAboveGround leaves the height untouched unless it
    // raises it.
    if (m_LocalPosition.z != before) {
        // Raised: aim at the look-at point again, keeping the stored pitch.
        const float dx = lookAt.x - m_LocalPosition.x, dy = lookAt.y - m_LocalPosition.y;
        // With distance 20 and pitch 30 degrees the eye is 17.3 away and 10 up. Raised to 17.3 up,
        // it must look down by 45 degrees to keep the point centred. As the stored pitch remains
        // 30, the view sinks back once the obstacle is behind.
        const float raised = std::atan2(m_LocalPosition.z - lookAt.z, std::sqrt(dx * dx + dy * dy));
        m_LocalOrientation = Tilted(raised);
    }
    m_WorldPosition = m_LocalPosition;
    m_WorldOrientation = m_LocalOrientation;
}

// Raises the eye to a floor made of the highest ground sample near it, the objects around it and a
// minimum clearance.
void CCamera::KeepAboveGround()
{
    float average, lowest, top;
    SampleTerrainArea(m_LocalPosition, 1.0f, 2.0f, 2.0f, average, lowest, top);
    float objects = 0.0f;
    if (m_world != nullptr) {
        std::vector<CInstanceRef<CObject3D>> near;
        m_world->FindObjectsInRadius(m_LocalPosition, 16.0f, near);
        for (const CInstanceRef<CObject3D>& entry : near) {
            const CObject3D* object = entry.Get();
            const CVector half = CamScale(CamSub(object->boxHigh, object->boxLow), 0.5f);
            // Very large objects, or ones whose box centre is very high, do not push the camera
            // up.
            if (half.x > 100.0f || half.y > 100.0f || half.z > 100.0f || object->boundsCentre.z > 100.0f)
                continue;
            const float cx = object->m_LocalPosition.x + object->boundsCentre.x;
            const float cy = object->m_LocalPosition.y + object->boundsCentre.y;
            // Distance from the eye to a circle around the object's footprint, negative inside it.
            // The weight is 1 inside and falls to 0 over 10 units, so the floor rises gradually on
            // approach: a top at height 12 counts as 6 when 5 units away.
            const float d = std::hypot(cx - m_LocalPosition.x, cy - m_LocalPosition.y) - std::hypot(half.x, half.y);
            const float weight = d <= 0.0f ? 1.0f : (d <= 10.0f ? 1.0f - d * 0.1f : 0.0f);
            objects = std::max(objects, weight * (object->m_LocalPosition.z + object->boundsCentre.z + half.z));
        }
    }
    const float minHeight = m_settings != nullptr ? m_settings->cameraMinHeight : 4.0f;
    const float maxHeight = m_settings != nullptr ? m_settings->cameraMaxHeight : 100.0f;
    // What objects add above the ground is capped at the maximum height. With ground 3, objects
    // 12, minimum 4 and maximum 100 the floor is 3 + 9 + 4 = 16; objects at 200 would give 107.
    const float floor = objects > top ? top + std::min(objects - top, maxHeight) + minHeight : top + minHeight;
    m_LocalPosition.z = std::max(m_LocalPosition.z, floor);
    m_WorldPosition = m_LocalPosition;
}

// Takes out a tenth of the sideways tilt per call, so the horizon settles gradually while the
// camera rides on an object.
void CCamera::LevelRoll()
{
    const CVector z = GetViewAxis(), x = GetRightAxis();
    // The line of sight crossed with the vertical: the right axis a camera without roll would
    // have. It vanishes for a look straight up or down, where no level can be told.
    CVector level{z.y, -z.x, 0.0f};
    const float length = level.Length();
    if (length <= 0.0f)
        return;
    level = CamScale(level, 1.0f / length);
    const float a = std::acos(std::clamp(x.Dot(level), -1.0f, 1.0f));
    if (std::fabs(a) < kDegree)
        return;
    CVector axis = x.Cross(level);
    const float axisLength = axis.Length();
    // The length of this cross product is the sine of the roll, so the correction works from about
    // 5.7 degrees up. Near zero or half a turn the axis would be poorly defined.
    if (axisLength > 0.1f) {
        CQuaternion turn;
        CQuaternion::SetAngleAxis(turn, 0.1f * a, axis);
        m_LocalOrientation.Multiply(turn);
    }
    KeepAboveGround();
}

// The strength depends on the level distance from the camera's point of interest: full up to 8,
// then falling evenly to nothing at 20, so half at 14. Shakes add up; each one runs by its own
// clock.
void CCamera::AddShake(const CVector& point, float length, float amplitude, float decay)
{
    const CVector reference = (GetState() & (kLocked | kPlaying)) != 0 ? m_LocalPosition : lookAt;
    const float d = std::hypot(point.x - reference.x, point.y - reference.y);
    // Written as a negation so that a distance that is not a number is refused too.
    if (!(d < 20.0f))
        return;
    if (d > 8.0f)
        amplitude *= 1.0f - (d - 8.0f) / 12.0f;
    shakes.push_back({0.0f, length * 30.0f, amplitude, decay});
}

// Advances the camera by dt ticks. Look-at point, pitch, heading and distance are settled first,
// the pose is derived from them next, and the shake comes last on top of it.
void CCamera::Update(float dt)
{
    advancedTicks += dt;
    const uint32_t state = GetState();
    // The listener: the ground under the look-at point while the player steers, else the eye.
    if (m_world != nullptr) {
        if (CSoundManager* sound = m_world->GetSoundManager()) {
            CVector at = m_LocalPosition;
            if ((state & (kLocked | kPlaying)) == 0) {
                at = lookAt;
                if (m_world->GetTerrain() != nullptr && m_world->GetTerrain()->IsLoaded())
                    at.z = m_world->SampleHeight(lookAt.x, lookAt.y) + groundOffset;
            }
            const CVector facing = GetViewAxis();
            sound->SetListener({at.x, at.y, at.z}, {facing.x, facing.y, facing.z});
        }
    }
    // A fixed view or a flight sets the pose itself, and without settings there are no limits to
    // steer by.
    if ((state & (kLocked | kPlaying)) != 0 || m_settings == nullptr)
        return;
    const CSettings& s = *m_settings;

    // Looked up by key on each call, so an object that has gone gives null here instead of a stale
    // pointer.
    CMapObject* target = nullptr;
    if (targetKey != -1 && m_world != nullptr)
        if (CBaseManager* manager = m_world->GetMapObjectManager())
            target = dynamic_cast<CMapObject*>(manager->FindInstant(targetKey));
    // One unit inside the far edges; the floor of 0 keeps the bounds valid for std::clamp when
    // there is no terrain.
    const float right = std::max(TerrainWidth() - 1.0f, 0.0f), top = std::max(TerrainHeight() - 1.0f, 0.0f);

    if ((state & kAttached) != 0 && target != nullptr) {
        // The eye on top of the object's box, looking level along its facing.
        const CVector half = CamScale(CamSub(target->boxHigh, target->boxLow), 0.5f);
        m_LocalPosition = target->m_LocalPosition;
        m_LocalPosition.z = target->m_LocalPosition.z + target->boundsCentre.z + half.z;
        CVector facing;
        CQuaternion::GetAxisY(target->m_LocalOrientation, facing);
        // An object faces against its second axis, hence the signs; dropping z keeps the look
        // level.
        facing = {-facing.x, -facing.y, 0.0f};
        if (facing.Length() > 0.0f) {
            facing = CamScale(facing, 1.0f / facing.Length());
            AlignViewAxis(m_LocalOrientation, facing);
        }
        LevelRoll();
        m_WorldPosition = m_LocalPosition;
        m_WorldOrientation = m_LocalOrientation;
        // Riding on an object ends the update here: scrolling, zooming and shakes do not apply.
        return;
    }
    if ((state & kAttached) == 0 && target != nullptr) {
        // Closes a fifth of the gap on each call, whatever dt is: a gap of 10 becomes 8, then 6.4.
        lookAt.x = std::clamp(lookAt.x + (target->m_LocalPosition.x - lookAt.x) * 0.2f, 0.0f, right);
        lookAt.y = std::clamp(lookAt.y + (target->m_LocalPosition.y - lookAt.y) * 0.2f, 0.0f, top);
    }

    Approach(scrollVelocity, wantedScrollVelocity, scrollResponse, dt);
    if (scrollVelocity.Dot(scrollVelocity) != 0.0f) {
        const bool briefing = (state & kBriefing) != 0;
        const float low = briefing ? s.cameraBriefingMinDistanceToCarrier : s.cameraMinDistanceToCarrier;
        const float high = briefing ? s.cameraBriefingMaxDistanceToCarrier : s.cameraMaxDistanceToCarrier;
        // Scrolling goes faster from farther away. With limits 10 and 46 the span is 40.5, so the
        // factor runs from 0.2 at distance 10 to 36 / 40.5 + 0.2 = 1.09 at 46.
        const float span = (high - low) * 1.125f;
        const float scale = (span != 0.0f ? (distance - low) / span : 0.0f) + 0.2f;
        lookAt.x = std::clamp(lookAt.x + scrollVelocity.x * dt * scale, 0.0f, right);
        lookAt.y = std::clamp(lookAt.y + scrollVelocity.y * dt * scale, 0.0f, top);
        // Scrolling takes the camera off its target and off the object it rides on. The pointer
        // found above still serves for the height in this update.
        targetKey = -1;
        SetStateBit(kAttached, false);
        if ((GetState() & kBounded) != 0) {
            const float dx = lookAt.x - boundsCentre.x, dy = lookAt.y - boundsCentre.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > boundsRadius && d > 0.0f) {
                // Drawn back onto the circle along the line to its centre: with radius 10, an
                // offset of (12, 16) has length 20 and becomes (6, 8).
                lookAt.x = boundsCentre.x + boundsRadius * dx / d;
                lookAt.y = boundsCentre.y + boundsRadius * dy / d;
            }
        }
    }

    const float half = s.cameraTerrainSensetiveArea;
    float average, lowest, highest;
    SampleTerrainArea(lookAt, half / 2.0f, half, half, average, lowest, highest);
    // A followed object gives its own height; otherwise the mean ground counts, which smooths out
    // small bumps. A tenth of the difference is taken up per call.
    const float aim = target != nullptr ? target->m_LocalPosition.z : average;
    lookAt.z += (aim + groundOffset - lookAt.z) * 0.1f;

    Approach(tiltSpeed, wantedTiltSpeed, tiltResponse, dt);
    if (tiltSpeed != 0.0f) {
        const bool briefing = (GetState() & kBriefing) != 0;
        const float low = briefing ? s.cameraBriefingMinPitch : s.cameraDefaultMinPitch;
        const float high = briefing ? s.cameraBriefingMaxPitch : s.cameraDefaultMaxPitch;
        // The settings hold these limits in degrees. They are applied while a tilt is under way,
        // so a restored pitch outside them stays until the player tilts.
        pitch = std::clamp(pitch + dt * tiltSpeed, low * kDegree, std::max(low, high) * kDegree);
    }
    Approach(turnSpeed, wantedTurnSpeed, turnResponse, dt);
    if (turnSpeed != 0.0f) {
        CQuaternion turned = yaw;
        // Both factors turn about the vertical, which keeps the right axis that Tilted uses level.
        turned.Multiply(AboutVertical(dt * turnSpeed));
        yaw = turned;
    }
    Approach(zoomSpeed, wantedZoomSpeed, zoomResponse, dt);
    if (zoomSpeed != 0.0f)
        distance += dt * zoomSpeed;

    float hardMin, softMin, softMax, hardMax;
    DistanceLimits(hardMin, softMin, softMax, hardMax);
    // Between a hard and a soft limit the pull grows with the excess: with limits 5 and 10,
    // distance 8 and dt 1 it adds 2 * 1.1 / 5 = 0.44. The order of the tests keeps the divisors
    // above zero, since a distance can lie between two limits only if they differ.
    if (distance < hardMin)
        distance = hardMin;
    else if (distance < softMin)
        distance += (softMin - distance) * dt * 1.1f / (softMin - hardMin);
    else if (distance > hardMax)
        distance = hardMax;
    else if (distance > softMax)
        distance -= (distance - softMax) * dt * 1.1f / (hardMax - softMax);

    // Computes the position afresh from the settled values, so the last update's shake does not
    // accumulate.
    RebuildView();

    float offset = 0.0f;
    for (size_t i = 0; i < shakes.size();) {
        SShake& shake = shakes[i];
        const float t = shake.elapsed;
        // A damped cosine: the factors come to 2 * pi / 15, one swing in 15 ticks, starting at
        // full amplitude.
        offset += shake.amplitude * std::exp(-shake.decay * t) * std::cos(t * kCameraPi / 2.0f * 4.0f / 15.0f);
        shake.elapsed += dt;
        // Erasing moves the next shake into this index, so the index advances only when the shake
        // stays.
        if (shake.elapsed >= shake.duration)
            shakes.erase(shakes.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    m_LocalPosition.z += offset;
    m_WorldPosition = m_LocalPosition;
}

// Load reads these fields back in the same order, so a change here must be made there and in
// kSaveBytes as well. Slots 0 to 3 are left out because they live in the settings. The pose is not
// written either: Update derives it again.
void CCamera::Save(CDataStream& stream)
{
    WriteVector3(stream, lookAt);
    stream.WriteFloat(groundOffset);
    WriteQuaternion(stream, yaw);
    stream.WriteFloat(pitch);
    stream.WriteFloat(distance);
    WriteVector3(stream, scrollVelocity);
    WriteVector3(stream, wantedScrollVelocity);
    stream.WriteFloat(scrollResponse);
    for (float value : {turnSpeed, wantedTurnSpeed, turnResponse, tiltSpeed, wantedTiltSpeed, tiltResponse, zoomSpeed,
                        wantedZoomSpeed, zoomResponse})
        stream.WriteFloat(value);
    stream.WriteUInt32(GetState());
    stream.WriteInt32(targetKey);
    for (int slot = 4; slot < 8; ++slot) {
        stream.WriteFloat(m_views[slot].distance);
        WriteQuaternion(stream, m_views[slot].orientation);
        stream.WriteFloat(m_views[slot].pitch);
    }
}

void CCamera::ReadView(CDataStream& stream, SView& view)
{
    view.distance = stream.ReadFloat();
    view.orientation = ReadQuaternion(stream);
    view.pitch = stream.ReadFloat();
}

void CCamera::Load(CDataStream& stream)
{
    // Read whole before anything is taken: a short block leaves the camera as it was.
    const bool allViews = stream.GetVersion() < kAllViewsBeforeVersion;
    // An older block holds all eight views and is therefore longer. Too short a block marks the
    // stream as failed for the caller.
    if (stream.GetRemaining() < (allViews ? kOldSaveBytes : kSaveBytes)) {
        stream.SetOk(false);
        return;
    }
    CVector readLookAt = ReadVector3(stream);
    const float readOffset = stream.ReadFloat();
    const CQuaternion readYaw = ReadQuaternion(stream);
    const float readPitch = stream.ReadFloat();
    const float readDistance = stream.ReadFloat();
    const CVector velocity = ReadVector3(stream), wanted = ReadVector3(stream);
    const float response = stream.ReadFloat();
    // Three groups of current speed, wanted speed and response, for turning, tilting and zooming,
    // in the order Save wrote them.
    float speeds[9];
    for (float& value : speeds)
        value = stream.ReadFloat();
    const uint32_t storedState = stream.ReadUInt32();
    const int32_t storedTarget = stream.ReadInt32();
    SView views[8];
    for (int slot = allViews ? 0 : 4; slot < 8; ++slot)
        ReadView(stream, views[slot]);
    // From here on nothing can fail, so the camera takes over the whole block or none of it.
    if (!stream.IsOk())
        return;
    lookAt = readLookAt;
    groundOffset = readOffset;
    yaw = readYaw;
    pitch = readPitch;
    distance = readDistance;
    scrollVelocity = velocity;
    wantedScrollVelocity = wanted;
    scrollResponse = response;
    turnSpeed = speeds[0], wantedTurnSpeed = speeds[1], turnResponse = speeds[2];
    tiltSpeed = speeds[3], wantedTiltSpeed = speeds[4], tiltResponse = speeds[5];
    zoomSpeed = speeds[6], wantedZoomSpeed = speeds[7], zoomResponse = speeds[8];
    for (int slot = allViews ? 0 : 4; slot < 8; ++slot)
        m_views[slot] = views[slot];
    // Only the attached bit is taken from a save, and only when the save had it.
    if ((storedState & kAttached) != 0)
        SetStateBit(kAttached, storedTarget != -1);
    targetKey = storedTarget;
    // As in SetTargetId, a saved scroll would release the target at the first update.
    if (targetKey != -1)
        scrollVelocity = wantedScrollVelocity = {};
}

// Reads a flight into m_path and returns 1 on success. A refused name or an unreadable file leaves
// the former path in place, while a file shorter than one record loads as an empty path.
int CCamera::LoadPath(const std::string& name, int limit)
{
    // Path names come from zone scripts: a plain file name of the folder, never a way out of it.
    if (!IsPlainPathName(name)) {
        EventOut() << "The camera path \"" << name << "\" is refused: only a file name of \"camera\\\" is allowed.\n";
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(g_appPaths.workPath + "camera\\" + name, bytes, kMaxPathFileBytes))
        return 0;
    // An incomplete record at the end is dropped by the division.
    const size_t n = bytes.size() / kPathRecordBytes;
    m_path.assign(n, {});
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = bytes.data() + i * kPathRecordBytes;
        SPathRecord& record = m_path[i];
        // The layout RecordPathPoint writes: time at 0, position from 8, orientation from 20. The
        // four bytes after the time are not read.
        record.time = ReadFloatAt(r);
        record.position = {ReadFloatAt(r + 8), ReadFloatAt(r + 12), ReadFloatAt(r + 16)};
        record.orientation = {ReadFloatAt(r + 20), ReadFloatAt(r + 24), ReadFloatAt(r + 28), ReadFloatAt(r + 32)};
    }
    // A recording that began long before its flight: the first records take the pose after the jump.
    if (limit != 0 && static_cast<size_t>(limit) < n && limit > 1) {
        // Looks for the first gap of more than 500 among the first limit records. With times 0, 1
        // and 900 the jump is at index 2, so records 0 and 1 take the pose of record 2. Their
        // times stay, so the camera waits at that pose instead of gliding through the gap.
        for (int i = 1; i < limit; ++i) {
            if (m_path[static_cast<size_t>(i)].time - m_path[static_cast<size_t>(i - 1)].time > 500.0f) {
                for (int j = 0; j < i; ++j) {
                    m_path[static_cast<size_t>(j)].position = m_path[static_cast<size_t>(i)].position;
                    m_path[static_cast<size_t>(j)].orientation = m_path[static_cast<size_t>(i)].orientation;
                }
                break;
            }
        }
    }
    return 1;
}

// The index must lie inside the path; the callers check that it is not empty.
void CCamera::PlaceAtRecord(size_t index)
{
    m_LocalPosition = m_path[index].position;
    m_LocalOrientation = m_path[index].orientation;
    m_WorldPosition = m_LocalPosition;
    m_WorldOrientation = m_LocalOrientation;
}

int CCamera::GoToPathStart()
{
    if (m_path.empty())
        return 0;
    PlaceAtRecord(0);
    return 1;
}

bool CCamera::StartPath(const std::string& name, int limit, float clientTime)
{
    if (LoadPath(name, limit) == 0)
        return false;
    SetStateBit(kPlaying, true);
    pathIndex = 0;
    // Shifts recorded times onto the client's clock: with a first record at 100 and a start at
    // 5000 the offset is 4900, and a record of time 130 is due at 5030.
    pathTimeOffset = m_path.empty() ? 0.0f : clientTime - m_path[0].time;
    return true;
}

// Sets the pose for the given time and returns 1 while the flight goes on, 0 when none is playing
// or the last record is reached.
int CCamera::PlayPath(float clientTime)
{
    if ((GetState() & kPlaying) == 0 || m_path.empty())
        return 0;
    const int32_t n = static_cast<int32_t>(m_path.size());
    pathIndex = std::max(pathIndex, 0);
    // At the last record there is no following one to blend with; a path of a single record ends
    // up here at once.
    if (pathIndex >= n - 1) {
        PlaceAtRecord(static_cast<size_t>(n - 1));
        return 0;
    }
    // Passes over as many records as the time demands, so a slow frame catches up. The test inside
    // keeps pathIndex + 1 within the path.
    while (clientTime > m_path[static_cast<size_t>(pathIndex + 1)].time + pathTimeOffset) {
        ++pathIndex;
        if (pathIndex >= n - 1) {
            PlaceAtRecord(static_cast<size_t>(n - 1));
            SetStateBit(kPlaying, false);
            return 0;
        }
    }
    const SPathRecord& a = m_path[static_cast<size_t>(pathIndex)];
    const SPathRecord& b = m_path[static_cast<size_t>(pathIndex + 1)];
    const float t0 = a.time + pathTimeOffset, t1 = b.time + pathTimeOffset;
    // Two records of equal time would divide by zero. Between times 5000 and 5030, a clock of 5010
    // gives a third of the way.
    const float f = t1 == t0 ? 0.0f : (clientTime - t0) / (t1 - t0);
    m_LocalPosition = CamAdd(a.position, CamScale(CamSub(b.position, a.position), f));
    CQuaternion::Slerp(m_LocalOrientation, a.orientation, b.orientation, f);
    m_WorldPosition = m_LocalPosition;
    m_WorldOrientation = m_LocalOrientation;
    return 1;
}

// Appends the present pose as one record, opening and closing the file each time. Returns 1 if the
// record went out whole, and 0 if recording is off or the file cannot be opened.
int CCamera::RecordPathPoint(float clientTime)
{
    if ((GetState() & kRecording) == 0 || m_recordFile.empty())
        return 0;
    // The file must exist: recording appends, it never makes a file.
    FILE* file = platform::OpenFile(m_recordFile, "r+b");
    if (file == nullptr)
        return 0;
    // Zeroed so that the bytes not filled below, such as the four after the time, are defined in
    // the file.
    uint8_t record[kPathRecordBytes] = {};
    WriteFloatAt(record, clientTime);
    WriteFloatAt(record + 8, m_LocalPosition.x);
    WriteFloatAt(record + 12, m_LocalPosition.y);
    WriteFloatAt(record + 16, m_LocalPosition.z);
    WriteFloatAt(record + 20, m_LocalOrientation.w);
    WriteFloatAt(record + 24, m_LocalOrientation.x);
    WriteFloatAt(record + 28, m_LocalOrientation.y);
    WriteFloatAt(record + 32, m_LocalOrientation.z);
    // This mode opens at the start of the file, so the seek must succeed before the write;
    // otherwise the first record would be overwritten.
    const bool written = std::fseek(file, 0, SEEK_END) == 0 && std::fwrite(record, 1, sizeof record, file) == sizeof record;
    std::fclose(file);
    return written ? 1 : 0;
}
