// Loading in two steps, for the parts of a larger save (an object's halves): ReadSaved reads the
// part and keeps it pending, CommitSaved takes it, DropSaved forgets it. The owner of the save
// commits the parts only once every one of them was read whole, so a cut stream changes nothing.
#pragma once
#include "core/streams/DataStream.h"

class CStagedLoad {
public:
    virtual ~CStagedLoad() = default;
    // False when the part was not read whole; the default part is empty.
    virtual bool ReadSaved(CDataStream& stream) { return stream.IsOk(); }
    virtual void CommitSaved() {}
    virtual void DropSaved() {}

protected:
    // Both steps, for a part loaded on its own.
    void LoadStaged(CDataStream& stream)
    {
        if (ReadSaved(stream))
            CommitSaved();
        else
            DropSaved();
    }
};
