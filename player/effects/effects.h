#pragma once
// The transition effect families. Each has the EffectFunction signature; the dispatcher table
// (player/engine/transition_effect.cpp) maps the effect numbers 1..37 to them.

#include "player/engine/transition_effect.h"

namespace slide::effects {

}  // namespace slide::effects
