#include "player/engine/transition_effect.h"

#include "player/effects/effects.h"

namespace slide {

namespace {

// Effect number -> family function and variant. Index 0 is unused.
const EffectEntry kEffectTable[kLastEffect + 1] = {
    /*  0 */ {nullptr, 0, "plain cut"},
    /*  1 */ {nullptr, 0, "SoftWipe up"},
    /*  2 */ {nullptr, 1, "SoftWipe down"},
    /*  3 */ {nullptr, 2, "SoftWipe right"},
    /*  4 */ {nullptr, 3, "SoftWipe left"},
    /*  5 */ {nullptr, 0, "CrossFade"},
    /*  6 */ {nullptr, 0, "FadeThroughBlack"},
    /*  7 */ {nullptr, 0, "HorizontalBlinds"},
    /*  8 */ {nullptr, 0, "VerticalBlinds"},
    /*  9 */ {effects::CornerZoomIn, 0, "CornerZoomIn"},
    /* 10 */ {nullptr, 0, "Mosaic"},
    /* 11 */ {nullptr, 0, "DiagonalWipe 0"},
    /* 12 */ {nullptr, 1, "DiagonalWipe 1"},
    /* 13 */ {effects::ShrinkAway, 0, "ShrinkAway"},
    /* 14 */ {effects::TurnAway, 0, "TurnAway"},
    /* 15 */ {effects::SpinAway, 0, "SpinAway"},
    /* 16 */ {effects::SpinIn, 0, "SpinIn"},
    /* 17 */ {nullptr, 0, "BarnDoor columns"},
    /* 18 */ {nullptr, 1, "BarnDoor rows"},
    /* 19 */ {nullptr, 0, "RandomDissolve"},
    /* 20 */ {effects::CrossReveal, 0, "CrossReveal 0"},
    /* 21 */ {effects::CrossReveal, 1, "CrossReveal 1"},
    /* 22 */ {effects::EllipseIris, 0, "EllipseIris"},
    /* 23 */ {effects::NineEllipses, 0, "NineEllipses"},
    /* 24 */ {effects::CircleIris, 0, "CircleIris"},
    /* 25 */ {effects::BoxIris, 0, "BoxIris"},
    /* 26 */ {effects::TwentyFiveBoxes, 0, "TwentyFiveBoxes"},
    /* 27 */ {effects::MagnifyAway, 0, "MagnifyAway"},
    /* 28 */ {effects::SettleIn, 0, "SettleIn"},
    /* 29 */ {nullptr, 0, "SqueezeUp"},
    /* 30 */ {nullptr, 0, "PushDown"},
    /* 31 */ {effects::StretchIn, 0, "StretchIn 0"},
    /* 32 */ {effects::StretchIn, 1, "StretchIn 1"},
    /* 33 */ {nullptr, 0, "UncoverUp"},
    /* 34 */ {nullptr, 0, "CentreFan"},
    /* 35 */ {nullptr, 0, "CornerSweep"},
    /* 36 */ {nullptr, 0, "TopFan"},
    /* 37 */ {nullptr, 0, "SwingIn"},
};

}  // namespace

const EffectEntry* FindEffect(int32_t effectNumber) {
    if (effectNumber < kFirstEffect || effectNumber > kLastEffect) return nullptr;
    return &kEffectTable[effectNumber];
}

void PlainCut(const TransitionEffect& fx, const uint8_t* newFrame, uint8_t* outFrame) {
    std::memcpy(outFrame, newFrame, fx.FrameBytes());
}

void TransitionEffect::RenderStep(const uint8_t* oldFrame, const uint8_t* newFrame,
                                  uint8_t* outFrame) const {
    const EffectEntry* entry = FindEffect(effectNumber);
    if (entry == nullptr || entry->function == nullptr) {
        PlainCut(*this, newFrame, outFrame);
        return;
    }
    entry->function(*this, entry->variant, oldFrame, newFrame, outFrame);
}

}  // namespace slide
