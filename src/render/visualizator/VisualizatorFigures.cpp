// The figure slots of the visualizator: the figure's client half does the drawing.
#include "render/FigureDrawing.h"
#include "render/Visualizator.h"

// A missing or hidden figure counts as drawn and gives 1; otherwise the figure draws through this
// visualizator, and its answer is passed on.
int CD3DVisualizator::DrawFigureLit(IFigureDrawing* figure, CLight* const* lights, int lightCount, CMaterial* material,
                                    uint8_t alpha, RECT* rect, CTexture* base, CTexture* overlay)
{
    if (figure == nullptr || (figure->GetFigureState() & kFigureHiddenBit) != 0)
        return 1;
    return figure->DrawLit(*this, lights, lightCount, material, alpha, rect, base, overlay);
}

// Skips missing and hidden figures with 1, as DrawFigureLit does, and otherwise returns the
// figure's own answer.
int CD3DVisualizator::DrawFigure(IFigureDrawing* figure, const float* rotation, const float* offset, int flag,
                                 uint8_t alpha, RECT* rect)
{
    if (figure == nullptr || (figure->GetFigureState() & kFigureHiddenBit) != 0)
        return 1;
    return figure->Draw(*this, rotation, offset, flag, alpha, rect);
}
