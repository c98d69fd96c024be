#pragma once
// The transition effect families. Each has the EffectFunction signature; the dispatcher table
// (player/engine/transition_effect.cpp) maps the effect numbers 1..37 to them.
//
// Each writes only the memory rows [fx.BandBegin(), fx.BandEnd()) of outFrame, exactly the bytes
// a whole-frame step leaves there, and reads nothing of outFrame outside them, so that disjoint
// bands of one step can be rendered at the same time. None changes any state.

#include "player/engine/transition_effect.h"

namespace slide::effects {

// Wipes and bands (wipes.cpp)
void SoftWipe(const TransitionEffect& fx, int direction, const uint8_t* oldFrame,
              const uint8_t* newFrame, uint8_t* outFrame);
void HorizontalBlinds(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                      const uint8_t* newFrame, uint8_t* outFrame);
void VerticalBlinds(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                    const uint8_t* newFrame, uint8_t* outFrame);
void DiagonalWipe(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
                  const uint8_t* newFrame, uint8_t* outFrame);
void BarnDoor(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
              const uint8_t* newFrame, uint8_t* outFrame);

// Fades, dissolves and mosaic (fades.cpp)
void CrossFade(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame);
void FadeThroughBlack(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                      const uint8_t* newFrame, uint8_t* outFrame);
void Mosaic(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
            uint8_t* outFrame);
// Mosaic's block side for the step: the rows that one block row covers.
int32_t MosaicBlock(const TransitionEffect& fx);
void RandomDissolve(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                    const uint8_t* newFrame, uint8_t* outFrame);
// The random dissolve's change of state: the shared generator advanced by one draw per pixel,
// as the step's draws took it. RandomDissolve itself only reads the generator.
void SkipDissolveDraws(const TransitionEffect& fx);

// Slides and squeezes (slides.cpp)
void SqueezeUp(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame);
void PushDown(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame);
void UncoverUp(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame);
void SwingIn(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
             uint8_t* outFrame);

// Iris shapes (iris.cpp)
void CrossReveal(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame);
void EllipseIris(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame);
void NineEllipses(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                  const uint8_t* newFrame, uint8_t* outFrame);
void CircleIris(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                const uint8_t* newFrame, uint8_t* outFrame);
void BoxIris(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
             uint8_t* outFrame);
void TwentyFiveBoxes(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                     const uint8_t* newFrame, uint8_t* outFrame);

// Angular sweeps (sweeps.cpp)
void CentreFan(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame);
void CornerSweep(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame);
void TopFan(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
            uint8_t* outFrame);

// Rotations (rotations.cpp)
void TurnAway(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame);
void SpinAway(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame);
void SpinIn(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
            uint8_t* outFrame);

// Zooms and stretches (zooms.cpp)
void CornerZoomIn(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                  const uint8_t* newFrame, uint8_t* outFrame);
void ShrinkAway(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                const uint8_t* newFrame, uint8_t* outFrame);
void MagnifyAway(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                 const uint8_t* newFrame, uint8_t* outFrame);
void SettleIn(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
              uint8_t* outFrame);
void StretchIn(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
               const uint8_t* newFrame, uint8_t* outFrame);

// For tests: false holds the rotations and sweeps to their plain (two-lane) arithmetic on any
// processor, true (the default) lets them take the wider paths where the processor has them
// (lanes.h).
void AllowWideLanes(bool allowed);

}  // namespace slide::effects
