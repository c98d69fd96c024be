/*
 * Maps an effect number to a fixed name through a table indexed directly by that number, so moving
 * an entry renames an effect. The table's length follows kLastEffect: raising that constant
 * without adding a name leaves a null pointer in the last slot.
 */
#include "core/effect_names.h"

namespace slide {

namespace {

// Index 0 stands for every number outside the table.
const char* const kEffectNames[kLastEffect + 1] = {
    /*  0 */ "plain cut",
    /*  1 */ "SoftWipe up",
    /*  2 */ "SoftWipe down",
    /*  3 */ "SoftWipe right",
    /*  4 */ "SoftWipe left",
    /*  5 */ "CrossFade",
    /*  6 */ "FadeThroughBlack",
    /*  7 */ "HorizontalBlinds",
    /*  8 */ "VerticalBlinds",
    /*  9 */ "CornerZoomIn",
    /* 10 */ "Mosaic",
    /* 11 */ "DiagonalWipe 0",
    /* 12 */ "DiagonalWipe 1",
    /* 13 */ "ShrinkAway",
    /* 14 */ "TurnAway",
    /* 15 */ "SpinAway",
    /* 16 */ "SpinIn",
    /* 17 */ "BarnDoor columns",
    /* 18 */ "BarnDoor rows",
    /* 19 */ "RandomDissolve",
    /* 20 */ "CrossReveal 0",
    /* 21 */ "CrossReveal 1",
    /* 22 */ "EllipseIris",
    /* 23 */ "NineEllipses",
    /* 24 */ "CircleIris",
    /* 25 */ "BoxIris",
    /* 26 */ "TwentyFiveBoxes",
    /* 27 */ "MagnifyAway",
    /* 28 */ "SettleIn",
    /* 29 */ "SqueezeUp",
    /* 30 */ "PushDown",
    /* 31 */ "StretchIn 0",
    /* 32 */ "StretchIn 1",
    /* 33 */ "UncoverUp",
    /* 34 */ "CentreFan",
    /* 35 */ "CornerSweep",
    /* 36 */ "TopFan",
    /* 37 */ "SwingIn",
};

}  // namespace

const char* EffectName(int32_t effectNumber) {
    // Both ends are checked before indexing: 0, -3 and 38 give "plain cut", 37 gives "SwingIn".
    // The result points to a string literal, so it stays valid and is not freed.
    if (effectNumber < kFirstEffect || effectNumber > kLastEffect) return kEffectNames[0];
    return kEffectNames[effectNumber];
}

}  // namespace slide
