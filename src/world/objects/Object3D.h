// The placed object with a model: a model name, the figure parts of the model (made by the
// figure manager), three morph parameters that shape it, the link resource built for them, an
// animation system, a 3D half, the bounds of the model, a list of attached objects, and the
// model's animation database. Every world object stands on it.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/objects/AlignedPtrArray.h"
#include "core/objects/PlacedObject.h"
#include "world/objects/AnimationDatabase.h"
#include "world/objects/RefCountedRef.h"
#include "world/objects/WorldServices.h"

class CD3DVisualizator;
class CObject3D;
class CObject3DSpecific;
class CFigureManager;
class CFigureMesh;
class CModelSet;

// What the object's animation system asks of the object (kept apart from the object because the
// object answers its model name as a string).
class CObject3DAnimationOwner : public CAnimationOwner {
public:
    explicit CObject3DAnimationOwner(CObject3D& object) : m_Object(object) {}
    const char* GetModelName() const override;
    float GetThirdMorphParameter() const override;
    CVector GetRootOffset() const override;
    float GetAnimationSpeedScale(float t) const override;

private:
    CObject3D& m_Object;
};

// The figures of the model are owned by the figure manager; the object is their owner. On the client
// its figures may draw through the model's shared mesh, which the mesh cache made for the object's
// model, parts and morph parameters.
class CObject3D : public CPlacedObject, public IFigureOwner {
public:
    // State-word bits owned here.
    static constexpr uint32_t kFiguresPrepared = 0x80;
    static constexpr uint32_t kNonUnitFiguresPrepared = 0x200;
    static constexpr uint32_t kPassedToFigureManager = 0x1000;
    // Bounds flags.
    static constexpr int32_t kRadiusComputed = 0x1;
    static constexpr int32_t kBoxComputed = 0x2;

    CObject3D() : m_AnimationOwner(*this) {}
    ~CObject3D() override;

    // The shared model mesh, or null: the figures' lit drawing colours, lights and draws their parts
    // by name through it.
    IFigureMeshDraw* GetSharedFigureMesh() override;
    CFigureMesh* GetSharedMesh() const { return m_SharedMesh; }
    // Holds the mesh (one count; the one held before is given back); null lets go.
    void SetSharedMesh(CFigureMesh* mesh);

    int Init() override;
    void Done() override;
    // Detaches every attached object.
    void DropReferences() override;

    // True; units test an entry's requirement against their equipment.
    virtual bool AcceptsAnimation(const uint8_t* entry);
    // A half of type number 70 becomes the 3D half; others are ignored.
    virtual void AttachHalf(CBaseObject* half);
    // Takes the other object's primary parts (one count each) and its placement.
    virtual void CopyFrom(const CObject3D& other);
    virtual bool HasBit16() { return false; }
    virtual int Draw(CD3DVisualizator* renderer);
    virtual int DrawWithRect(CD3DVisualizator* renderer);
    virtual int DrawShadow(CD3DVisualizator* renderer);
    // Makes the pending parts ready and moves them to the primary list (once, until bit 7 clears).
    virtual int PrepareFigures();

    // Model set-up: link resource, part names, figures and bounds; the flag asks for morphing parts.
    int SetModel(const char* model, const std::vector<std::string>* partNames, bool flag);
    int LoadFigures(const char* model, const std::vector<std::string>& partNames, bool flag);
    CFigure* LoadFigure(const char* partName, CModelSet* set, bool flag);
    // Whether the model's figures hold a part of the name (an armour variant, a weapon part).
    bool ModelHasPart(const char* name) const;
    // Adds a part of the model that the object's part list did not name (armour and weapon parts
    // put on later): made from the model's figures, placed by its link entry when the link has one.
    // The part already held when present; null when the model has no such part.
    CFigure* AddModelPart(const char* name);
    int AddPart(CFigure* part);
    // A part that waits, counted, for PrepareFigures.
    void AddPendingPart(CFigure* part);
    int RemovePart(CFigure* part);
    CFigure* RemovePartByName(const char* name);
    CFigure* GetPartById(int32_t id) const;
    CFigure* FindPart(const char* name) const;
    CFigure* FindPartByPrefix(const char* prefix) const;
    void CollectPartsByPrefix(const char* prefix, std::vector<CFigure*>& parts) const;
    int FindPartIndex(const char* name) const;
    int SetPartFlags(uint32_t bits);
    int ClearPartFlags(uint32_t bits);
    void SetPartsValueA(float v);
    void SetPartsValueB(float v);

