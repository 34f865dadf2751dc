#include "core/math/IsaacRandom.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/math/CrtRand.h"
#include "platform/Time.h"

namespace {

void Mix(uint32_t (&v)[8])
{
    uint32_t& a = v[0];
    uint32_t& b = v[1];
    uint32_t& c = v[2];
    uint32_t& d = v[3];
    uint32_t& e = v[4];
    uint32_t& f = v[5];
    uint32_t& g = v[6];
    uint32_t& h = v[7];
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}

// Reads the whole buffer from the kernel's entropy; false when the call is not available.
bool ReadEntropy(void* buffer, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

void CIsaacRandom::Init()
{
    if (m_Initialized)
        return;
    Seed();
    Start();
}

void CIsaacRandom::InitSeeded(const Words& seed)
{
    if (m_Initialized)
        return;
    m_Results = seed;
    Start();
}

void CIsaacRandom::Start()
{
    m_A = m_B = m_C = 0;
    Initialize();
    Refill();
    m_Countdown = kSize;
    m_Initialized = 1;
}

uint32_t CIsaacRandom::Next()
{
    int i = m_Countdown--;
    if (i != 0)
        return m_Results[i - 1];
    Refill();
    m_Countdown = kSize - 1;
    return m_Results[kSize - 1];
}

void CIsaacRandom::Refill()
{
    m_C += 1;
    m_B += m_C;
    for (int i = 0; i < kSize; ++i) {
        uint32_t x = m_Memory[i];
        switch (i % 4) {
        case 0: m_A ^= m_A << 13; break;
        case 1: m_A ^= m_A >> 6; break;
        case 2: m_A ^= m_A << 2; break;
        case 3: m_A ^= m_A >> 16; break;
        }
        m_A = m_Memory[(i + 128) % kSize] + m_A;
        uint32_t y = m_Memory[(x >> 2) % kSize] + m_A + m_B;
        m_Memory[i] = y;
        m_B = m_Memory[(y >> 10) % kSize] + x;
        m_Results[i] = m_B;
    }
}

// ISAAC's initialisation with the results as seed: golden-ratio mixing words, four rounds, then
// one pass mixing in the seed and one mixing in the memory itself.
void CIsaacRandom::Initialize()
{
    uint32_t v[8];
    std::fill(std::begin(v), std::end(v), 0x9E3779B9u);
    for (int round = 0; round < 4; ++round)
        Mix(v);
    for (const Words* source : {&m_Results, &m_Memory}) {
        for (int i = 0; i < kSize; i += 8) {
            for (int k = 0; k < 8; ++k)
                v[k] += (*source)[i + k];
            Mix(v);
            for (int k = 0; k < 8; ++k)
                m_Memory[i + k] = v[k];
        }
    }
}

// The kernel's entropy replaces any reading of the user's files. The C runtime generator is seeded
// with the time as well, so that its draws differ from run to run too.
void CIsaacRandom::Seed()
{
    CrtSrand(platform::TimeGetTime());
    for (;;) {
        if (!ReadEntropy(m_Results.data(), sizeof(m_Results))) {
            // No entropy call: fall back to the clocks mixed through the C runtime generator.
            uint64_t now = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
            CrtSrand(static_cast<uint32_t>(now ^ (now >> 32)));
            for (uint32_t& word : m_Results)
                word = static_cast<uint32_t>(CrtRand()) << 17 ^ static_cast<uint32_t>(CrtRand()) << 2 ^ platform::TimeGetTime();
        }
        if (std::any_of(m_Results.begin(), m_Results.end(), [](uint32_t w) { return w != 0; }))
            return;
        platform::Sleep(10);
    }
}

CIsaacRandom& GetIsaacRandom()
{
    static CIsaacRandom generator;
    return generator;
}
