// The minimap in the top-right corner: the zone's map picture around the camera point inside a
// disc (and, dimmer, the whole map at zoom 1 in the square behind it), zoom buttons, a heading
// needle and a north button; a click on the map moves the camera there. It slides out to the right.
#pragma once
#include <string>
#include <vector>

#include "ui/game/BattlePanels.h"

class CBattleMinimapPanel : public CBattlePanel {
public:
    struct SPoint {
        float x = 0.0f, y = 0.0f;
        bool operator==(const SPoint&) const = default;
    };
    static constexpr int kExtent = 180;

    CBattleMinimapPanel(CInterface3D* owner, CBattleScreen* screen) : CBattlePanel(owner, screen) {}
    void Create(float zoom, bool hidden);
    void Layout();
    void Tick() override;
    void OnLButtonDown(uint32_t keys, int x, int y) override;
    void OnLButtonUp(uint32_t keys, int x, int y) override;
    int OnMouseWheel(uint32_t keys, int delta, int x, int y) override;
    void StartSlide() { m_Animating = true, m_Direction = -m_Direction; }
    // The north key and button: the camera faces north and the button lights up for a moment.
    void PointNorth();

    // Cuts a polygon of map points to the map rectangle (0, 0)-(width, height), one side at a time.
    static std::vector<SPoint> ClipToMap(std::vector<SPoint> points, float width, float height);
    // Recomputes the disc's map polygon and the underlay square from the camera.
    void UpdateMapWindow();

    float GetZoom() const { return m_Zoom; }
    float GetMaxZoom() const { return m_MaxZoom; }
    float GetMapWidth() const { return m_Width; }
    float GetMapHeight() const { return m_Height; }
    SPoint GetCameraPoint() const { return m_Camera; }
    int GetOffset() const { return m_Offset; }
    float GetDirection() const { return m_Direction; }
    int GetZoomMode() const { return m_ZoomMode; }
    float GetNorthLight() const { return m_NorthLight; }
    const std::string& GetPicture() const { return m_Picture; }
    // The disc's map polygon after clipping, and the underlay's panel square (left, bottom, right,
    // top; empty when the map is out of sight).
    const std::vector<SPoint>& GetDisc() const { return m_Disc; }
    bool IsUnderlayShown() const { return m_UnderlayShown; }
    const float* GetUnderlay() const { return m_Underlay; }
    // The panel point of a map point at the zoom.
    SPoint PanelPointOf(const SPoint& map, float zoom) const;
    // Rebuilds the markers figure: units in view, lights, exits and (network games) the heroes of
    // the other players.
    void UpdateMarkers();
    struct SMarker {
        bool shown = false;
        uint16_t colour = 0;
        SPoint corners[4];
    };
    const std::vector<SMarker>& GetMarkers() const { return m_Markers; }
    // The map point under a panel point (u, v in panel units around the centre) at the zoom.
    SPoint MapPointAt(float u, float v, float zoom) const;

private:
    void ZoomLooks();
    // Markers outside the disc may stand on the square's corners at zoom 1: false hides them.
    bool PlaceByTwoScales(SPoint& panel) const;

    float m_Width = 32.0f, m_Height = 32.0f, m_Extent = 32.0f, m_K = 1.0f / 16.0f;
    float m_Zoom = 1.0f, m_MaxZoom = 1.6f;
    SPoint m_Camera;
    SPoint m_Heading{0.0f, 1.0f};
    std::vector<SPoint> m_Circle;
    std::vector<SPoint> m_Disc;
    float m_Underlay[4] = {};
    bool m_UnderlayShown = false;
    bool m_Animating = false;
    int m_Offset = 0;
    float m_Position = 0.0f;
    float m_Direction = -1.0f;
    int m_ZoomMode = 0;
    float m_NorthLight = 0.0f;
    std::string m_Picture;
    std::vector<SMarker> m_Markers;
};
