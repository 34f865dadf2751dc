// The one point of view through which the client world is shown and heard. The view is a look-at
// point, a distance, a heading (the yaw) and a pitch below the horizontal; motion moves those and the
// eye is rebuilt from them, kept above the ground and the objects near it. The camera also keeps
// eight stored views, the running shakes, and a recorded flight (a path file) that it can play.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/objects/ClassIds.h"
#include "core/objects/PlacedObject.h"

class CSettings;
class CWorldClient;

class CCamera : public CPlacedObject {
public:
    // Mode bits of the state word.
    static constexpr uint32_t kAttached = 0x08;
    static constexpr uint32_t kRecording = 0x10;
    static constexpr uint32_t kPlaying = 0x20;
    static constexpr uint32_t kLocked = 0x40;
    static constexpr uint32_t kBounded = 0x100;
    static constexpr uint32_t kBriefing = 0x200;
    // The save block of this version, and that of streams before version 111 (all eight views).
    static constexpr int kSaveBytes = 208;
    static constexpr int kOldSaveBytes = 304;
    static constexpr int32_t kAllViewsBeforeVersion = 111;
    // One path record in a file.
    static constexpr int kPathRecordBytes = 36;

    struct SView {
        float distance = 30.0f;
        CQuaternion orientation;
        float pitch = 0.7853982f;
    };
    struct SShake {
        float elapsed = 0, duration = 0, amplitude = 0, decay = 0;
    };
    struct SPathRecord {
        float time = 0;
        CVector position;
        CQuaternion orientation;
    };

    CCamera();
    ~CCamera() override;

    int Init() override;
    void Done() override;
    int Segment() override { return 1; }
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CCamera"; }
    ClassId GetClassId() const override { return ClassId::CCamera; }

    // The world whose terrain, objects and sound the camera follows; null: none (no ground, no
    // listener).
    void SetWorld(CWorldClient* world) { m_world = world; }
    CWorldClient* GetWorld() const { return m_world; }

    // Start-up: views 0 to 3 from the shortcuts, the default distance and point, locked.
    int InitFromSettings(const CSettings& settings, float nearClip, float farClip, float viewAngle);
    void LoadShortcuts(const CSettings& settings);
    void StoreShortcuts(CSettings& settings) const;

    // Stored views; false for a slot above 7.
    bool StoreView(uint32_t slot);
    bool RestoreView(uint32_t slot);
    void SetView(const SView& view);
    const SView& GetStoredView(int slot) const { return m_views[slot & 7]; }

    void SetYaw(float angle);
    void SetLocked(bool on) { SetStateBit(kLocked, on); }
    void SetFixedView(const CVector& eye, const CVector& lookAtPoint);
    // False, changing nothing, for a zero direction.
    bool SetDirection(float dx, float dy, float dz);
    void GetClipParams(float& nearOut, float& farOut, float& angleOut) const;
    CVector GetFocusPoint() const;
    void GetGroundPoint(CVector& out) const;

    // Motion, per tick of 55 ms.
    void Update(float dt);
    void SetMoveSpeed(float right, float down);
    void SetTurnSpeed(float speed);
    void SetTiltSpeed(float speed);
    void SetZoomSpeed(float speed);
    void StopMotion();
    void Zoom(float power);
    void SetTarget(CBaseObject* object) { SetTargetId(object != nullptr ? object->GetKey() : -1); }
    void SetTargetId(int32_t key);
    void SetLookAt(const CVector& point);
    void SetBounds(const CVector& centre, float radius);
    void RebuildView();
    void KeepAboveGround();
    void LevelRoll();
    void AddShake(const CVector& point, float length, float amplitude, float decay);
    // The average, lowest and highest surface height over a square around the point.
    void SampleTerrainArea(const CVector& point, float step, float halfX, float halfY, float& average,
                           float& lowest, float& highest) const;

    // Path files under the work path's "camera\" folder.
    int LoadPath(const std::string& name, int limit);
    int GoToPathStart();
    // Loads the path and plays it from the client time given; false when the file does not open.
    bool StartPath(const std::string& name, int limit, float clientTime);
    int PlayPath(float clientTime);
    int RecordPathPoint(float clientTime);
    void SetRecordFile(const std::string& path) { m_recordFile = path; }
    bool IsPlaying() const { return (GetState() & kPlaying) != 0; }
    bool IsRecording() const { return (GetState() & kRecording) != 0; }
    bool IsLocked() const { return (GetState() & kLocked) != 0; }
    const std::vector<SPathRecord>& GetPath() const { return m_path; }

    // The view axis (where the eye looks) and the first axis (to the right of the view).
    CVector GetViewAxis() const;
    CVector GetRightAxis() const;
    const CVector& GetEye() const { return m_LocalPosition; }

    CVector scrollVelocity, wantedScrollVelocity;
    float scrollResponse = 2.0f / 15.0f;
    float turnSpeed = 0, wantedTurnSpeed = 0, turnResponse = 1.0f / 3.0f;
    float tiltSpeed = 0, wantedTiltSpeed = 0, tiltResponse = 1.0f / 3.0f;
    float zoomSpeed = 0, wantedZoomSpeed = 0, zoomResponse = 1.0f / 3.0f;
    CVector lookAt{10.0f, 10.0f, 2.0f};
    float groundOffset = 2.0f;
    float distance = 0.0f;
    CQuaternion yaw;
    float pitch = 0.0f;
    std::vector<SShake> shakes;
    CVector boundsCentre;
    float boundsRadius = 0.0f;
    int32_t targetKey = -1;
    float nearClip = 1.0f, farClip = 2000.0f, viewAngle = 0.8975979f;
    float pathTimeOffset = 0.0f;
    int32_t pathIndex = 0;
    // The ticks the camera has been advanced by, for the loop's diagnostics.
    double advancedTicks = 0;

private:
    void SetStateBit(uint32_t bit, bool on) { SetState(on ? (GetState() | bit) : (GetState() & ~bit)); }
    // The orientation of the yaw tilted down by the angle.
    CQuaternion Tilted(float angle) const;
    // The limits that apply now (the briefing ones while that bit is set).
    void DistanceLimits(float& hardMin, float& softMin, float& softMax, float& hardMax) const;
    float Height(float x, float y) const;
    float TerrainWidth() const;
    float TerrainHeight() const;
    void PlaceAtRecord(size_t index);
    void ReadView(CDataStream& stream, SView& view);

    const CSettings* m_settings = nullptr;
    CWorldClient* m_world = nullptr;
    SView m_views[8];
    std::string m_recordFile;
    std::vector<SPathRecord> m_path;
};

extern CCamera g_camera;
