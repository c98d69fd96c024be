#pragma once
// The transition effect families. Each has the EffectFunction signature; the dispatcher table
// (player/engine/transition_effect.cpp) maps the effect numbers 1..37 to them.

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
void RandomDissolve(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                    const uint8_t* newFrame, uint8_t* outFrame);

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

}  // namespace slide::effects
