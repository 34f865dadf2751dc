// The memory stream used as the buffer of network messages and of objects' update state.
#pragma once
#include "core/streams/MemoryStream.h"

class CStateStream : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;
};
