// The 3D half of a world object (half kind 70): what one world does with the object's model. The
// client world draws it; the server world's half accepts every figure operation and ignores it.
// The half keeps a back pointer to its object, set by the object's AttachHalf.
#pragma once
#include <cstdint>

#include "core/objects/BaseObject.h"

class CD3DVisualizator;
class CFigure;
class CObject3D;

class CObject3DSpecific : public CBaseObject {
public:
    // The figure-part operations.
    virtual int AddPart(CFigure* part) = 0;
    virtual int RemovePart(CFigure* part) = 0;
    virtual CFigure* RemovePartByName(const char* name) { (void)name; return nullptr; }
    virtual CFigure* FindPart(const char* name) { (void)name; return nullptr; }
    virtual CFigure* GetPartById(int32_t id) { (void)id; return nullptr; }
    // The scale of the object's parts; 1.0 each unless a half says otherwise.
    virtual void GetScale(float& x, float& y, float& z);
    // Draws the object (and fills the screen rectangle when one is given).
    virtual int Draw(CD3DVisualizator* renderer, int32_t* screenRect);
    virtual int DrawShadow(CD3DVisualizator* renderer);
    virtual void ReloadTextures() {}
    // Picking against the last drawing; the server draws nothing and hits nothing.
    virtual bool HitTestPoint(int32_t x, int32_t y) { (void)x; (void)y; return false; }
    virtual bool HitTestRect(const int32_t rect[4]) { (void)rect; return false; }
    virtual bool HitTestParts(int32_t x, int32_t y) { (void)x; (void)y; return false; }
    virtual void StackPartColours(bool push) { (void)push; }

    CObject3D* GetObject() const { return m_Object; }
    void SetObject(CObject3D* object) { m_Object = object; }

protected:
    CObject3D* m_Object = nullptr;
};
