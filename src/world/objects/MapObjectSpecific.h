// The map-object half of a world object (half kind 71): the server's authority over hit points
// and effects, or the client's presentation of them. The half keeps a back pointer to its object,
// set by the object's AttachHalf and cleared by the half's Init and Done.
#pragma once
#include "core/objects/BaseObject.h"
#include "world/objects/StagedLoad.h"

class CMapObject;

class CMapObjectSpecific : public CBaseObject, public CStagedLoad {
public:
    int Init() override;
    void Done() override { m_Object = nullptr; }
    // The half's part of its object's save, read and taken through the staged steps.
    void Load(CDataStream& stream) override { LoadStaged(stream); }

    // The effects of the object were read from an update (full: the object's first update).
    virtual void OnEffectsRead(bool full) { (void)full; }
    virtual void Notify() {}
    // The AI map's object grid has taken the object out (its footprint is lifted).
    virtual void OnLeftObjectGrid() {}
    virtual int Query(int a, int b);
    virtual void ShowHitPoints(int a, int b)
    {
        (void)a;
        (void)b;
    }
    virtual bool IsDead() = 0;
    virtual bool IsDestroyed() = 0;
    // 0, 1 or 2.
    virtual void ShowQuestState(int state) { (void)state; }

    CMapObject* GetObject() const { return m_Object; }
    void SetObject(CMapObject* object) { m_Object = object; }

protected:
    CMapObject* m_Object = nullptr;
};
