/*
 * Holds a model-based world object: the figures of its model, a link resource that places them, an
 * optional animation system, bounds and attached objects. SetModel settles the part names, builds
 * the link for the current morph parameters, has LoadFigures make and attach the parts, then
 * measures them. Figures given to AddPendingPart wait apart until PrepareFigures takes them up.
 * Parts, half, shared mesh, animation system and attachments are held by reference count, which
 * Done gives back before Init may run again. Bounds come from attached figures or from node boxes,
 * and both ways end in FinishBounds.
 */
#include "world/objects/Object3D.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <strings.h>
#include <utility>

#include "core/objects/BaseManager.h"
#include "core/math/CrtRand.h"
#include "core/base/ReportError.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/Object3DSpecific.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTypes.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "models/mesh/FigureMesh.h"

namespace {

// The type number a half must answer before AttachHalf takes it; the map-object half is 71 and is
// passed over here.
constexpr int32_t kHalfKind3D = 70;
// The key of the skeleton that an object without one borrows to measure its bounds.
constexpr int32_t kBorrowedSkeletonKey = 0x7FFFFF00;
// Parts whose offset lies further away than this take no part in the bounds.
constexpr float kFarOffsetSquared = 1e9f;
// FindAnimationEntry reads two fields of an entry's selector: four bits from bit 18 and eight bits
// from bit 22.
constexpr uint32_t kKindFieldShift = 18;
constexpr uint32_t kKindFieldMask = 0xF;
constexpr uint32_t kSubIdShift = 22;
constexpr uint32_t kSubIdMask = 0xFF;
// Keeps bits 15 to 31 of a selector, so PickAnimationByKind pays no heed to the low 15 bits.
constexpr uint32_t kKindBitsMask = 0xFFFF8000;
// Attachment words that follow the morph parameters: three vectors and one value.
constexpr int kMorphWordsFirst = 4;
// One past the last word copied: words 4 to 13, ten in all, are three vectors of three words and
// the one value.
constexpr int kMorphWordsEnd = 14;

// Works on each axis apart, so the result may be a corner that belongs to neither argument. Box
// loops start from FLT_MAX, which the first real value replaces.
CVector Min(const CVector& a, const CVector& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

CVector Max(const CVector& a, const CVector& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

CVector Sum(const CVector& a, const CVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

bool StartsWith(const char* name, const char* prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Copies the bits of the floats and converts nothing: 1.0f is stored as the word 0x3F800000. A
// plain assignment would store the integer 1 instead.
void PutVector(uint32_t* words, const CVector& v)
{
    std::memcpy(words, &v.x, 4);
    std::memcpy(words + 1, &v.y, 4);
    std::memcpy(words + 2, &v.z, 4);
}

// A new figure for one part of the model, named after the part with the model as its prefix (the
// entry "<model><part>.fig", or the part's entry in the model set). A part whose entry is missing is
// not made: the model shows without it. The figure takes its bounds from the entry; a world that
// draws (its figures get client halves) loads the mesh at once.
CFigure* MakePart(CFigureManager& figures, const char* model, const char* partName, CModelSet* set,
                  const float morph[3], bool morphing)
{
    CMappedViewResource* archive = set != nullptr ? &set->GetMeshArchive() : nullptr;
    CBoundingVolume bounds;
    if (partName == nullptr ||
        figures.ComputeBounds(bounds, archive, model, partName, morph[0], morph[1], morph[2]) == 0)
        return nullptr;
    CFigure* figure = figures.CreateFigure(model, partName, 0, 0, 0, 0, morphing ? 1 : 0);
    if (figure == nullptr)
        return nullptr;
    figure->m_Volume = bounds;
    if (figure->GetClientSpecific() != nullptr)
        figures.LoadFigureFile(figure, archive, morph[0], morph[1], morph[2]);
    return figure;
}

// The box of a node's part for the morph parameters, without loading its mesh.
void FillNodeRecord(CFigureManager& figures, const char* model, CModelSet* set, const char* node,
                    const float morph[3], CNodeRecord& record)
{
    CBoundingVolume bounds;
    CMappedViewResource* archive = set != nullptr ? &set->GetMeshArchive() : nullptr;
    if (figures.ComputeBounds(bounds, archive, model, node, morph[0], morph[1], morph[2]) == 0)
        return;
    // The bounds give the box relative to its centre, while the record wants it relative to the
    // part's origin. A centre of 2 with a box from -1 to 1 becomes 1 to 3. A part without an entry
    // returned above and leaves the record as it was constructed.
    record.boxLow = Sum(bounds.centre, bounds.boxMin);
    record.boxHigh = Sum(bounds.centre, bounds.boxMax);
}

} // namespace

// The animation system asks its owner for these values when it needs them, so it reads the
// object's present state. The pointer points into the object's own string and holds only until the
// model name changes.
const char* CObject3DAnimationOwner::GetModelName() const
{
    return m_Object.GetModelName().c_str();
}

float CObject3DAnimationOwner::GetThirdMorphParameter() const
{
    return m_Object.GetMorphParameters()[2];
}

CVector CObject3DAnimationOwner::GetRootOffset() const
{
    return m_Object.modelOffset;
}

float CObject3DAnimationOwner::GetAnimationSpeedScale(float t) const
{
    return m_Object.GetAnimationSpeedScale(t);
}

// Only the shared mesh is given back here; the counts on parts, half, animation system and
// attachments are given back by Done.
CObject3D::~CObject3D()
{
    SetSharedMesh(nullptr);
}

IFigureMeshDraw* CObject3D::GetSharedFigureMesh()
{
    return m_SharedMesh;
}

// Takes its own count of the mesh; null just lets go of the present one.
void CObject3D::SetSharedMesh(CFigureMesh* mesh)
{
    if (mesh == m_SharedMesh)
        return;
    if (mesh != nullptr)
        mesh->AddRef();
    // The member is switched before the old mesh is released, so it never points at a mesh whose
    // last count has gone.
    CFigureMesh* previous = m_SharedMesh;
    m_SharedMesh = mesh;
    if (previous != nullptr)
        previous->Release();
}

// Loads the mesh of a part with the object's morph parameters, from the model set's archive if the
// model has a set. A part without a client half needs no mesh and is left alone.
void CObject3D::PreparePart(CFigureManager& figures, CFigure& part)
{
    // A pending part made by a world that draws has its mesh already.
    if (part.GetClientSpecific() == nullptr || part.IsMeshLoaded())
        return;
    CModelSet* set = figures.GetModelSet(m_ModelName.c_str());
    figures.LoadFigureFile(&part, set != nullptr ? &set->GetMeshArchive() : nullptr, m_Morph[0], m_Morph[1],
                           m_Morph[2]);
}

// Swaps the skeleton in the present animation system. The old nodes are released first, so a null
// model, a missing figure manager or a model without link data leaves the system with no nodes.
void CObject3D::SetAnimationModel(const char* model)
{
    if (m_Animation == nullptr)
        return;
    m_Animation->ReleaseNodes();
    CObjectWorld* world = GetObjectWorld(*this);
    CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
    if (figures == nullptr || model == nullptr)
        return;
    // A model without link data has no skeleton; loading one would be fatal.
    if (HasLinkData(*figures, model))
        m_Animation->LoadSkeleton(model);
    m_Animation->SetMorphParameters(m_Morph[0], m_Morph[1], m_Morph[2]);
}

// Expects that Done has run on a reused object: pointers and values are reset here, but no count
// is given back for the half.
int CObject3D::Init()
{
    m_LocalPosition = CVector();
    m_LocalOrientation.SetIdentity();
    // Done gave the half back already.
    m_Half3D = nullptr;
    SetState(0);
    m_Reserved = 0;
    m_DatabaseFetched = false;
    m_Database.reset();
    // StoreMorph only writes the three values. SetMorphParameters would also rebuild the link and
    // measure the parts, which has no use on an object without a model.
    StoreMorph(0.0f, 0.0f, 0.0f);
    m_Link.Assign(nullptr);
    modelOffset = CVector();
    ClearBounds();
    m_Nodes.clear();
    return 1;
}

// Gives back all that the object holds, in an order that leaves no back pointer to it behind.
void CObject3D::Done()
{
    SetSharedMesh(nullptr);
    m_Link.Assign(nullptr);
    // DetachObject erases the entry it is given, so the loop ends once the list is empty.
    while (!m_Attachments.empty())
        DetachObject(m_Attachments.back());
    if (m_Animation != nullptr) {
        // The figures leave the animation system while the object still holds its counts on them.
        // The owner is cleared too, because it is a member of this object and the system may live
        // on with another holder.
        m_Animation->DetachAllFigures();
        m_Animation->SetAnimationOwner(nullptr);
        ReleaseObjectRef(m_Animation);
    }
    // The figure manager owns the parts; this object only gives back its counts.
    for (CFigure* part : m_Parts) {
        part->SetOwner(nullptr);
        part->Release();
    }
    m_Parts.Free();
    // Pending parts were never given an owner, so only the count goes back.
    for (CFigure* part : m_PendingParts)
        part->Release();
    m_PendingParts.Free();
    if (m_Half3D != nullptr) {
        // Another holder may keep the half alive, so its back pointer must be cleared before the
        // count is given back.
        m_Half3D->SetObject(nullptr);
        ReleaseObjectRef(m_Half3D);
    }
    m_Reserved = 0;
    m_DatabaseFetched = false;
    m_Database.reset();
    SetState(0);
}

// Lets go of the attached objects only; parts, half and animation system stay until Done.
void CObject3D::DropReferences()
{
    while (!m_Attachments.empty())
        DetachObject(m_Attachments.back());
}

// AnimationCandidates asks this for each entry whose selector matched; the answer here lets every
// entry through.
bool CObject3D::AcceptsAnimation(const uint8_t*)
{
    return true;
}

// Takes a half of the 3D kind and ignores null or another kind, so a caller can offer a half of
// either sort.
void CObject3D::AttachHalf(CBaseObject* half)
{
    if (half == nullptr || half->GetType() != kHalfKind3D)
        return;
    auto* half3D = dynamic_cast<CObject3DSpecific*>(half);
    if (half3D == nullptr)
        return;
    // The new half is counted before the old one is released. Attaching the half that is already
    // there therefore cannot destroy it, and its back pointer, cleared for a moment, is set again
    // below.
    half3D->AddRef();
    if (m_Half3D != nullptr) {
        m_Half3D->SetObject(nullptr);
        m_Half3D->Release();
    }
    m_Half3D = half3D;
    m_Half3D->SetObject(this);
}

// Shares the other object's parts instead of making new figures, then takes over the placement.
// Pending parts are not copied.
void CObject3D::CopyFrom(const CObject3D& other)
{
    if (&other == this)
        return;
    // Both objects now hold the parts, so each holds its own count of them.
    for (CFigure* part : other.m_Parts)
        part->AddRef();
    // The other object's parts were counted first, so a figure that both lists hold keeps a count
    // throughout.
    for (CFigure* part : m_Parts)
        part->Release();
    m_Parts.CopyFrom(other.m_Parts);
    CopyPlacement(other);
}

// The half does the drawing; an object without one, as in a world that does not draw, answers 1.
int CObject3D::Draw(CD3DVisualizator* renderer)
{
    return m_Half3D != nullptr ? m_Half3D->Draw(renderer, nullptr) : 1;
}

int CObject3D::DrawWithRect(CD3DVisualizator* renderer)
{
    // The rectangle is cleared first, so without a half it reads as all zeros and not as the
    // result of an earlier draw.
    std::fill(std::begin(screenRect), std::end(screenRect), 0);
    return m_Half3D != nullptr ? m_Half3D->Draw(renderer, screenRect) : 1;
}

int CObject3D::DrawShadow(CD3DVisualizator* renderer)
{
    return m_Half3D != nullptr ? m_Half3D->DrawShadow(renderer) : 1;
}

// Moves the pending parts into the attached list, loading their meshes where needed. The state bit
// makes further calls return at once until SetModel clears it.
int CObject3D::PrepareFigures()
{
    if (GetState() & kFiguresPrepared)
        return 1;
    CObjectWorld* world = GetObjectWorld(*this);
    CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
    for (CFigure* part : m_PendingParts) {
        if (figures != nullptr)
            PreparePart(*figures, *part);
        // This gives back the count taken by AddPendingPart; AppendPrimary takes one of its own. A
        // part that is already attached only loses its pending count.
        part->Release();
        if (!InPrimary(part))
            AppendPrimary(part);
    }
    m_PendingParts.Free();
    // Units are left out: their parts do not get PART_PREPARED here, and their state does not get
    // the matching bit.
    if (GetClassId() != ClassId::CUnit) {
        for (CFigure* part : m_Parts)
            part->m_PartFlags |= PART_PREPARED;
        SetState(GetState() | kNonUnitFiguresPrepared);
    }
    // Comes after the pending parts were added, so the half already knows them when it reloads.
    if (m_Half3D != nullptr)
        m_Half3D->ReloadTextures();
    SetState(GetState() | kFiguresPrepared);
    return 1;
}

// Gives the object its model, which must not be null. The answer is 1 even if no figure could be
// made, as in a world without a figure manager; the names and the link are set all the same.
int CObject3D::SetModel(const char* model, const std::vector<std::string>* partNames, bool flag)
{
    m_ModelName = model;
    if (m_Animation != nullptr) {
        // The skeleton must be in place before the names are settled, because without a given list
        // they are read from its nodes.
        m_Animation->SetMorphParameters(m_Morph[0], m_Morph[1], m_Morph[2]);
        SetAnimationModel(model);
    }
    CObjectWorld* world = GetObjectWorld(*this);
    CLinkResource* link = nullptr;
    // Three cases: a given list is used as it stands; without a list or animation system the list
    // is empty; with a system alone the node names are taken. In the last case the link is built
    // with no list at all.
    if (partNames != nullptr || m_Animation == nullptr) {
        m_PartNames = partNames != nullptr ? *partNames : std::vector<std::string>();
        if (world != nullptr)
            link = world->BuildLinkResource(model, &m_PartNames, m_Morph);
    } else {
        m_PartNames.clear();
        m_Animation->GetNodeNames(m_PartNames);
        if (world != nullptr)
            link = world->BuildLinkResource(model, nullptr, m_Morph);
    }
    m_Link.Assign(link);
    // A list that names no part takes the model's own: the server world, which keeps no figures,
    // sends its objects without part names.
    if (m_PartNames.empty() && m_Link)
        m_Link->GetPartNames(m_PartNames);
    LoadFigures(model, m_PartNames, flag);
    // Runs after LoadFigures has attached the figures to the system and before the bounds are
    // taken, since these read each part's local position.
    if (m_Animation != nullptr && (GetClassId() == ClassId::CBuilding || GetClassId() == ClassId::CUnit)) {
        m_Animation->SetAnimation(nullptr);
        m_Animation->Update();
    }
    UpdatePartBounds();
    // With this bit set, PrepareFigures returns at once and ComputeWorldBounds may run; without it
    // the first waits to be called and the second does nothing.
    if (flag || m_Link)
        SetState(GetState() | kFiguresPrepared);
    else
        SetState(GetState() & ~kFiguresPrepared);
    return 1;
}

// Answers 0 only when the world has no figure manager, and then leaves the model name as it was.
int CObject3D::LoadFigures(const char* model, const std::vector<std::string>& partNames, bool flag)
{
    CObjectWorld* world = GetObjectWorld(*this);
    CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
    if (figures == nullptr) {
        ReportError("CObject3D::LoadFigures.\n No valid figure manager.\n");
        return 0;
    }
    // LoadFigure takes the model name from the member, so it must be set before the loop.
    m_ModelName = model;
    CModelSet* set = figures->GetModelSet(model);
    // A part that cannot be made is skipped; the model shows without it.
    for (const std::string& name : partNames)
        LoadFigure(name.c_str(), set, flag);
    return 1;
}

// Makes one part, places it from the object's link and attaches it. Null means that no part was
// attached.
CFigure* CObject3D::LoadFigure(const char* partName, CModelSet* set, bool flag)
{
    CObjectWorld* world = GetObjectWorld(*this);
    CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
    if (figures == nullptr)
        return nullptr;
    CFigure* part = MakePart(*figures, m_ModelName.c_str(), partName, set, m_Morph, flag);
    if (part == nullptr)
        return nullptr;
    // With a link, a part that it does not name is not attached; without one, the part keeps the
    // placement it was made with.
    if (m_Link) {
        const CLinkEntry* entry = m_Link->GetEntry(part->GetName());
        if (entry == nullptr)
            return nullptr;
        // The link's words must be copied before AttachLoadedPart runs: it adds role bits to the
        // flags and writes the position into words 1 to 3, and a later copy would wipe out both.
        std::copy(std::begin(entry->values), std::end(entry->values), part->m_LinkValues);
        std::copy(std::begin(entry->attachment), std::end(entry->attachment), part->m_Attachment);
        part->m_PartFlags = entry->attachment[0];
    }
    return AttachLoadedPart(part);
}

// Asks for the bounds of the part's entry and throws them away; no figure is made and the object
// does not change.
bool CObject3D::ModelHasPart(const char* name) const
{
    CObjectWorld* world = GetObjectWorld(*this);
    CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
    if (figures == nullptr || name == nullptr)
        return false;
    CModelSet* set = figures->GetModelSet(m_ModelName.c_str());
    CBoundingVolume bounds;
    return figures->ComputeBounds(bounds, set != nullptr ? &set->GetMeshArchive() : nullptr, m_ModelName.c_str(), name,
                                  m_Morph[0], m_Morph[1], m_Morph[2]) != 0;
}

CFigure* CObject3D::AddModelPart(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // A second call with the same name answers the part already there, attached or pending, so
    // none is made twice.
    if (CFigure* present = FindPart(name))
        return present;
    CObjectWorld* world = GetObjectWorld(*this);
    CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
    if (figures == nullptr)
        return nullptr;
    CFigure* part = MakePart(*figures, m_ModelName.c_str(), name, figures->GetModelSet(m_ModelName.c_str()), m_Morph, false);
    if (part == nullptr)
        return nullptr;
    // The link was built for the parts the object was made with; a part put on later is placed by
    // the full link of its model when that names it.
    CRefCountedRef<CLinkResource> full;
    full.Assign(world->BuildLinkResource(m_ModelName.c_str(), nullptr, m_Morph));
    // Unlike in LoadFigure, a part that the link does not name is still attached, with the
    // placement it was made with.
    if (const CLinkEntry* entry = full ? full->GetEntry(name) : nullptr) {
        std::copy(std::begin(entry->values), std::end(entry->values), part->m_LinkValues);
        std::copy(std::begin(entry->attachment), std::end(entry->attachment), part->m_Attachment);
        part->m_PartFlags = entry->attachment[0];
    }
    return AttachLoadedPart(part);
}

// The last step for a newly made part. The role bits are set before AppendPrimary, so the
// animation system and the half are handed a part that already has them.
CFigure* CObject3D::AttachLoadedPart(CFigure* part)
{
    SetRoleFlags(part->m_PartFlags, part->GetName());
    if (!InPrimary(part))
        AppendPrimary(part);
    // Word 0 of the attachment holds the flags and words 1 to 3 the local position, which is
    // written back here from the figure.
    PutVector(part->m_Attachment + 1, part->m_LocalPosition);
    part->m_PartFlags |= PART_ATTACHED;
    return part;
}

bool CObject3D::InPrimary(const CFigure* part) const
{
    return std::find(m_Parts.begin(), m_Parts.end(), part) != m_Parts.end();
}

// Takes a count, sets the owner and tells the animation system and the half. It does not look for
// duplicates, so callers check InPrimary first; a part added twice would be counted and measured
// twice.
int CObject3D::AppendPrimary(CFigure* part)
{
    m_Parts.Add(part);
    part->AddRef();
    part->SetOwner(this);
    if (m_Animation != nullptr)
        m_Animation->AttachFigure(part);
    return m_Half3D != nullptr ? m_Half3D->AddPart(part) : 1;
}

// A null part or one already attached counts as success and answers 1; otherwise the answer is the
// half's.
int CObject3D::AddPart(CFigure* part)
{
    if (part == nullptr || InPrimary(part))
        return 1;
    return AppendPrimary(part);
}

// Holds a count but sets no owner and tells neither animation system nor half; that waits for
// PrepareFigures. Until then the part has no share in bounds or flag changes.
void CObject3D::AddPendingPart(CFigure* part)
{
    part->AddRef();
    m_PendingParts.Add(part);
}

// Takes the part out of the attached list or, failing that, the pending one. A part in both lists
// needs two calls. Answers 0 when neither holds it.
int CObject3D::RemovePart(CFigure* part)
{
    if (m_Half3D != nullptr)
        m_Half3D->RemovePart(part);
    auto remove = [](CAlignedPtrArray<CFigure*>& list, CFigure* wanted) {
        CFigure** end = list.end();
        CFigure** found = std::find(list.begin(), end, wanted);
        if (found == end)
            return false;
        // Closes the gap by moving the later parts down one place, which keeps their order.
        std::copy(found + 1, end, found);
        list.SetSize(list.GetSize() - 1);
        return true;
    };
    if (remove(m_Parts, part)) {
        // The release comes last, since the figure may not outlive it and the calls before it
        // still use the part.
        part->SetOwner(nullptr);
        if (m_Animation != nullptr)
            m_Animation->DetachFigure(part);
        part->Release();
        return 1;
    }
    if (remove(m_PendingParts, part)) {
        part->Release();
        return 1;
    }
    return 0;
}

CFigure* CObject3D::RemovePartByName(const char* name)
{
    CFigure* part = FindPart(name);
    if (part != nullptr)
        RemovePart(part);
    return part;
}

// Looks through the attached parts before the pending ones, as the searches by name do, so an
// attached part wins when both lists have a match.
CFigure* CObject3D::GetPartById(int32_t id) const
{
    for (const auto* list : {&m_Parts, &m_PendingParts})
        for (CFigure* part : *list)
            if (part->GetType() == id)
                return part;
    return nullptr;
}

CFigure* CObject3D::FindPart(const char* name) const
{
    for (const auto* list : {&m_Parts, &m_PendingParts})
        for (CFigure* part : *list)
            if (std::strcmp(part->GetName(), name) == 0)
                return part;
    return nullptr;
}

CFigure* CObject3D::FindPartByPrefix(const char* prefix) const
{
    for (const auto* list : {&m_Parts, &m_PendingParts})
        for (CFigure* part : *list)
            if (StartsWith(part->GetName(), prefix))
                return part;
    return nullptr;
}

// Adds to the caller's vector without clearing it, so several prefixes can be gathered in one
// list. The pointers carry no count.
void CObject3D::CollectPartsByPrefix(const char* prefix, std::vector<CFigure*>& parts) const
{
    for (const auto* list : {&m_Parts, &m_PendingParts})
        for (CFigure* part : *list)
            if (StartsWith(part->GetName(), prefix))
                parts.push_back(part);
}

// The index counts in m_PartNames, not in m_Parts: a named part that could not be made has an
// index but no figure. Answers -1 for an unknown name.
int CObject3D::FindPartIndex(const char* name) const
{
    auto found = std::find(m_PartNames.begin(), m_PartNames.end(), name);
    return found != m_PartNames.end() ? static_cast<int>(found - m_PartNames.begin()) : -1;
}

// Reaches the attached parts only and answers how many there are, not how many changed.
int CObject3D::SetPartFlags(uint32_t bits)
{
    for (CFigure* part : m_Parts)
        part->m_PartFlags |= bits;
    return m_Parts.GetSize();
}

int CObject3D::ClearPartFlags(uint32_t bits)
{
    for (CFigure* part : m_Parts)
        part->m_PartFlags &= ~bits;
    return m_Parts.GetSize();
}

void CObject3D::SetPartsValueA(float v)
{
    for (CFigure* part : m_Parts)
        part->m_DisplayValues[0] = v;
}

void CObject3D::SetPartsValueB(float v)
{
    for (CFigure* part : m_Parts)
        part->m_DisplayValues[1] = v;
}

// Adds role bits by the start of the name, in any case of letters: "Crown2" gets PART_CROWN. Bits
// already set stay, and the first prefix that fits decides. A name starting with EMPTY gets the
// crown bit as well.
void CObject3D::SetRoleFlags(uint32_t& flags, const char* name) const
{
    if (strncasecmp(name, "BASE", 4) == 0)
        flags |= PART_BASE;
    else if (strncasecmp(name, "CROWN", 5) == 0)
        flags |= PART_CROWN;
    else if (strncasecmp(name, "EMPTY", 5) == 0)
        flags |= PART_EMPTY | PART_CROWN;
}

void CObject3D::StoreMorph(float x, float y, float z)
{
    m_Morph[0] = x;
    m_Morph[1] = y;
    m_Morph[2] = z;
}

// The same three values again change nothing, which spares rebuilding the link. Otherwise link,
// parts, animation system and bounds follow the new values in turn.
void CObject3D::SetMorphParameters(float x, float y, float z)
{
    if (x == m_Morph[0] && y == m_Morph[1] && z == m_Morph[2])
        return;
    StoreMorph(x, y, z);
    if (m_Link) {
        CObjectWorld* world = GetObjectWorld(*this);
        // An empty name list is passed as null, which asks for the link without a list, as
        // SetModel does for a skeleton's names.
        if (world != nullptr)
            m_Link.Assign(world->BuildLinkResource(m_ModelName.c_str(), m_PartNames.empty() ? nullptr : &m_PartNames,
                                                   m_Morph));
        if (m_Link) {
            for (CFigure* part : m_Parts) {
                const CLinkEntry* entry = m_Link->GetEntry(part->GetName());
                // Only words 4 to 13 depend on the morph here. Words 0 to 3 hold flags and
                // position, which AttachLoadedPart may have changed since the link was read.
                if (entry != nullptr)
                    std::copy(entry->attachment + kMorphWordsFirst, entry->attachment + kMorphWordsEnd,
                              part->m_Attachment + kMorphWordsFirst);
            }
        }
    }
    if (m_Animation != nullptr)
        m_Animation->SetMorphParameters(x, y, z);
    UpdatePartBounds();
}

void CObject3D::ClearBounds()
{
    boundsFlags = 0;
    boundsCentre = CVector();
    radius = 0.0f;
    boxLow = CVector();
    boxHigh = CVector();
    std::fill(std::begin(boundsValues), std::end(boundsValues), 0.0f);
}

// Turns a box from low to high into centre, half box and radius. From -1 to 3 on an axis, the
// centre is 1 and the box runs from -2 to 2. The inverted start values of the callers mark an axis
// that nothing reached.
void CObject3D::FinishBounds(CVector low, CVector high)
{
    // An axis that nothing widened has no extent (an object without parts sits at its position).
    for (auto [a, b] : {std::pair{&low.x, &high.x}, std::pair{&low.y, &high.y}, std::pair{&low.z, &high.z}}) {
        if (*a > *b) {
            *a = 0.0f;
            *b = 0.0f;
        }
    }
    boundsCentre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    boxLow = {low.x - boundsCentre.x, low.y - boundsCentre.y, low.z - boundsCentre.z};
    boxHigh = {high.x - boundsCentre.x, high.y - boundsCentre.y, high.z - boundsCentre.z};
    // The box is symmetric about its centre, so the length to one corner is the radius of a sphere
    // around it all.
    radius = boxHigh.Length();
    boundsFlags |= kRadiusComputed | kBoxComputed;
}

// Measures the attached parts in the object's own space, without its position or orientation.
void CObject3D::UpdatePartBounds()
{
    CVector low{FLT_MAX, FLT_MAX, FLT_MAX};
    CVector high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (CFigure* part : m_Parts) {
        // The limit is on the squared distance, so it leaves out parts more than about 31623 units
        // away; one of them would otherwise stretch the whole box.
        if (part->m_LocalPosition.Dot(part->m_LocalPosition) > kFarOffsetSquared)
            continue;
        low = Min(low, Sum(PartBoxLow(*part), part->m_LocalPosition));
        high = Max(high, Sum(PartBoxHigh(*part), part->m_LocalPosition));
    }
    FinishBounds(low, high);
}

// Measures the object from the boxes of its skeleton's nodes and needs no loaded mesh. With
// neither a system of its own nor a borrowed one, nothing is measured and the box falls to zero,
// except for the fixed sides of a human.
void CObject3D::ComputeBounds(const char* model)
{
    // The server's objects play no animations and carry no skeleton of their own; their bounds
    // (a unit's height, and so its eyes) are measured on a skeleton borrowed from the world's figure
    // manager for this call: a model set's, or the part list of a loose model (trees, huts, wells).
    // The nodes' names and boxes stay with the object, for the AI map lays its footprint from them.
    // What a unit tells its clients to wear stays as its model set-up left it.
    CAnimationSystem2* borrowed = nullptr;
    std::vector<std::string> keptNames;
    if (m_Animation == nullptr && model != nullptr && model[0] != '\0') {
        CObjectWorld* world = GetObjectWorld(*this);
        CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
        // Under a key of its own: a key drawn for it would take numbers from the game's one random
        // generator, and every later draw of the game would change.
        if (figures != nullptr && HasLinkData(*figures, model) && figures->FindInstant(kBorrowedSkeletonKey) == nullptr)
            borrowed = dynamic_cast<CAnimationSystem2*>(
                figures->RegisterInstant(kAnimationSystemType, kBorrowedSkeletonKey));
        if (borrowed != nullptr) {
            // The names are overwritten with the node names further down, so they must be saved
            // before that.
            keptNames = m_PartNames;
            SetAnimationSystem(borrowed);
        }
    }
    CVector low{FLT_MAX, FLT_MAX, FLT_MAX};
    CVector high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (m_Animation != nullptr) {
        m_Animation->SetMorphParameters(m_Morph[0], m_Morph[1], m_Morph[2]);
        SetAnimationModel(model);
        // Measured with no animation set, so the result does not hang on what was playing before
        // the call.
        m_Animation->SetAnimation(nullptr);
        m_Animation->Update();
        int count = static_cast<int>(m_Animation->GetNodes().size());
        std::vector<std::string> names;
        m_Animation->GetNodeNames(names);
        // Makes the list exactly as long as the node list, since the loop below uses one index for
        // names, records and nodes.
        names.resize(static_cast<size_t>(count));
        m_Nodes.assign(static_cast<size_t>(count), CNodeRecord());
        m_PartNames = names;
        CObjectWorld* world = GetObjectWorld(*this);
        CFigureManager* figures = world != nullptr ? world->GetFigureManager() : nullptr;
        CModelSet* set = figures != nullptr ? figures->GetModelSet(model) : nullptr;
        for (int i = 0; i < count; ++i) {
            CNodeRecord& record = m_Nodes[static_cast<size_t>(i)];
            if (figures != nullptr)
                FillNodeRecord(*figures, model, set, names[static_cast<size_t>(i)].c_str(), m_Morph, record);
            // The node's position is stored with its box, and both are needed to place the box in
            // the object.
            record.position = m_Animation->GetNodes()[static_cast<size_t>(i)]->GetWorldPosition();
            record.flags |= PART_ATTACHED;
            CVector shift = Sum(record.offset, record.position);
            low = Min(low, Sum(record.boxLow, shift));
            high = Max(high, Sum(record.boxHigh, shift));
            SetRoleFlags(record.flags, names[static_cast<size_t>(i)].c_str());
        }
        m_Animation->DetachAllFigures();
    }
    if (borrowed != nullptr) {
        // Giving the skeleton back lets go of its last count: it returns to the figure manager.
        SetAnimationSystem(nullptr);
        // Only a unit gets its names back; other objects keep the node names, which match m_Nodes
        // index by index.
        if (GetClassId() == ClassId::CUnit)
            m_PartNames = std::move(keptNames);
    }
    // A human is always one unit wide and deep, whatever its model; only the height comes from the
    // nodes. The radius is thus at least about 0.707.
    if (GetType() == TypeNumber(ObjectKind::Human)) {
        low.x = -0.5f;
        low.y = -0.5f;
        high.x = 0.5f;
        high.y = 0.5f;
    }
    FinishBounds(low, high);
}

// Takes over names and records made elsewhere and measures them just as ComputeBounds does,
// without a skeleton. Entry i of one list belongs to entry i of the other.
void CObject3D::SetNodeRecords(std::vector<std::string> names, std::vector<CNodeRecord> records)
{
    CVector low{FLT_MAX, FLT_MAX, FLT_MAX};
    CVector high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const CNodeRecord& record : records) {
        CVector shift = Sum(record.offset, record.position);
        low = Min(low, Sum(record.boxLow, shift));
        high = Max(high, Sum(record.boxHigh, shift));
    }
    m_PartNames = std::move(names);
    m_Nodes = std::move(records);
    FinishBounds(low, high);
}

// Measures the parts as they stand turned in the world, relative to the object's position. It
// writes the same fields as UpdatePartBounds. Before the figures are prepared the old bounds stay.
void CObject3D::ComputeWorldBounds()
{
    if (!(GetState() & kFiguresPrepared))
        return;
    CVector low{FLT_MAX, FLT_MAX, FLT_MAX};
    CVector high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (CFigure* part : m_Parts) {
        CVector a = Sum(PartBoxLow(*part), part->m_LocalPosition);
        CVector b = Sum(PartBoxHigh(*part), part->m_LocalPosition);
        // A turned box reaches furthest at one of its corners, so all eight are tried. The bits of
        // the number choose low or high on x, y and z: corner 5 is high x, low y, high z.
        for (int corner = 0; corner < 8; ++corner) {
            CVector c{corner & 1 ? b.x : a.x, corner & 2 ? b.y : a.y, corner & 4 ? b.z : a.z};
            CVector placed = Sum(m_LocalOrientation.Rotate(c), m_LocalPosition);
            low = Min(low, placed);
            high = Max(high, placed);
        }
    }
    // Without parts the box is still inverted and is left so, for FinishBounds to flatten to zero.
    if (low.x <= high.x) {
        low = {low.x - m_LocalPosition.x, low.y - m_LocalPosition.y, low.z - m_LocalPosition.z};
        high = {high.x - m_LocalPosition.x, high.y - m_LocalPosition.y, high.z - m_LocalPosition.z};
    }
    FinishBounds(low, high);
}

// Takes a count of the new system and gives back that of the old one. Null leaves the object
// without a system.
void CObject3D::SetAnimationSystem(CAnimationSystem2* system)
{
    // Counted before the old system is released, so setting the same system again cannot destroy
    // it; its owner is cleared and then set anew.
    if (system != nullptr)
        system->AddRef();
    if (m_Animation != nullptr) {
        m_Animation->SetAnimationOwner(nullptr);
        m_Animation->Release();
    }
    m_Animation = system;
    if (m_Animation != nullptr)
        m_Animation->SetAnimationOwner(&m_AnimationOwner);
}

void CObject3D::SetAnimation(const char* name)
{
    // Named animations reach the system as records of the model's animation database; here only
    // "none" is taken.
    if (m_Animation != nullptr && name == nullptr)
        m_Animation->SetAnimation(nullptr);
}

// The first name is not used, and a second name that is not null changes nothing, because
// SetAnimation acts on null alone.
int CObject3D::SetStartAnimation(const char*, const char* secondName)
{
    SetAnimation(secondName);
    return 1;
}

// The time alone does not move the nodes; the update after it brings them to time zero.
void CObject3D::ResetAnimation()
{
    if (m_Animation != nullptr) {
        m_Animation->SetTime(0.0f);
        m_Animation->Update();
    }
}

int CObject3D::AddPartToAnimation(CFigure* part)
{
    if (m_Animation == nullptr)
        return 0;
    m_Animation->AttachFigure(part);
    return 1;
}

// Gives the world position of a part: turned by the object's orientation, scaled by the half, then
// moved to the object's position.
CVector CObject3D::GetPartPosition(const CFigure& part) const
{
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    if (m_Half3D != nullptr)
        m_Half3D->GetScale(sx, sy, sz);
    const CVector& v = part.m_LocalPosition;
    CVector u{m_LocalOrientation.x, m_LocalOrientation.y, m_LocalOrientation.z};
    float w = m_LocalOrientation.w;
    float uv2 = 2.0f * u.Dot(v);
    float s = w * w - u.Dot(u);
    CVector c = u.Cross(v);
    // Turns v by the unit quaternion (u, w) without building a matrix. For a quarter turn about z,
    // u is (0, 0, 0.707) and w is 0.707: the first two terms vanish and (1, 0, 0) becomes (0, 1,
    // 0).
    CVector turned{uv2 * u.x + s * v.x + 2.0f * w * c.x, uv2 * u.y + s * v.y + 2.0f * w * c.y,
                   uv2 * u.z + s * v.z + 2.0f * w * c.z};
    // The scale is applied after the turn, so it stretches along the world's axes and not along
    // those of the model.
    return {turned.x * sx + m_LocalPosition.x, turned.y * sy + m_LocalPosition.y, turned.z * sz + m_LocalPosition.z};
}

// The parent holds a count on the attached object, while the way back is a plain pointer. Null or
// an object already in this list is ignored, so there is one count for each entry.
void CObject3D::AttachObject(CObject3D* object)
{
    if (object == nullptr || std::find(m_Attachments.begin(), m_Attachments.end(), object) != m_Attachments.end())
        return;
    object->AddRef();
    object->m_Parent = this;
    m_Attachments.push_back(object);
}

void CObject3D::DetachObject(CObject3D* object)
{
    auto found = std::find(m_Attachments.begin(), m_Attachments.end(), object);
    if (found == m_Attachments.end())
        return;
    m_Attachments.erase(found);
    // The parent pointer is cleared before the release, after which the object may be gone.
    object->m_Parent = nullptr;
    object->Release();
}

// Reads the model's database at the first call that has both a manager and a model name, and keeps
// it until Init or Done. The answer points into this object and does not outlast that reset.
const CAnimationDatabase* CObject3D::GetAnimationDatabase()
{
    if (!m_DatabaseFetched && GetManager() != nullptr && !m_ModelName.empty()) {
        // Set before the resource is looked up, so a model without a database is asked for only
        // once.
        m_DatabaseFetched = true;
        int size = 0;
        const void* bytes = GetManager()->GetResource((m_ModelName + ".adb").c_str(), &size);
        if (bytes != nullptr)
            m_Database.emplace(bytes, size);
    }
    return m_Database ? &*m_Database : nullptr;
}

// An index outside 0 to 255 gives null before the database is asked.
const uint8_t* CObject3D::GetAnimationEntry(int index)
{
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (database == nullptr || index < 0 || index > 255)
        return nullptr;
    return database->GetEntry(index);
}

// Answers the first entry that fits and draws no random number. A subId above 255 fits none, as
// the field has eight bits.
const uint8_t* CObject3D::FindAnimationEntry(uint32_t subId)
{
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (database == nullptr)
        return nullptr;
    for (int i = 0; i < database->GetEntryCount(); ++i) {
        // For subId 5 the fields fit a selector such as 0x01440000: 5 shifted left by 22 is
        // 0x01400000, and 1 shifted left by 18 is 0x00040000.
        uint32_t selector = CAnimationEntry(database->GetEntry(i)).GetSelector();
        if (((selector >> kKindFieldShift) & kKindFieldMask) == 1 && ((selector >> kSubIdShift) & kSubIdMask) == subId)
            return database->GetEntry(i);
    }
    return nullptr;
}

// Draws one candidate at random; the list must not be empty, since its size is used as a divisor.
const uint8_t* CObject3D::Pick(const std::vector<const uint8_t*>& candidates) const
{
    int n = static_cast<int>(candidates.size());
    // A draw equal to kCrtRandMax gives n, one past the end; the last remainder folds it back to
    // 0.
    return candidates[static_cast<size_t>(n * CrtRand() / kCrtRandMax % n)];
}

// Gathers the entries that pass both the selector test and AcceptsAnimation, in database order.
// The pointers lead into the database kept by this object.
std::vector<const uint8_t*> CObject3D::AnimationCandidates(const std::function<bool(uint32_t)>& matches)
{
    std::vector<const uint8_t*> candidates;
    const CAnimationDatabase* database = GetAnimationDatabase();
    if (database == nullptr)
        return candidates;
    for (int i = 0; i < database->GetEntryCount(); ++i) {
        const uint8_t* entry = database->GetEntry(i);
        if (matches(CAnimationEntry(entry).GetSelector()) && AcceptsAnimation(entry))
            candidates.push_back(entry);
    }
    return candidates;
}

// Picks among the matching entries with regard to their chance. No match or a single one is
// settled without a random draw, so a lone entry plays whatever its chance.
const uint8_t* CObject3D::PickAnimation(uint32_t selector)
{
    std::vector<const uint8_t*> candidates = AnimationCandidates(
        [selector](uint32_t entrySelector) { return AnimationSelectorMatches(entrySelector, selector); });
    if (candidates.empty())
        return nullptr;
    if (candidates.size() == 1)
        return candidates[0];
    // A threshold from 0 to 99. At 50, an entry with chance 30 drops out and one with chance 80
    // stays.
    uint32_t t = static_cast<uint32_t>(CrtRand() * 100 / kCrtRandMax % 100);
    // Drawn from the full list before the sieve, as the answer if no entry survives it. The draw
    // takes a random number even when its result is not used, so moving it would shift later
    // draws.
    const uint8_t* first = Pick(candidates);
    std::erase_if(candidates, [t](const uint8_t* entry) { return CAnimationEntry(entry).GetChance() < t; });
    return candidates.empty() ? first : Pick(candidates);
}

// A looser search than PickAnimation: only bits 15 to 31 must agree, and chances play no part.
// 0x48001 fits 0x48FFF but not 0x50001.
const uint8_t* CObject3D::PickAnimationByKind(uint32_t selector)
{
    std::vector<const uint8_t*> candidates = AnimationCandidates(
        [selector](uint32_t entrySelector) { return ((entrySelector ^ selector) & kKindBitsMask) == 0; });
    return candidates.empty() ? nullptr : Pick(candidates);
}

// Only units vary their animation speed; other objects, and units without a database, get 1. The
// animation system reaches this through its owner.
float CObject3D::GetAnimationSpeedScale(float t)
{
    if (GetClassId() != ClassId::CUnit)
        return 1.0f;
    const CAnimationDatabase* database = GetAnimationDatabase();
    // A zero here would be the divisor below, so it also means the normal speed.
    if (database == nullptr || database->GetSpeedC() == 0.0f)
        return 1.0f;
    float a = database->GetSpeedA();
    float b = database->GetSpeedB();
    // Goes in a straight line from speed A at t = 0 to speed B at t = 1, measured against speed C.
    // With A 1, B 2, C 2 and t 0.5 the scale is 1.5 / 2 = 0.75.
    return (a + (b - a) * t) / database->GetSpeedC();
}
