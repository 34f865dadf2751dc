/*
 * Hands debug text to one callback, built on first use so static initialisers can call in, and
 * drops text while it's empty.
 */
#include "platform/DebugOutput.h"

#include <utility>

namespace platform {

namespace {

DebugOutputListener& Listener()
{
    static DebugOutputListener listener;
    return listener;
}

} // namespace

void OutputDebugText(const std::string& text)
{
    if (Listener())
        Listener()(text);
}

void SetDebugOutputListener(DebugOutputListener listener)
{
    Listener() = std::move(listener);
}

} // namespace platform
