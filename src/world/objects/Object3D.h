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
class CObject3DSpecific;

class CObject3D : public CPlacedObject {
public:
    // State-word bits owned here.
    static constexpr uint32_t kFiguresPrepared = 0x80;
    static constexpr uint32_t kNonUnitFiguresPrepared = 0x200;
    static constexpr uint32_t kPassedToFigureManager = 0x1000;
    // Bounds flags.
    static constexpr int32_t kRadiusComputed = 0x1;
    static constexpr int32_t kBoxComputed = 0x2;

    CObject3D() = default;
    ~CObject3D() override;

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
    CFigurePart* LoadFigure(const char* partName, CModelSet* set, bool flag);
    int AddPart(CFigurePart* part);
    // A part that waits, counted, for PrepareFigures.
    void AddPendingPart(CFigurePart* part);
    int RemovePart(CFigurePart* part);
    CFigurePart* RemovePartByName(const char* name);
    CFigurePart* GetPartById(int32_t id) const;
    CFigurePart* FindPart(const char* name) const;
    CFigurePart* FindPartByPrefix(const char* prefix) const;
    void CollectPartsByPrefix(const char* prefix, std::vector<CFigurePart*>& parts) const;
    int FindPartIndex(const char* name) const;
    int SetPartFlags(uint32_t bits);
    int ClearPartFlags(uint32_t bits);
    void SetPartsValueA(float v);
    void SetPartsValueB(float v);

    void SetMorphParameters(float x, float y, float z);
    void ComputeBounds(const char* model);
    void UpdatePartBounds();
    void ComputeWorldBounds();

    void SetAnimationSystem(CObjectAnimation* system);
    void SetAnimation(const char* name);
    int SetStartAnimation(const char* name, const char* secondName);
    void ResetAnimation();
    int AddPartToAnimation(CFigurePart* part);
    CVector GetPartPosition(const CFigurePart& part) const;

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
    CObjectAnimation* GetAnimationSystem() const { return m_Animation; }
    CLinkResource* GetLinkResource() const { return m_Link.Get(); }
    const std::string& GetModelName() const { return m_ModelName; }
    const float* GetMorphParameters() const { return m_Morph; }
    const CAlignedPtrArray<CFigurePart*>& GetParts() const { return m_Parts; }
    const CAlignedPtrArray<CFigurePart*>& GetPendingParts() const { return m_PendingParts; }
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
    bool InPrimary(const CFigurePart* part) const;
    // One count, owner, animation system and 3D half; answers the half's answer.
    int AppendPrimary(CFigurePart* part);
    void SetRoleFlags(uint32_t& flags, const char* name) const;
    void ClearBounds();
    // Centre, corners relative to it, radius; an empty box leaves zero bounds.
    void FinishBounds(CVector low, CVector high);
    const uint8_t* Pick(const std::vector<const uint8_t*>& candidates) const;
    // The entries of the animation database whose selector matches and that this object accepts.
    std::vector<const uint8_t*> AnimationCandidates(const std::function<bool(uint32_t)>& matches);

    CObject3DSpecific* m_Half3D = nullptr;
    CObjectAnimation* m_Animation = nullptr;
    int32_t m_Reserved = 0;
    bool m_DatabaseFetched = false;
    std::optional<CAnimationDatabase> m_Database;
    std::string m_ModelName;
    std::vector<CObject3D*> m_Attachments;
    CObject3D* m_Parent = nullptr;
    float m_Morph[3] = {};
    CAlignedPtrArray<CFigurePart*> m_Parts;
    CAlignedPtrArray<CFigurePart*> m_PendingParts;
    CRefCountedRef<CLinkResource> m_Link;
    std::vector<std::string> m_PartNames;
    std::vector<CNodeRecord> m_Nodes;
};
