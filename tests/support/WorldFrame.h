// One frame of a client world drawn through a renderer and read back: the scene starts by clearing
// to the background that the daylight set, then the world is drawn and the frame presented.
#pragma once
#include <gtest/gtest.h>

#include "client/WorldClient.h"
#include "render/FrameCapture.h"
#include "render/Visualizator.h"

inline CFramePicture DrawWorldFrame(CWorldClient& client, CD3DVisualizator& display)
{
    client.ApplyDaylight();
    EXPECT_TRUE(display.BeginScene());
    client.DrawWorld();
    display.EndScene();
    display.Flip();
    CFramePicture picture;
    EXPECT_TRUE(ReadPresentedFrame(display, picture));
    return picture;
}
