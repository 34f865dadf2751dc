/*
 * Decodes animation database entries and derives the scale for root motion. Read leaves the sizes
 * alone; until SetSizes supplies them, GetScale answers 1.
 */
#include "models/animation/AnimationRecord.h"

#include <cstring>
#include <utility>

#include "models/animation/AnimationBytes.h"

CAnimationRecord::CAnimationRecord(std::string name, uint32_t flags, uint32_t length, int32_t index)
    : m_Name(std::move(name)), m_Flags(flags), m_Length(length), m_Index(index)
{
}

bool CAnimationRecord::Read(const uint8_t* entry, size_t size)
{
    if (entry == nullptr || size < static_cast<size_t>(kSize))
        return false;
    const char* name = reinterpret_cast<const char*>(entry);
    // A name filling all 16 bytes has no terminator, so strnlen bounds the scan.
    m_Name.assign(name, strnlen(name, kNameSize));
    m_Index = static_cast<int32_t>(animation_bytes::U32(entry + 16));
    m_Flags = animation_bytes::U32(entry + 20);
    m_Length = animation_bytes::U32(entry + 32);
    return true;
}

void CAnimationRecord::SetSizes(float a, float c, float b)
{
    m_SizeA = a;
    m_SizeC = c;
    m_SizeB = b;
}

float CAnimationRecord::GetScale(float third) const
{
    if (m_SizeC == 0.0f)
        return 1.0f;
    // With a = 2, b = 4, c = 2 and third = 0.5 this gives 3 / 2 = 1.5.
    return (m_SizeA + (m_SizeB - m_SizeA) * third) / m_SizeC;
}