    void SetMorphParameters(float x, float y, float z);
    void ComputeBounds(const char* model);
    // Takes node records (and their part names) that were computed elsewhere, as ComputeBounds would
    // have filled them, and takes the bounds of their boxes; tools and tests that build obstacles by
    // hand use it.
    void SetNodeRecords(std::vector<std::string> names, std::vector<CNodeRecord> records);
    void UpdatePartBounds();
    void ComputeWorldBounds();

    void SetAnimationSystem(CAnimationSystem2* system);
    // The animation system builds the model's skeleton (when the model has link data) and takes the
    // morph parameters; nothing without a system.
    void SetAnimationModel(const char* model);
    void SetAnimation(const char* name);
    int SetStartAnimation(const char* name, const char* secondName);
    void ResetAnimation();
    int AddPartToAnimation(CFigure* part);
    CVector GetPartPosition(const CFigure& part) const;

    void AttachObject(CObject3D* object);
    void DetachObject(CObject3D* object);

    // The model's ".adb", fetched through the object's manager on first use; null when none.
    const CAnimationDatabase* GetAnimationDatabase();
    const uint8_t* GetAnimationEntry(int index);
    const uint8_t* FindAnimationEntry(uint32_t subId);
    const uint8_t* PickAnimation(uint32_t selector);
    const uint8_t* PickAnimationByKind(uint32_t selector);
    float GetAnimationSpeedScale(float t);

    CObject3DSpecific* GetHalf3D() const { return m_Half3D; }
    CAnimationSystem2* GetAnimationSystem() const { return m_Animation; }
    CLinkResource* GetLinkResource() const { return m_Link.Get(); }
    const std::string& GetModelName() const { return m_ModelName; }
    const float* GetMorphParameters() const { return m_Morph; }
    const CAlignedPtrArray<CFigure*>& GetParts() const { return m_Parts; }
    const CAlignedPtrArray<CFigure*>& GetPendingParts() const { return m_PendingParts; }
    const std::vector<std::string>& GetPartNames() const { return m_PartNames; }
    const std::vector<CObject3D*>& GetAttachments() const { return m_Attachments; }
    CObject3D* GetParent() const { return m_Parent; }
    const std::vector<CNodeRecord>& GetNodeRecords() const { return m_Nodes; }

    CVector modelOffset;
    int32_t screenRect[4] = {};
    int32_t boundsFlags = 0;
    CVector boundsCentre;
    float radius = 0.0f;
    CVector boxLow;
    CVector boxHigh;
    float boundsValues[3] = {};

protected:
    // Store the morph parameters and the model name without rebuilding anything (loading).
    void StoreMorph(float x, float y, float z);
    void StoreModelName(const std::string& name) { m_ModelName = name; }

private:
    bool InPrimary(const CFigure* part) const;
    // The end of loading a part: its role flags, the primary list, its attachment offset.
    CFigure* AttachLoadedPart(CFigure* part);
    // Loads a pending part's mesh in a world that draws.
    void PreparePart(CFigureManager& figures, CFigure& part);
    // One count, owner, animation system and 3D half; answers the half's answer.
    int AppendPrimary(CFigure* part);
    void SetRoleFlags(uint32_t& flags, const char* name) const;
    void ClearBounds();
    // Centre, corners relative to it, radius; an empty box leaves zero bounds.
    void FinishBounds(CVector low, CVector high);
    const uint8_t* Pick(const std::vector<const uint8_t*>& candidates) const;
    // The entries of the animation database whose selector matches and that this object accepts.
    std::vector<const uint8_t*> AnimationCandidates(const std::function<bool(uint32_t)>& matches);

    CObject3DSpecific* m_Half3D = nullptr;
    CAnimationSystem2* m_Animation = nullptr;
    CFigureMesh* m_SharedMesh = nullptr; // counted
    CObject3DAnimationOwner m_AnimationOwner;
    int32_t m_Reserved = 0;
    bool m_DatabaseFetched = false;
    std::optional<CAnimationDatabase> m_Database;
    std::string m_ModelName;
    std::vector<CObject3D*> m_Attachments;
    CObject3D* m_Parent = nullptr;
    float m_Morph[3] = {};
    CAlignedPtrArray<CFigure*> m_Parts;
    CAlignedPtrArray<CFigure*> m_PendingParts;
    CRefCountedRef<CLinkResource> m_Link;
    std::vector<std::string> m_PartNames;
    std::vector<CNodeRecord> m_Nodes;
};
